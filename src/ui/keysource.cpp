#include "ui/keysource.h"

#include "platform/backend.h"
#include "platform/keyboard.h"
#include "platform/mousedriver.h"
#include "platform/resets.h"
#include "platform/saturating.h"

#include <cstdlib>
#include <optional>

namespace {

struct KeySourceState {
    bool mousePresent = false;
    int16_t mouseThreshold = 60;
    int16_t mouseSumX = 0;
    int16_t mouseSumY = 0;
    uint8_t previousButtons = 0;
};

KeySourceState state;

constexpr KeyEvent special(Key key) { return KeyEvent{27, key}; }

// One look at the mouse; the event it completed, if any.
std::optional<KeyEvent> pollMouse()
{
    int16_t dx = 0, dy = 0;
    mouseFunctionReadMotion(&dx, &dy);
    state.mouseSumX = addSaturated(state.mouseSumX, dx);
    state.mouseSumY = addSaturated(state.mouseSumY, dy);
    int absX = std::abs(static_cast<int>(state.mouseSumX));
    int absY = std::abs(static_cast<int>(state.mouseSumY));
    if (absX > state.mouseThreshold || absY > state.mouseThreshold) {
        if (absX > absY) {
            Key key = state.mouseSumX > 0 ? Key::Right : Key::Left;
            state.mouseSumX = 0;
            return special(key);
        }
        Key key = state.mouseSumY > 0 ? Key::Down : Key::Up;
        state.mouseSumY = 0;
        return special(key);
    }
    uint8_t buttons = mouseFunctionButtons();
    if (buttons == 0) {
        if (state.previousButtons & MouseButton::Left) {
            state.previousButtons = 0;
            return special(Key::Enter);
        }
        if (state.previousButtons & MouseButton::Right) {
            state.previousButtons = 0;
            return special(Key::Esc);
        }
    }
    state.previousButtons = buttons;
    return std::nullopt;
}

// One look at the keyboard; the key waiting, if any.
std::optional<KeyEvent> pollKeyboard()
{
    if (!keyPressed())
        return std::nullopt;
    uint8_t character = readKey();
    if (character == 0)
        return special(static_cast<Key>(readKey()));
    if (isControlKey(static_cast<Key>(character)))
        return special(static_cast<Key>(character));
    return KeyEvent{character, Key::None};
}

const ResetRegistration registration{ResetLayer::Ui, "keysource", resetKeySource};

} // namespace

bool mousePresent() { return state.mousePresent; }

void initKeySource()
{
    if (mouseInterruptVectorSet()) {
        int16_t buttons = 0;
        if (mouseFunctionReset(&buttons) == -1)
            state.mousePresent = true;
    }
}

KeyEvent readKeyEvent()
{
    for (;;) {
        if (state.mousePresent)
            if (std::optional<KeyEvent> event = pollMouse())
                return *event;
        if (std::optional<KeyEvent> event = pollKeyboard())
            return *event;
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
