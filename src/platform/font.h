// The bitmap fonts of the two screens: the 8x16 CP437 text font (default8x16.psf.gz from
// console-data) and the 8x8 graphics font (Uni2-VGA8.psf.gz from console-setup-linux, reached
// through its Unicode table). A glyph the graphics font lacks is a small box.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Loads both fonts once; false with `error` naming the missing file and its Debian package.
bool loadFonts(std::string& error);
// 16 rows of 8 pixels (bit 7 is the leftmost pixel) for a CP437 code.
const uint8_t* textGlyph(uint8_t code);
// 8 rows of 8 pixels for a CP437 code.
const uint8_t* graphicsGlyph(uint8_t code);

// Loads both fonts from `directory`, replacing the fonts in use only when both load.
bool loadFontsFrom(const std::string& directory, std::string& error);
// The directory the fonts are read from: $BRELUX_FONT_DIR, else /usr/share/consolefonts.
std::string fontDirectory();
// The path of the 8x8 graphics font in fontDirectory().
std::string graphicsFontPath();
// True when the graphics font has no glyph for the CP437 code (it is drawn as the box).
bool graphicsGlyphMissing(uint8_t code);

// One PSF1 or PSF2 font as read from its file, 8 pixels wide.
struct PsfFont {
    int height = 0;                             // pixel rows per glyph
    int glyphCount = 0;
    std::vector<uint8_t> bitmaps;               // glyphCount * height bytes
    std::vector<std::vector<char32_t>> unicode; // per glyph its characters (empty: no table)
};

// Reads a PSF1 or PSF2 font, gzipped or plain; nullopt with `error` saying why.
std::optional<PsfFont> readPsfFont(const std::string& path, std::string& error);
// The glyph that the font's Unicode table gives for `character`; -1 when there is none.
int psfGlyphFor(const PsfFont& font, char32_t character);
