// The key source: one blocking read that merges the keyboard and the mouse into key events.
// Mouse motion becomes cursor keys, a left click Enter, a right click Esc. Every special key
// and every mouse event arrives with the character 27 and its key.
#pragma once

#include "platform/keyboard.h"

#include <cstdint>

struct KeyEvent {
    uint8_t character = 0;  // the CP437 byte of an ordinary key; 27 for special keys and the mouse
    Key key = Key::None;    // the special key; None for an ordinary key
    bool operator==(const KeyEvent&) const = default;
};

bool mousePresent();

// Detects the mouse driver once at start-up.
void initKeySource();
// Blocks until one key event has happened and returns it.
KeyEvent readKeyEvent();
// The mouse's ranges in driver units; ignored when maximum < minimum or either is negative.
void mouseSetHorizontalRange(int16_t minimum, int16_t maximum);
void mouseSetVerticalRange(int16_t minimum, int16_t maximum);
// Back to the state at program start (for tests).
void resetKeySource();
