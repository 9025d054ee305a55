/*
 * Runs a full-screen table editor over the model's initial vectors. An outer loop paints the
 * table, and an inner loop highlights one cell, waits for a key or click and moves or edits. The
 * cursor state is passed between the helpers, while heights, angles and the count are read afresh
 * from the model each time, so an edit is in force at once. Leaving with Esc therefore discards
 * nothing; the table and count copied at the start go to the history as the state before.
 */
#include "app/vectors.h"

#include "app/help.h"
#include "bench/history.h"
#include "bench/model.h"
#include "platform/cp437.h"
#include "platform/lineinput.h"
#include "platform/textscreen.h"
#include "ui/format.h"
#include "ui/keysource.h"
#include "ui/screen.h"

#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr int firstVectorRow = 3;
constexpr int legendRow = 24;
constexpr int countColumn = 40;
// Column 1 covers screen columns 5 to 13 and column 2 covers 17 to 25; drawTable's number prefix
// and the three blanks between the values must keep to these starts.
constexpr int columnStart[] = {5, 17};  // screen column of column 1 and column 2
constexpr int cellWidth = 9;

// The row is a screen row, not a vector index: row 3 is vector 0. Setting redraw ends only the
// inner loop and so repaints the table, while leave ends both loops.
struct EditorState {
    int row = firstVectorRow;
    int col = 1;
    bool leave = false;
    bool redraw = false;
};

// The row below the last vector, which moves with the count: 5 vectors fill rows 3 to 7 and the
// buttons stand in row 8.
int buttonRow() { return vectorCount() + firstVectorRow; }

// A cell of the table: 9 columns, the highlight's width, whatever the value.
std::string value(double v) { return numberText(v, cellWidth, 2, cellWidth); }

// The colour stays set afterwards; writeLegend relies on this for the arrows it writes with plain
// writeText.
void put(int colour, std::string_view text)
{
    setTextColour(colour);
    writeText(text);
}

void writeLegend()
{
    gotoXY(1, legendRow);
    put(Colour::Green, "Eingaben:   ");
    put(Colour::LightRed, "\x18");
    writeText("    ");
    writeText("\x19");
    writeText("    ");
    writeText("\x1A");
    put(Colour::Green, " (rechte Spalte)    ");
    put(Colour::LightRed, "\x1B");
    put(Colour::Green, " (linke Spalte)");
    writeLine();
    put(Colour::LightRed, "          Enter");
    put(Colour::Green, " (Punkt bearbeiten)   ");
    put(Colour::LightRed, "F1 ");
    put(Colour::Green, cp437("(für Information)   "));
    put(Colour::LightRed, "Esc ");
    put(Colour::Green, cp437("(Hauptmenü)"));
    setTextColour(Colour::Yellow);
}

void drawTable()
{
    clearScreen();
    setTextColour(Colour::Yellow);
    int count = vectorCount();
    writeLine(integerText(count, 2) + " Anfangsvektor" + (count != 1 ? "en" : ""));
    writeLine("     Abstand       Winkel");
    for (int k = 1; k <= count; ++k) {
        const RayVector& v = initialVectors()[static_cast<std::size_t>(k - 1)];
        writeLine(integerText(k, 2) + ". " + value(v.height) + "   " + value(v.angle) + cp437("°"));
    }
    writeText("    " + cp437("Hauptmenü") + "    " + " Anzahl  " + "der Vektoren");
    writeLegend();
}

// Rewrites the current cell, highlighted (light red on light grey) or plain.
void showCell(const EditorState& s, bool highlighted)
{
    // The row must lie between firstVectorRow and buttonRow(), since anything above the button row
    // is used as a table index below.
    gotoXY(columnStart[s.col - 1], s.row);
    if (highlighted) {
        setTextColour(Colour::LightRed);
        setTextBackground(Colour::LightGrey);
    } else {
        setTextColour(Colour::Yellow);
        setTextBackground(Colour::Black);
    }
    if (s.row == buttonRow()) {
        writeText(s.col == 1 ? cp437("Hauptmenü") : " Anzahl  ");
    } else {
        const RayVector& v = initialVectors()[static_cast<std::size_t>(s.row - firstVectorRow)];
        writeText(value(s.col == 1 ? v.height : v.angle));
    }
    setTextColour(Colour::Yellow);
    setTextBackground(Colour::Black);
}

// The cell under the pointer (columns as wide as the highlight), or nothing.
std::optional<EditorState> cellAt(const EditorState& s, const PointerPosition& at)
{
    if (at.row < firstVectorRow || at.row > buttonRow())
        return std::nullopt;
    for (int col = 1; col <= 2; ++col)
        if (at.column >= columnStart[col - 1] && at.column < columnStart[col - 1] + cellWidth) {
            // Copying the state keeps leave and redraw as they are when the caller takes over the
            // whole struct. Columns 14 to 16, between the two cells, match neither.
            EditorState cell = s;
            cell.row = at.row;
            cell.col = col;
            return cell;
        }
    return std::nullopt;
}

