// The table of initial and end vectors that the drawing command shows after the picture.
#pragma once

// Writes the table from the cursor of the text screen, then waits for a key.
void writeEndVectorTable();
