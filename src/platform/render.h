// The renderer shared by every backend that shows pixels: the text screen drawn with the
// 8x16 CP437 font, or the graphics screen, as an RGB image in the 16-colour palette.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // width * height * 3 bytes, row by row
};

// Size of the rendered text screen in pixels (80 x 25 cells of 8 x 16).
constexpr int textImageWidth = 640;
constexpr int textImageHeight = 400;

// The standard 16-colour palette of the PC, as 0xRRGGBB (index taken mod 16).
uint32_t paletteColour(int index);
// What the user sees now: the text screen (640x400) or, while a graphics mode is open,
// the graphics screen (640x350). `blinkOn` false hides blinking characters.
RgbImage renderScreen(bool blinkOn = true);
// Draws the text cursor (an underline in the cell's foreground colour) into a text image.
void drawTextCursor(RgbImage& image);
// Nearest-neighbour scaling to width x height pixels (each at least 1); empty input: empty.
RgbImage scaleImage(const RgbImage& image, int width, int height);
// Writes an RGB image as PNG; false when the file cannot be written.
bool writePng(const std::string& path, const RgbImage& image);
// The PNG file of an RGB image as bytes; empty when it cannot be encoded.
std::vector<uint8_t> encodePng(const RgbImage& image);
// Reads a PNG as RGB (alpha dropped); nullopt when it cannot be read.
std::optional<RgbImage> readPng(const std::string& path);
