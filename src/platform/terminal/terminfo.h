// The terminal's description from the terminfo database (through ncurses), behind plain
// functions so that ncurses' macros stay out of every other file.
#pragma once

#include <string>

// Loads the description of terminal type `type` for output on file descriptor `fd`;
// false when the type is unknown (or the database cannot be read).
bool loadTerminalDescription(const char* type, int fd);
// A string capability ("smcup", "kLFT5"); empty when the terminal lacks it.
std::string terminalString(const char* capability);
// A numeric capability ("colors"); -1 when the terminal lacks it.
int terminalNumber(const char* capability);
// A boolean capability ("xenl", "RGB", "Tc"); false when the terminal lacks it.
bool terminalFlag(const char* capability);
// The cursor motion to the 0-based cell; empty when the terminal cannot address the cursor.
std::string terminalCursorAddress(int row, int column);
