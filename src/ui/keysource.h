// The key source: one blocking read that merges the keyboard and the mouse into key events.
// Mouse motion becomes cursor keys, a left click Enter, a right click Esc. Every special key
// and every mouse event arrives with keyChar 27 and its code in keyCode.
#pragma once

#include <cstdint>

namespace KeyCode {
constexpr int16_t Backspace = 8, Tab = 9, Enter = 13, Esc = 27, F1 = 59;
constexpr int16_t Up = 72, Down = 80, Left = 75, Right = 77, Ins = 82;
} // namespace KeyCode

// The last key event; consumers may remap them (both are plain state).
uint8_t& keyChar();
int16_t& keyCode();
bool mousePresent();

// Detects the mouse driver once at start-up.
void initKeySource();
// Blocks until one key event has happened and sets keyChar and keyCode.
void readKeyEvent();
// The mouse's ranges in driver units; ignored when maximum < minimum or either is negative.
void mouseSetHorizontalRange(int16_t minimum, int16_t maximum);
void mouseSetVerticalRange(int16_t minimum, int16_t maximum);
// Back to the state at program start (for tests).
void resetKeySource();
