#include "app/settings.h"

#include "app/program.h"
#include "bench/model.h"
#include "platform/cp437.h"
#include "platform/textscreen.h"
#include "ui/screen.h"

#include <string>

void editLightSourcePosition()
{
    readReal("Position der Lichtquelle= ", scene().lightSourcePosition);
    fullScreenWindow();
    writeMenuValue(MenuValue::LightSource);
}

void showLightDirection(bool reverse)
{
    fullScreenWindow();
    SceneSettings& s = scene();
    if (reverse)
        s.lightDirection = static_cast<int16_t>(s.lightDirection > 0 ? -1 : 1);
    writeMenuValue(MenuValue::LightDirection);
}

void editYScale()
{
    SceneSettings& s = scene();
    do {
        readReal(cp437("y-Maßstab= "), s.yScale);
        messageWindow();
    } while (!(s.yScale > 0.0));
    fullScreenWindow();
    writeMenuValue(MenuValue::YScale);
}

void editMargin(bool right)
{
    SceneSettings& s = scene();
    for (;;) {
        if (right)
            readReal("rechter Rand= ", s.rightMargin);
        else
            readReal("linker Rand= ", s.leftMargin);
        if (s.rightMargin != s.leftMargin)
            break;
        messageWindow();
        setTextColour(Colour::LightCyan);
        writeLine(cp437("Rechter und linker Rand müssen verschieden sein!  "));
        setTextColour(Colour::Yellow);
    }
    if (s.rightMargin < s.leftMargin) {
        double left = s.rightMargin;
        s.rightMargin = s.leftMargin;
        s.leftMargin = left;
    }
    fullScreenWindow();
    writeMenuValue(MenuValue::RightMargin);
    writeMenuValue(MenuValue::LeftMargin);
    s.xScale = (s.rightMargin - s.leftMargin) / 640.0;
}
