/*
 * Builds the table of initial and end vectors as CP437 lines, one row per vector under two heading
 * lines. The screen output and the text copy both take their lines from tableLines, so they cannot
 * differ.
 */
#include "app/endvectors.h"

#include "bench/model.h"
#include "platform/textscreen.h"
#include "ui/format.h"
#include "ui/screen.h"

#include <string>
#include <vector>

namespace {

const std::string degreeSign = "\xF8";
const std::string gap = "         ";

// Columns of 12 with a blank before every number; a wide one takes up to 14, so that a row
// stays within 74 of the screen's 80 columns.
std::string vectorColumn(double value) { return columnText(value, 12, 2, 14); }
std::string vectorColumns(const RayVector& v) { return vectorColumn(v.height) + vectorColumn(v.angle); }

std::vector<std::string> tableLines()
{
    std::vector<std::string> lines;
    // Each heading block is 25 wide: two columns of 12 and the degree sign.
    lines.push_back("      " + rightAligned("Anfangsvektoren      ", 25) + gap + rightAligned("Endvektoren      ", 25));
    lines.push_back("      " + rightAligned("Abstand", 12) + rightAligned("Winkel", 13) + gap +
                    rightAligned("Abstand", 12) + rightAligned("Winkel", 13));
    // Both vector lists must hold vectorCount() entries. At its widest a row has 6 + 28 + 1 + 9 +
    // 28 + 1 + 1 = 74 columns.
    for (int i = 0; i < vectorCount(); ++i)
        lines.push_back(integerText(i + 1, 2) + ".   " + vectorColumns(initialVectors()[i]) + degreeSign + gap +
                        vectorColumns(endVectors()[i]) + degreeSign + " ");
    return lines;
}

} // namespace

void writeEndVectorTable()
{
    for (const std::string& line : tableLines())
        writeLine(line);
    pressAnyKey();
}

std::string endVectorTableText()
{
    std::string text;
    // The separator goes before each line but the first, so none trails.
    for (const std::string& line : tableLines())
        text += (text.empty() ? "" : "\n") + line;
    return text;
}
