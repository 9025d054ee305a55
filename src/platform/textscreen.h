// The 80x25 colour text screen as the program sees it: cells of a CP437 byte and an attribute,
// a current window with a window-relative cursor, colours, clearing and scrolling.
// Backends only read the cells; everything the program writes goes through these functions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

constexpr int screenColumns = 80;
constexpr int screenRows = 25;

struct TextCell {
    uint8_t character = ' ';
    uint8_t attribute = 0x07;  // foreground 0-15, background 0-7 in bits 4-6, bit 7 blink
};

// Blank screen in light grey, full window, cursor at 1,1.
void resetTextScreen();

// Sets the window in screen coordinates (1-based, inclusive); an invalid window is ignored.
// The cursor goes to the window's top-left cell.
void setTextWindow(int left, int top, int right, int bottom);
int windowLeft();
int windowTop();
int windowRight();
int windowBottom();

// Fills the window with blanks in the current attribute; cursor to 1,1.
void clearWindow();
// Blanks from the cursor to the window's right edge; the cursor stays.
void clearToEndOfLine();
// Deletes the cursor's line; the lines below move up, the bottom line becomes blank.
void deleteLine();

// Cursor in window coordinates (1-based); positions outside the window are ignored.
void gotoXY(int column, int row);
int whereX();
int whereY();

// A colour above 15 gives that colour mod 16, blinking.
void setTextColour(int colour);
void setTextBackground(int colour);
void setTextAttribute(uint8_t attribute);
uint8_t textAttribute();

// Writes CP437 text at the cursor: CR, LF and BS move the cursor, other bytes are shown;
// the text wraps at the window's right edge and the window scrolls at its bottom.
void writeText(std::string_view cp437);
void writeChar(uint8_t character);
// writeText followed by CR LF.
void writeLine(std::string_view cp437 = {});
// Blanks the character before the cursor and moves the cursor onto it (line editing); at the
// start of a row below the window's first that is the last cell of the row above, where a line
// that wrapped ends.
void eraseCharacterBefore();

// The cells, row by row; and the cursor in screen coordinates (1-based).
const TextCell& cellAt(int column, int row);
int cursorScreenColumn();
int cursorScreenRow();
// Grows with every change of cells or cursor; backends present only when it changed.
uint64_t textScreenVersion();

// A copy of every cell and the cursor (screen coordinates), to show again later.
struct TextScreenCopy {
    TextCell cells[screenRows][screenColumns];
    int cursorColumn = 1, cursorRow = 1;
};
TextScreenCopy copyTextScreen();
// Shows a copy again; the window becomes the full screen.
void restoreTextScreen(const TextScreenCopy& copy);
