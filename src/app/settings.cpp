#include "app/settings.h"

#include "bench/model.h"
#include "platform/cp437.h"
#include "platform/textscreen.h"
#include "ui/format.h"
#include "ui/screen.h"

#include <string>

namespace {

// The menu's value columns end before the side area, which starts in column 45.
constexpr int lastMenuColumn = 44;

// Writes a setting's value into its menu row (full screen), blanking what is left of a wider
// old value up to the side area.
void writeMenuValue(int column, int row, double value)
{
    std::string text = fixed(value, 6, 2);
    int end = column + static_cast<int>(text.size()) - 1;
    if (end < lastMenuColumn)
        text.append(static_cast<std::size_t>(lastMenuColumn - end), ' ');
    gotoXY(column, row);
    writeText(text);
}

} // namespace

void editLightSourcePosition()
{
    readReal("Position der Lichtquelle= ", scene().lightSourcePosition);
    fullScreenWindow();
    writeMenuValue(29, 11, scene().lightSourcePosition);
}

void showLightDirection(bool reverse)
{
    fullScreenWindow();
    SceneSettings& s = scene();
    if (reverse)
        s.lightDirection = static_cast<int16_t>(s.lightDirection > 0 ? -1 : 1);
    gotoXY(28, 12);
    writeText(s.lightDirection > 0 ? "links -> rechts" : "rechts -> links");
}

void editYScale()
{
    SceneSettings& s = scene();
    do {
        readReal(cp437("y-Maßstab= "), s.yScale);
        messageWindow();
    } while (!(s.yScale > 0.0));
    fullScreenWindow();
    writeMenuValue(14, 13, s.yScale);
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
    writeMenuValue(27, 15, s.rightMargin);
    writeMenuValue(27, 14, s.leftMargin);
    s.xScale = (s.rightMargin - s.leftMargin) / 640.0;
}
