// The graphics mode for the drawing screen: starts it through the graphics library, fits the
// drawing layer and the mouse to its size and colours, reports a failed start on the text
// screen, and ends it. textMode() (ui/screen.h) tells which screen is active.
#pragma once

#include <cstdint>

// Starts the graphics mode, or only clears the graphics screen when it is already open. A
// failed start shows the library's message on the cleared text screen and waits for Enter;
// textMode() then stays true.
void openGraphics();
// Ends the graphics mode; textMode() := true.
void closeGraphics();

// On a VGA take the 640x350 mode (1) instead of the detected one; true by default.
bool& useVgaMediumMode();
// The driver and mode numbers (0 until detection, which runs once per run).
int16_t& graphDriver();
int16_t& graphMode();
// Back to the state at program start (the library's own reset closes the mode).
void resetGraphicsDevice();
