// The screen as text for the desktop's clipboard: the text screen's 25 rows, or on the graphics
// screen the picture's read-out line and what the program adds below it (the end vectors of
// the drawing), all as UTF-8. The program registers its addition; this layer knows no tables.
#pragma once

#include <string>

// What the user sees as UTF-8 lines, each ended by '\n', trailing blanks removed.
std::string screenTextUtf8();
// Lines (CP437, '\n' between them) to add under the graphics screen's read-out line; nullptr: none.
void setGraphicsScreenNotes(std::string (*notes)());
