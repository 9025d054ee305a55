#include "ui/keysource.h"

#include "platform/backend.h"
#include "platform/keyboard.h"
#include "platform/mousedriver.h"
#include "platform/resets.h"
#include "platform/saturating.h"
#include "ui/extras.h"

#include <cstdlib>
#include <optional>

namespace {

struct KeySourceState {
    bool mousePresent = false;
    int16_t mouseThreshold = 60;
    int16_t mouseSumX = 0;
    int16_t mouseSumY = 0;
    uint8_t previousButtons = 0;
    bool dragging = false;   // a Press went out and the left button is still held
    PointerPosition dragAt;  // where the pointer stood at the last Press or Drag
};

KeySourceState state;

constexpr KeyEvent special(Key key) { return KeyEvent{27, key}; }

// The Enter of a left click; with "Maus zeigt" it says where the pointer stood (at the end of a
// drag that left the picture: where it last stood over it).
KeyEvent leftClick()
{
    KeyEvent event = special(Key::Enter);
    if (extraOn(Extra::MousePoints)) {
        PointerPosition at = mouseDriverPointer();
        if (!at.known && state.dragging)
            at = state.dragAt;
        if (at.known) {
            event.pointing = Pointing::Click;
            event.at = at;
        }
    }
    state.dragging = false;
    return event;
}

KeyEvent pointed(Pointing pointing, const PointerPosition& at)
{
    KeyEvent event;
    event.pointing = pointing;
    event.at = at;
    state.dragAt = at;
    return event;
}

// The press of the left button over the picture and the pointer's new places while it is held.
std::optional<KeyEvent> pollDrag(uint8_t buttons)
{
    if (!extraOn(Extra::MousePoints) || !(buttons & MouseButton::Left))
        return std::nullopt;
    const PointerPosition pointer = mouseDriverPointer();
    if (!pointer.known)
        return std::nullopt;
    if (!(state.previousButtons & MouseButton::Left)) {
        state.dragging = true;
        state.mouseSumX = state.mouseSumY = 0;
        return pointed(Pointing::Press, pointer);
    }
    if (state.dragging && pointer != state.dragAt)
        return pointed(Pointing::Drag, pointer);
    return std::nullopt;
}

// One look at the mouse; the event it completed, if any.
std::optional<KeyEvent> pollMouse(bool drags)
{
    int16_t dx = 0, dy = 0;
    mouseFunctionReadMotion(&dx, &dy);
    // While something is dragged, the pointer's place stands for the motion.
    if (!(drags && state.dragging)) {
        state.mouseSumX = addSaturated(state.mouseSumX, dx);
        state.mouseSumY = addSaturated(state.mouseSumY, dy);
    }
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
            return leftClick();
        }
        if (state.previousButtons & MouseButton::Right) {
            state.previousButtons = 0;
            return special(Key::Esc);
        }
    }
    if (!(buttons & MouseButton::Left))
        state.dragging = false;
    std::optional<KeyEvent> drag = drags ? pollDrag(buttons) : std::nullopt;
    state.previousButtons = buttons;
    return drag;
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

KeyEvent readEvent(bool drags)
{
    for (;;) {
        if (state.mousePresent)
            if (std::optional<KeyEvent> event = pollMouse(drags))
                return *event;
        if (std::optional<KeyEvent> event = pollKeyboard())
            return *event;
        // A click's release that waited for its press to be seen is there to read at once. (Not
        // the backends' concern: a wait for keys alone would then never block.)
        if (state.mousePresent && mouseDriverReleaseUnseen())
            continue;
        // Nothing yet: block on the backend for a short while instead of spinning.
        waitForInput();
    }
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

KeyEvent readKeyEvent() { return readEvent(false); }
KeyEvent readKeyOrDragEvent() { return readEvent(true); }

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
