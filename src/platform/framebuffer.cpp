/*
 * Keeps the graphics screen in one static array; writes through the raw pointer go unnoticed until
 * framebufferTouched() moves the version, while clearing and showing count themselves.
 */
#include "platform/framebuffer.h"

#include "platform/resets.h"

#include <cstring>

namespace {

uint8_t pixels[framebufferWidth * framebufferHeight];
bool shown = false;
// Only ever counts up: a reset adds two (clear, then hide) rather than returning it to 0, so a
// version remembered earlier no longer matches.
uint64_t version = 0;

// As at program start: every pixel colour 0, the text screen shown.
void resetFramebuffer()
{
    clearFramebuffer();
    setGraphicsScreenShown(false);
}

const ResetRegistration registration{ResetLayer::Platform, "framebuffer", resetFramebuffer};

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
