// The bitmap fonts of the two screens: the 8x16 CP437 text font (default8x16.psf.gz from
// console-data) and the 8x8 graphics font (Uni2-VGA8.psf.gz from console-setup-linux, reached
// through its Unicode table). A glyph the graphics font lacks is a small box.
#pragma once

#include <cstdint>
#include <string>

// Loads both fonts once; false with `error` naming the missing file and its Debian package.
bool loadFonts(std::string& error);
// 16 rows of 8 pixels (bit 7 is the leftmost pixel) for a CP437 code.
const uint8_t* textGlyph(uint8_t code);
// 8 rows of 8 pixels for a CP437 code.
const uint8_t* graphicsGlyph(uint8_t code);
