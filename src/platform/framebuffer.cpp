#include "platform/framebuffer.h"

#include <cstring>

namespace {

uint8_t pixels[framebufferWidth * framebufferHeight];
bool shown = false;
uint64_t version = 0;

} // namespace

uint8_t* framebufferPixels() { return pixels; }

void clearFramebuffer()
{
    std::memset(pixels, 0, sizeof pixels);
    ++version;
}

bool graphicsScreenShown() { return shown; }

void setGraphicsScreenShown(bool value)
{
    shown = value;
    ++version;
}

void framebufferTouched() { ++version; }
uint64_t framebufferVersion() { return version; }
