// What the pages of computed data ("Kenndaten", "Gaußstrahl") share: coloured writes, the frame
// of their title, the footer with F1, and numbers that show zero without a sign and an
// infinity as "unendlich". Texts in and out are CP437 unless a parameter says UTF-8.
#pragma once

#include <string>

// `text` in `colour`; putLine ends the line and goes back to yellow.
void put(int colour, const std::string& text);
void putLine(int colour, const std::string& text);
// The three rows of a 33-column title frame around `middleUtf8` (33 columns, centred by the
// caller) and a blank row.
void writeTitleFrame(const char* middleUtf8);
// "Weiter mit Tastendruck       F1 für Informationen" in row 25.
void writePageFooter();
// A value that shows as zero with `decimals` decimals, as 0 ("-0.0000" says nothing).
double withoutSignOfZero(double value, int decimals);
// The number with `decimals` decimals and no blanks around it (at most 14 characters), or
// "unendlich".
std::string plainNumber(double value, int decimals);
// "Licht läuft nach links" or "... nach rechts".
std::string runningText(int direction);
