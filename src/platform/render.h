// The renderer shared by every backend that shows pixels: the text screen drawn with the
// 8x16 CP437 font, or the graphics screen, as an RGB image in the 16-colour palette.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // width * height * 3 bytes, row by row
};

// The standard 16-colour palette of the PC, as 0xRRGGBB.
uint32_t paletteColour(int index);
// What the user sees now: the text screen (640x400) or, while a graphics mode is open,
// the graphics screen (640x350). `blinkOn` false hides blinking characters.
RgbImage renderScreen(bool blinkOn = true);
// Writes an RGB image as PNG; false when the file cannot be written.
bool writePng(const std::string& path, const RgbImage& image);