// A whole number: blanks, an optional sign, decimal digits or "$" and hexadecimal digits; the
// rest of the line after a blank is ignored. Nothing when the first word is no number.
std::optional<long> wholeNumber(std::string_view line)
{
    // Traced: "$1F" gives 1, then 1 * 16 + 15 = 31; "12 abc" stops at the blank with 12; "12a" is
    // refused at the letter.
    std::size_t i = 0;
    while (i < line.size() && line[i] == ' ')
        ++i;
    bool negative = false;
    if (i < line.size() && (line[i] == '+' || line[i] == '-'))
        negative = line[i++] == '-';
    int base = 10;
    if (i < line.size() && line[i] == '$') {
        base = 16;
        ++i;
    }
    long number = 0;
    int digits = 0;
    for (; i < line.size() && line[i] != ' '; ++i, ++digits) {
        char c = line[i];
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return std::nullopt;
        // Tested before the multiplication, so the largest result is 100000 * 16 + 15 = 1600015,
        // which fits a 32-bit long.
        if (number > 100000)  // far outside 1 ... 20 already; keeps the value in range
            return std::nullopt;
        number = number * base + digit;
    }
    // Catches an empty line, a lone sign or "$", and a sign followed by a blank.
    if (digits == 0)
        return std::nullopt;
    return negative ? -number : number;
}

// Asks until the number lies in 1 to maxVectors, clearing the old entry each time. Zero and
// negative numbers parse but fail the range test, so the table keeps at least one vector.
void askCount(int line)
{
    gotoXY(1, line);
    writeText(cp437("Neue Anzahl (≤") + integerText(maxVectors, 2) + ") der Anfangsvektoren=  ");
    for (;;) {
        gotoXY(countColumn, line);
        clearToEndOfLine();
        std::optional<long> number = wholeNumber(readLine(255));
        if (number && *number >= 1 && *number <= maxVectors) {
            setVectorCount(static_cast<int>(*number));
            return;
        }
    }
}

// Acts on the selected cell: a vector cell prompts for its value, the left button leaves, the
// right one asks for a new count. The changed cell is not repainted here; the inner loop's next
// showCell does that.
void editCell(EditorState& s)
{
    // Makes room for the prompt. Deleting the legend's first row pulls its second row up into the
    // same place, where it is cleared. With 20 vectors the prompt line is 20 + 3 + 1 = 24, the
    // legend's own row.
    gotoXY(1, legendRow);
    deleteLine();
    clearToEndOfLine();
    const int line = vectorCount() + firstVectorRow + 1;
    gotoXY(1, line);
    setTextColour(Colour::LightRed);
    if (s.row != buttonRow()) {
        const int index = s.row - firstVectorRow;
        // A copy, so the half that is not asked for is written back unchanged with the other.
        RayVector v = initialVectors()[static_cast<std::size_t>(index)];
        if (s.col == 1)
            readReal("Abstand= ", v.height);
        else
            readReal("Winkel= ", v.angle);
        setInitialVector(index, v);
        gotoXY(1, line);
        deleteLine();
        writeLegend();
    } else if (s.col == 1) {
        s.leave = true;
    } else {
        askCount(line);
        // A smaller count could leave the old row below the new button row, so the highlight
        // returns to the first vector; the redraw then shows the new number of rows.
        s.row = firstVectorRow;
        s.redraw = true;
    }
    setTextColour(Colour::Yellow);
}

} // namespace

void editInitialVectors()
{
    // Both are copies taken before any edit; the count is kept separately because the table alone
    // is not what vectorCount() reports.
    const VectorTable before = initialVectors();
    const int countBefore = vectorCount();
    fullScreenWindow();
    EditorState s;
    static const KeySet characters = keySet({'8', '2', '6', '4'});
    static const KeySet keys = keySet({Key::Enter, Key::Esc, Key::F1, Key::Up, Key::Down, Key::Left, Key::Right});
    while (!s.leave) {
        drawTable();
        s.redraw = false;
        while (!s.leave && !s.redraw) {
            showCell(s, true);
            const KeyEvent event = waitForKey(characters, keys);
            Key key = event.key;
            if (event.pointing == Pointing::Click) {
                // "Maus zeigt": a click selects the cell under the pointer, a click on the selected
                // cell edits it as Enter does, a click beside the cells does nothing.
                const std::optional<EditorState> cell = cellAt(s, event.at);
                if (!cell)
                    continue;
                // The old cell must be repainted plain before the state moves on, since showCell
                // finds its place from the state; the arrow keys below keep the same order.
                if (cell->row != s.row || cell->col != s.col) {
                    showCell(s, false);
                    s = *cell;
                    continue;
                }
            }
            // Digits act as arrow keys; any other event keeps the key it came with.
            switch (event.character) {
            case '8': key = Key::Up; break;
            case '2': key = Key::Down; break;
            case '6': key = Key::Right; break;
            case '4': key = Key::Left; break;
            default: break;
            }
            switch (key) {
            case Key::Up:
                showCell(s, false);
                // Up and Down wrap around through the button row: from row 3 Up goes to the
                // buttons, and Down from there returns to row 3. Left and Right set a fixed column
                // and do not wrap.
                s.row = s.row > firstVectorRow ? s.row - 1 : buttonRow();
                break;
            case Key::Down:
                showCell(s, false);
                s.row = s.row < buttonRow() ? s.row + 1 : firstVectorRow;
                break;
            case Key::Right:
                showCell(s, false);
                s.col = 2;
                break;
            case Key::Left:
                showCell(s, false);
                s.col = 1;
                break;
            case Key::Esc:
                s.leave = true;
                break;
            case Key::F1:
                showHelp(1, 5);
                // After the help the window is set again and the table repainted; row and column
                // are kept, so the highlight returns to the same cell.
                fullScreenWindow();
                s.redraw = true;
                break;
            case Key::Enter:
                editCell(s);
                break;
            default:
                break;
            }
        }
    }
    // The whole edit is one step.
    recordVectorsChange(before, countBefore, "Anfangsvektoren");
}
