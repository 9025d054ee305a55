// The key source: one blocking read that merges the keyboard and the mouse into key events.
// Mouse motion becomes cursor keys, a left click Enter, a right click Esc. Every special key
// and every mouse event arrives with the character 27 and its key. With the Extras setting
// "Maus zeigt" a left click over the picture also says where the pointer stood, so that a
// screen can act on what is under it; screens that do not point take it as Enter.
#pragma once

#include "platform/keyboard.h"
#include "platform/mousedriver.h"

#include <cstdint>

// What the left button did where the pointer stands ("Maus zeigt" on, pointer over the picture).
// Click comes with the Enter of the release; Press and Drag (the pointer moved while the button
// is held) only from readKeyOrDragEvent, and are no key (character 0, key None).
enum class Pointing : uint8_t { None, Click, Press, Drag };

struct KeyEvent {
    constexpr KeyEvent() = default;
    constexpr KeyEvent(uint8_t character, Key key) : character(character), key(key) {}
    uint8_t character = 0;  // the CP437 byte of an ordinary key; 27 for special keys and the mouse
    Key key = Key::None;    // the special key; None for an ordinary key
    Pointing pointing = Pointing::None;
    PointerPosition at;     // where the pointer stood, for pointing other than None
    bool operator==(const KeyEvent&) const = default;
};

bool mousePresent();

// Detects the mouse driver once at start-up.
void initKeySource();
// Blocks until one key event has happened and returns it.
KeyEvent readKeyEvent();
// readKeyEvent for a screen that drags what is under the pointer: with "Maus zeigt" on also the
// press of the left button over the picture and every new place of the pointer while it is held
// (the motion then moves nothing else); the release is the Click at the last place.
KeyEvent readKeyOrDragEvent();
// The mouse's ranges in driver units; ignored when maximum < minimum or either is negative.
void mouseSetHorizontalRange(int16_t minimum, int16_t maximum);
void mouseSetVerticalRange(int16_t minimum, int16_t maximum);
// Back to the state at program start (for tests).
void resetKeySource();
