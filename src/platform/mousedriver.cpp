#include "platform/mousedriver.h"

#include "platform/saturating.h"

namespace {

struct MouseState {
    bool installed = false;
    int16_t motionX = 0, motionY = 0;
    uint8_t buttons = 0;
    int16_t minX = 0, maxX = 639, minY = 0, maxY = 199;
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
    mouse.motionX = mouse.motionY = 0;
    return -1;
}

uint8_t mouseFunctionButtons() { return mouse.installed ? mouse.buttons : 0; }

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
uint8_t mouseDriverButtonState() { return mouse.buttons; }

void mouseDriverRanges(int16_t* minX, int16_t* maxX, int16_t* minY, int16_t* maxY)
{
    *minX = mouse.minX;
    *maxX = mouse.maxX;
    *minY = mouse.minY;
    *maxY = mouse.maxY;
}

void resetMouseDriver() { mouse = MouseState{}; }
