// The picture of bench and rays and the interactive drawing screen with its cursor and element
// moves, which the "Zeichnen" command shows before its table of initial and end vectors.
#pragma once

#include <string>

// Traces and draws the whole picture; without plotterMode runs the drawing screen. Ends on an
// empty text screen.
void showDrawing();
// The cursor read-out last drawn on the drawing screen ("x , height"), CP437.
const std::string& drawingScreenReadout();
