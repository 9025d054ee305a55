// The "Zeichnen" command: the picture of bench and rays, the interactive drawing screen with its
// cursor and element moves, and the table of initial and end vectors afterwards.
#pragma once

#include <string>

// Traces and draws the whole picture; without plotterMode runs the drawing screen and the
// end-vector table.
void showDrawing();
// The cursor read-out last drawn on the drawing screen ("x , height"), CP437.
const std::string& drawingScreenReadout();
