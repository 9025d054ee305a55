// The table of initial and end vectors that the drawing command shows after the picture.
#pragma once

#include <string>

// Writes the table from the cursor of the text screen, then waits for a key.
void writeEndVectorTable();
// The same table as CP437 lines with '\n' between them (copied from the drawing screen).
std::string endVectorTableText();
