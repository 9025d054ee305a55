/*
 * Keeps one shared mouse state that the backend feeds and the program polls. Motion adds up until
 * a read takes it and sets it back to zero. Button presses and releases pass through a small hold,
 * so a quick tap is spread over two reads. The ranges are merely stored and handed back; they do
 * not clamp the pointer position.
 */
#include "platform/mousedriver.h"

#include "platform/saturating.h"

namespace {

struct MouseState {
    bool installed = false;
    int16_t motionX = 0, motionY = 0;
    uint8_t buttons = 0;
    uint8_t unseenPresses = 0;    // pressed since the program last read the buttons
    uint8_t waitingReleases = 0;  // released before the program saw the press
    // Set by a read that showed a press whose release had already arrived; the next read clears it
    // unless another release was waiting.
    bool releaseUnseen = false;
    int16_t minX = 0, maxX = 639, minY = 0, maxY = 199;
    PointerPosition pointer;
    bool systemPointer = false;
};

MouseState mouse;

} // namespace

bool mouseInterruptVectorSet() { return mouse.installed; }

int16_t mouseFunctionReset(int16_t* buttonCount)
{
    if (buttonCount)
        *buttonCount = mouse.installed ? 3 : 0;
    if (!mouse.installed)
        return 0;
    // Only the motion is dropped; buttons, ranges and pointer survive this call.
    mouse.motionX = mouse.motionY = 0;
    return -1;
}

uint8_t mouseFunctionButtons()
{
    if (!mouse.installed)
        return 0;
    // For a left tap, press and release leave buttons 1 and waitingReleases 1. This read returns 1
    // and then applies the release, so the next read returns 0.
    const uint8_t shown = mouse.buttons;
    mouse.unseenPresses = 0;
    mouse.releaseUnseen = mouse.waitingReleases != 0;
    mouse.buttons = static_cast<uint8_t>(mouse.buttons & ~mouse.waitingReleases);
    mouse.waitingReleases = 0;
    return shown;
}

void mouseFunctionHorizontalRange(int16_t minimum, int16_t maximum)
{
    mouse.minX = minimum;
    mouse.maxX = maximum;
}

void mouseFunctionVerticalRange(int16_t minimum, int16_t maximum)
{
    mouse.minY = minimum;
    mouse.maxY = maximum;
}

void mouseFunctionReadMotion(int16_t* dx, int16_t* dy)
{
    *dx = mouse.motionX;
    *dy = mouse.motionY;
    mouse.motionX = mouse.motionY = 0;
}

void installMouseDriver(bool installed) { mouse.installed = installed; }

void mouseDriverAddMotion(int dx, int dy)
{
    mouse.motionX = addSaturated(mouse.motionX, dx);
    mouse.motionY = addSaturated(mouse.motionY, dy);
}

void mouseDriverSetButtons(uint8_t buttons) { mouse.buttons = buttons; }

void mouseDriverPress(uint8_t button)
{
    mouse.buttons |= button;
    mouse.unseenPresses |= button;
    // The button is down again, so a release still waiting from an earlier tap must not lift it at
    // the next read.
    mouse.waitingReleases = static_cast<uint8_t>(mouse.waitingReleases & ~button);
}

void mouseDriverRelease(uint8_t button)
{
    // Only buttons whose press is still unread are held back; the others go up at once.
    const uint8_t unseen = mouse.unseenPresses & button;
    mouse.waitingReleases |= unseen;
    mouse.buttons = static_cast<uint8_t>(mouse.buttons & ~(button & ~unseen));
}

bool mouseDriverReleaseUnseen() { return mouse.releaseUnseen || mouse.waitingReleases != 0; }
uint8_t mouseDriverButtonState() { return mouse.buttons; }

void mouseDriverRanges(int16_t* minX, int16_t* maxX, int16_t* minY, int16_t* maxY)
{
    *minX = mouse.minX;
    *maxX = mouse.maxX;
    *minY = mouse.minY;
    *maxY = mouse.maxY;
}

void resetMouseDriver() { mouse = MouseState{}; }

void mouseDriverPointAt(double fractionX, double fractionY)
{
    PointerPosition& p = mouse.pointer;
    // Off the picture, the last cell and pixel stay stored, so callers must test known before
    // using them.
    p.known = fractionX >= 0.0 && fractionX < 1.0 && fractionY >= 0.0 && fractionY < 1.0;
    if (!p.known)
        return;
    // Truncation with fractions below 1 keeps the results in range: 0.5 for both gives column 41,
    // row 13 and pixel (320, 175), while 0.999 gives column 80 and row 25.
    p.column = 1 + static_cast<int>(fractionX * 80);
    p.row = 1 + static_cast<int>(fractionY * 25);
    p.x = static_cast<int>(fractionX * 640);
    p.y = static_cast<int>(fractionY * 350);
}

PointerPosition mouseDriverPointer() { return mouse.pointer; }

void setSystemPointerShown(bool shown) { mouse.systemPointer = shown; }
bool systemPointerShown() { return mouse.systemPointer; }
