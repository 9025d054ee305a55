// A software model of the DOS mouse driver (interrupt 33h): the program calls its functions,
// the backend feeds it with motion in mickeys and with the button state.
#pragma once

#include <cstdint>

namespace MouseButton {
constexpr uint8_t Left = 1, Right = 2, Middle = 4;
} // namespace MouseButton

// Program side.
bool mouseInterruptVectorSet();                     // a driver is installed
int16_t mouseFunctionReset(int16_t* buttonCount);   // function 0: -1 when installed
uint8_t mouseFunctionButtons();                     // function 3: bit 0 left, 1 right, 2 middle
void mouseFunctionHorizontalRange(int16_t minimum, int16_t maximum);  // function 7
void mouseFunctionVerticalRange(int16_t minimum, int16_t maximum);    // function 8
void mouseFunctionReadMotion(int16_t* dx, int16_t* dy);  // function 11: mickeys since last call

// Backend side.
void installMouseDriver(bool installed);
void mouseDriverAddMotion(int dx, int dy);
void mouseDriverSetButtons(uint8_t buttons);
// A press is kept until the program has read the buttons, so that a press and its release
// between two reads (a touchpad tap) still show as a press followed by a release.
void mouseDriverPress(uint8_t button);
void mouseDriverRelease(uint8_t button);
// True while the program has yet to read a release that waited for it to see the press: whoever
// reads the buttons must look again before waiting for input (nothing else would wake it).
bool mouseDriverReleaseUnseen();
uint8_t mouseDriverButtonState();
void mouseDriverRanges(int16_t* minX, int16_t* maxX, int16_t* minY, int16_t* maxY);
// Where the pointer stands over the picture, for a click that selects what is under it: the
// text cell (columns 1-80, rows 1-25) and the graphics pixel (0-639, 0-349). Backends that see
// the pointer (the window, a terminal with mouse reporting) report it with every motion as a
// fraction of the picture's width and height (0 <= f < 1; outside: not over the picture).
struct PointerPosition {
    bool known = false;
    int column = 0, row = 0;
    int x = 0, y = 0;
    bool operator==(const PointerPosition&) const = default;
};
void mouseDriverPointAt(double fractionX, double fractionY);
PointerPosition mouseDriverPointer();
// Whether the desktop's own pointer shows over the picture (the setting that clicks select
// what is under the pointer turns it on); otherwise the program's marker and cursor alone.
void setSystemPointerShown(bool shown);
bool systemPointerShown();
// Uninstalled, no motion, no buttons, default ranges.
void resetMouseDriver();
