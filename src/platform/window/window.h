// The window backend: the program in its own SDL2 window. The text screen is drawn with the
// shared renderer's 8x16 glyphs (640x400), the graphics screen (640x350) is stretched to the
// same area; the picture keeps its aspect with black bars and is scaled sharply into the
// window's surface, where only what changed is drawn again (a cursor blink is one cell).
#pragma once

#include "platform/backend.h"
#include "platform/render.h"

#include <cstdint>
#include <string>

const Backend& windowBackend();
// How the next window opens (the command line's --fullscreen and --scale N): fullscreen, and
// at scale x 640x400 pixels (0: the size of the last run, else twice where the desktop has room).
struct WindowStart {
    bool fullscreen = false;
    int scale = 0;
};
void setWindowStart(const WindowStart& options);
// True when a display is there to open a window on (or SDL is told to draw offscreen).
bool windowBackendAvailable();

// For tests: presents what changed and returns the window's pixels (after scaling into the window).
RgbImage windowPixels();
// For tests: forces the blink phase (true: blinking cells and the cursor are visible).
void setWindowBlinkPhase(bool visible);
// For tests: the window's title, and how long a notice in it stays (milliseconds).
std::string windowTitle();
void setWindowNoticeMilliseconds(uint32_t milliseconds);
// For tests: the window's drawable size in pixels.
void windowSize(int& width, int& height);
// For tests: resizes the window (pixels) and presents again.
void resizeWindow(int width, int height);
// The picture's place inside a window of the given size: 16:10, centred, black bars around.
void windowPictureRect(int windowWidth, int windowHeight, int& x, int& y, int& w, int& h);
