// The 640x350 graphics screen: one colour index (0-15) per pixel. The graphics library draws
// into it; backends show it instead of the text screen while a graphics mode is open.
#pragma once

#include <cstdint>

constexpr int framebufferWidth = 640;
constexpr int framebufferHeight = 350;

uint8_t* framebufferPixels();            // row by row, framebufferWidth per row
void clearFramebuffer();                 // every pixel colour 0
bool graphicsScreenShown();              // true while a graphics mode is open
void setGraphicsScreenShown(bool value);
// Called by writers after they change pixels; backends present only when it changed.
void framebufferTouched();
uint64_t framebufferVersion();
