#include "ui/keysource.h"

#include "platform/backend.h"
#include "platform/keyboard.h"
#include "platform/mousedriver.h"
#include "platform/saturating.h"

#include <cstdlib>

namespace {

struct KeySourceState {
    uint8_t keyChar = 0;
    int16_t keyCode = 0;
    bool mousePresent = false;
    int16_t mouseThreshold = 60;
    int16_t mouseSumX = 0;
    int16_t mouseSumY = 0;
    uint8_t previousButtons = 0;
};

KeySourceState state;

// One look at the mouse; true when it completed an event.
bool pollMouse()
{
    int16_t dx = 0, dy = 0;
    mouseFunctionReadMotion(&dx, &dy);
    state.mouseSumX = addSaturated(state.mouseSumX, dx);
    state.mouseSumY = addSaturated(state.mouseSumY, dy);
    int absX = std::abs(static_cast<int>(state.mouseSumX));
    int absY = std::abs(static_cast<int>(state.mouseSumY));
    if (absX > state.mouseThreshold || absY > state.mouseThreshold) {
        if (absX > absY) {
            state.keyCode = state.mouseSumX > 0 ? KeyCode::Right : KeyCode::Left;
            state.mouseSumX = 0;
        } else {
            state.keyCode = state.mouseSumY > 0 ? KeyCode::Down : KeyCode::Up;
            state.mouseSumY = 0;
        }
        state.keyChar = 27;
        return true;
    }
    uint8_t buttons = mouseFunctionButtons();
    if (buttons == 0) {
        if (state.previousButtons & MouseButton::Left) {
            state.keyChar = 27;
            state.keyCode = KeyCode::Enter;
            state.previousButtons = 0;
            return true;
        }
        if (state.previousButtons & MouseButton::Right) {
            state.keyChar = 27;
            state.keyCode = KeyCode::Esc;
            state.previousButtons = 0;
            return true;
        }
    }
    state.previousButtons = buttons;
    return false;
}

// One look at the keyboard; true when it completed an event.
bool pollKeyboard()
{
    if (!keyPressed())
        return false;
    state.keyCode = 0;
    state.keyChar = readKey();
    if (state.keyChar == 0) {
        state.keyCode = readKey();
        state.keyChar = 27;
    } else if (state.keyChar == 27 || state.keyChar == 13 || state.keyChar == 8 || state.keyChar == 9) {
        state.keyCode = state.keyChar;
        state.keyChar = 27;
    }
    return true;
}

} // namespace

uint8_t& keyChar() { return state.keyChar; }
int16_t& keyCode() { return state.keyCode; }
bool mousePresent() { return state.mousePresent; }

void initKeySource()
{
    if (mouseInterruptVectorSet()) {
        int16_t buttons = 0;
        if (mouseFunctionReset(&buttons) == -1)
            state.mousePresent = true;
    }
}

void readKeyEvent()
{
    for (;;) {
        if (state.mousePresent && pollMouse())
            return;
        if (pollKeyboard())
            return;
        // Nothing yet: block on the backend for a short while instead of spinning.
        waitForInput();
    }
}

void mouseSetHorizontalRange(int16_t minimum, int16_t maximum)
{
    if (maximum < minimum || minimum < 0 || maximum < 0)
        return;
    mouseFunctionHorizontalRange(minimum, maximum);
}

void mouseSetVerticalRange(int16_t minimum, int16_t maximum)
{
    if (maximum < minimum || minimum < 0 || maximum < 0)
        return;
    mouseFunctionVerticalRange(minimum, maximum);
}

void resetKeySource() { state = KeySourceState{}; }
