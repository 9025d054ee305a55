// The text screen and input routines every dialog uses: the three screen areas, the colour
// convention, clearScreen, number entry, the yes/no question, pauses, the two selection
// routines and the element list. All texts are CP437.
#pragma once

#include "ui/keysource.h"

#include <bitset>
#include <cstdint>
#include <optional>
#include <string_view>

namespace Colour {
constexpr int Black = 0, Blue = 1, Green = 2, Cyan = 3, Red = 4, LightGrey = 7, DarkGrey = 8;
constexpr int LightBlue = 9, LightCyan = 11, LightRed = 12, Yellow = 14, White = 15;
} // namespace Colour

// The fixed pause after a notice (ms).
constexpr int noticePauseMs = 900;

// True while no graphics mode is open.
bool& textMode();

// Clears the current text window in text mode, the graphics screen while a graphics mode is open.
void clearScreen();
void fullScreenWindow();
// The message area (columns 1-58, rows 22-25), cleared, cursor at its top-left.
void messageWindow();
// The side area (columns 45-80, rows 2-25); callers clear it.
constexpr int sideAreaColumn = 45;
void listWindow();

using KeySet = std::bitset<256>;
// A set of the given characters (byte values) or of the given keys.
KeySet keySet(std::initializer_list<int> characters);
KeySet keySet(std::initializer_list<Key> keys);
// Reads key events until one's character is in `characters` or its key is in `keys`; returns it.
KeyEvent waitForKey(const KeySet& characters, const KeySet& keys);

// j/J: writes "Ja", true; n/N: "Nein", false; everything else is ignored.
bool askYesNo();
// The question of the "Rückfragen" setting: with it off true at once; with it on writes
// `question` (CP437) in light cyan at the cursor and returns askYesNo's answer.
bool confirmedWhenAsking(std::string_view question);
// Prompted real entry with the current value as grey default (with `decimals` decimals); empty
// input keeps it.
void readReal(std::string_view prompt, double& value, int decimals = 4);
// Prompted 16-bit integer entry (decimal or $hex); empty input keeps the value.
void readInteger(std::string_view prompt, int16_t& value);
// The conversions behind readReal and readInteger: the whole text must be the number (leading
// blanks allowed, trailing ones not); nothing for an invalid text, a real beyond the range of
// a double, or an integer outside -32768 ... 32767.
std::optional<double> convertReal(std::string_view text);
std::optional<int16_t> convertInteger(std::string_view text);
// "Weiter mit Tastendruck" in row 25 of the window, then one key event.
void pressAnyKey();

// What the key help of a selection calls the Esc key.
enum class EscLabel { End, MainMenu, Continue };  // "Ende", "Hauptmenü", "Weiter"
struct MenuChoice {
    int choice = 1;          // 1-based
    bool helpWanted = false; // F1 ended the selection
    Key boundKey = Key::None; // the key out of boundKeys that ended it
};
// Moves the marker over screen rows firstRow..lastRow until Enter, Esc (which moves it to the
// last row), F1 or a key of boundKeys (a keySet of Keys). With "Maus zeigt" a click on one of
// the rows (in columns 1..lastColumn) chooses it as Enter would; a click beside them does nothing.
MenuChoice menuSelect(int firstRow, int lastRow, int16_t& row, EscLabel escLabel, const KeySet& boundKeys = {},
                      int lastColumn = 80);
// A notice (CP437, at most 57 columns are shown) that the next menuSelect writes once into the
// first line of the message area, above its key help, in `colour`.
void setMenuNotice(std::string_view text, int colour);
// A simpler selection in the current window, starting on firstRow; Enter picks, and with
// "Maus zeigt" a click on one of its rows.
int listPick(int firstRow, int lastRow);

// The bench's elements in the side area (at most 23); leaves the message area open and cleared.
void showElementList();

// True when the last file operation's status was 0; reading it resets it.
bool ioSucceeded();
