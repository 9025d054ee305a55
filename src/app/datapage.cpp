/*
 * Writes coloured CP437 text at the cursor of the text screen and turns computed values into page
 * text. put leaves its colour set, while putLine and the footer end in yellow.
 */
#include "app/datapage.h"

#include "platform/cp437.h"
#include "platform/textscreen.h"
#include "ui/format.h"
#include "ui/screen.h"

#include <cmath>

namespace {

constexpr int widestNumber = 14;

}  // namespace

void put(int colour, const std::string& text)
{
    setTextColour(colour);
    writeText(text);
}

void putLine(int colour, const std::string& text)
{
    put(colour, text);
    writeLine();
    setTextColour(Colour::Yellow);
}

void writeTitleFrame(const char* middleUtf8)
{
    // "─" takes three bytes in UTF-8, so the rule grows by appending strings; a count of one char
    // could not build it.
    std::string rule;
    for (int i = 0; i < 33; ++i)
        rule += "─";
    writeLine(cp437("┌" + rule + "┐"));
    writeLine(cp437(std::string("│") + middleUtf8 + "│"));
    writeLine(cp437("└" + rule + "┘"));
    writeLine();
}

void writePageFooter()
{
    gotoXY(1, 25);
    put(Colour::White, "Weiter mit Tastendruck       ");
    put(Colour::LightRed, "F1");
    put(Colour::Green, cp437(" für Informationen"));
    setTextColour(Colour::Yellow);
}

double withoutSignOfZero(double value, int decimals)
{
    // Half a unit of the last decimal: with 4 decimals the limit is 0.00005, so -0.00004 becomes 0
    // and -0.00006 stays.
    return std::fabs(value) < 0.5 * std::pow(10.0, -decimals) ? 0.0 : value;
}

std::string plainNumber(double value, int decimals)
{
    // Either sign of infinity gives the same word.
    if (std::isinf(value))
        return "unendlich";
    return numberText(withoutSignOfZero(value, decimals), 0, decimals, widestNumber);
}

std::string runningText(int direction)
{
    return direction < 0 ? cp437("Licht läuft nach links") : cp437("Licht läuft nach rechts");
}
