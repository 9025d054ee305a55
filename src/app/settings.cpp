/*
 * The commands that change the scene share one order: copy the settings, change them through the
 * model's setter, pass the old copy to recordSceneChange, then go back to the full window and
 * rewrite the menu row. The copy has to come before the setter, because afterwards scene() shows
 * the new state. Y scale and margins ask again until the model accepts the entry, so a refused
 * value leads to no history step.
 */
#include "app/settings.h"

#include "app/program.h"
#include "bench/history.h"
#include "bench/model.h"
#include "platform/cp437.h"
#include "platform/textscreen.h"
#include "ui/screen.h"

#include <string>

void editLightSourcePosition()
{
    const SceneSettings before = scene();
    double position = scene().lightSourcePosition;
    readReal("Position der Lichtquelle= ", position);
    setLightSourcePosition(position);
    recordSceneChange(before, "Position der Lichtquelle");
    fullScreenWindow();
    writeMenuValue(MenuValue::LightSource);
}

void showLightDirection()
{
    fullScreenWindow();
    writeMenuValue(MenuValue::LightDirection);
}

void reverseLightDirection()
{
    const SceneSettings before = scene();
    setLightDirection(-scene().lightDirection);
    recordSceneChange(before, "Laufrichtung des Lichtes");
    showLightDirection();
}

void editYScale()
{
    const SceneSettings before = scene();
    double yScale = scene().yScale;
    // The setter is the judge: its false starts another round, and messageWindow() runs after
    // every entry, accepted or not.
    do {
        readReal(cp437("y-Maßstab= "), yScale);
        messageWindow();
    } while (!setYScale(yScale));
    recordSceneChange(before, cp437("y-Maßstab"));
    fullScreenWindow();
    writeMenuValue(MenuValue::YScale);
}

void editMargin(Margin which)
{
    const SceneSettings before = scene();
    // The model judges the margins as a pair, so the one not asked for goes in unchanged from the
    // scene.
    double leftMargin = scene().leftMargin, rightMargin = scene().rightMargin;
    for (;;) {
        if (which == Margin::Right)
            readReal("rechter Rand= ", rightMargin);
        else
            readReal("linker Rand= ", leftMargin);
        const MarginSpan span = setMargins(leftMargin, rightMargin);
        if (span == MarginSpan::Usable)
            break;
        messageWindow();
        setTextColour(Colour::LightCyan);
        if (span == MarginSpan::Equal)
            writeLine(cp437("Rechter und linker Rand müssen verschieden sein!  "));
        else
            writeLine(cp437("Rechter und linker Rand liegen zu weit auseinander!  "));
        setTextColour(Colour::Yellow);
    }
    recordSceneChange(before, which == Margin::Right ? "Rechter Bildschirmrand" : "Linker Bildschirmrand");
    fullScreenWindow();
    writeMenuValue(MenuValue::RightMargin);
    writeMenuValue(MenuValue::LeftMargin);
}
