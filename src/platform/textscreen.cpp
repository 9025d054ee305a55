#include "platform/textscreen.h"

#include "platform/resets.h"

#include <algorithm>

namespace {

struct TextScreenState {
    TextCell cells[screenRows][screenColumns];
    int left = 1, top = 1, right = screenColumns, bottom = screenRows;
    int column = 1, row = 1;  // window-relative
    uint8_t attribute = 0x07;
    uint64_t version = 0;
};

TextScreenState state;

int windowWidth() { return state.right - state.left + 1; }
int windowHeight() { return state.bottom - state.top + 1; }

TextCell& cell(int column, int row) { return state.cells[row - 1][column - 1]; }

void touch() { ++state.version; }

void blankRow(int screenRow, int fromColumn, int toColumn)
{
    for (int x = fromColumn; x <= toColumn; ++x)
        cell(x, screenRow) = TextCell{' ', state.attribute};
}

// Moves the window's lines from `fromRow` (window-relative) up by one; the last becomes blank.
void scrollUpFrom(int fromRow)
{
    for (int y = state.top + fromRow - 1; y < state.bottom; ++y)
        for (int x = state.left; x <= state.right; ++x)
            cell(x, y) = cell(x, y + 1);
    blankRow(state.bottom, state.left, state.right);
}

void lineFeed()
{
    if (state.row < windowHeight())
        ++state.row;
    else
        scrollUpFrom(1);
}

void putVisible(uint8_t character)
{
    cell(state.left + state.column - 1, state.top + state.row - 1) = TextCell{character, state.attribute};
    if (++state.column > windowWidth()) {
        state.column = 1;
        lineFeed();
    }
}

const ResetRegistration registration{ResetLayer::Platform, "textscreen", resetTextScreen};

} // namespace

void resetTextScreen()
{
    state = TextScreenState{};
    for (int y = 1; y <= screenRows; ++y)
        blankRow(y, 1, screenColumns);
    touch();
}

void setTextWindow(int left, int top, int right, int bottom)
{
    if (left < 1 || top < 1 || right > screenColumns || bottom > screenRows || left > right || top > bottom)
        return;
    state.left = left;
    state.top = top;
    state.right = right;
    state.bottom = bottom;
    state.column = 1;
    state.row = 1;
    touch();
}

int windowLeft() { return state.left; }
int windowTop() { return state.top; }
int windowRight() { return state.right; }
int windowBottom() { return state.bottom; }

void clearWindow()
{
    for (int y = state.top; y <= state.bottom; ++y)
        blankRow(y, state.left, state.right);
    state.column = 1;
    state.row = 1;
    touch();
}

void clearToEndOfLine()
{
    blankRow(state.top + state.row - 1, state.left + state.column - 1, state.right);
    touch();
}

void deleteLine()
{
    scrollUpFrom(state.row);
    touch();
}

void gotoXY(int column, int row)
{
    if (column < 1 || row < 1 || column > windowWidth() || row > windowHeight())
        return;
    state.column = column;
    state.row = row;
    touch();
}

int whereX() { return state.column; }
int whereY() { return state.row; }

void setTextColour(int colour)
{
    uint8_t blink = colour > 15 ? 0x80 : 0x00;
    state.attribute = static_cast<uint8_t>((state.attribute & 0x70) | (colour & 0x0F) | blink);
}

void setTextBackground(int colour)
{
    state.attribute = static_cast<uint8_t>((state.attribute & 0x8F) | ((colour & 0x07) << 4));
}

void setTextAttribute(uint8_t attribute) { state.attribute = attribute; }
uint8_t textAttribute() { return state.attribute; }

void writeChar(uint8_t character)
{
    switch (character) {
    case '\r': state.column = 1; break;
    case '\n': lineFeed(); break;
    case '\b': if (state.column > 1) --state.column; break;
    case 7: break;  // bell: silent
    default: putVisible(character); break;
    }
    touch();
}

void writeText(std::string_view cp437)
{
    for (char c : cp437)
        writeChar(static_cast<uint8_t>(c));
}

void writeLine(std::string_view cp437)
{
    writeText(cp437);
    writeChar('\r');
    writeChar('\n');
}

void eraseCharacterBefore()
{
    if (state.column == 1 && state.row > 1) {
        // The line wrapped: the last character is at the end of the row above.
        --state.row;
        state.column = windowWidth();
        blankRow(state.top + state.row - 1, state.right, state.right);
        touch();
    } else {
        writeChar('');
        writeChar(' ');
        writeChar('');
    }
}

const TextCell& cellAt(int column, int row) { return state.cells[row - 1][column - 1]; }
int cursorScreenColumn() { return state.left + state.column - 1; }
int cursorScreenRow() { return state.top + state.row - 1; }
uint64_t textScreenVersion() { return state.version; }

TextScreenCopy copyTextScreen()
{
    TextScreenCopy copy;
    for (int y = 0; y < screenRows; ++y)
        for (int x = 0; x < screenColumns; ++x)
            copy.cells[y][x] = state.cells[y][x];
    copy.cursorColumn = cursorScreenColumn();
    copy.cursorRow = cursorScreenRow();
    return copy;
}

void restoreTextScreen(const TextScreenCopy& copy)
{
    for (int y = 0; y < screenRows; ++y)
        for (int x = 0; x < screenColumns; ++x)
            state.cells[y][x] = copy.cells[y][x];
    state.left = state.top = 1;
    state.right = screenColumns;
    state.bottom = screenRows;
    state.column = copy.cursorColumn;
    state.row = copy.cursorRow;
    touch();
}
