/*
 * Checks the reading of PSF console fonts and the glyphs the program draws from them. One group
 * uses the installed system fonts and compares three views of a character: the program's CP437
 * table, the font's own Unicode table, and the bitmap handed to the renderer. The other group
 * builds small PSF1 and PSF2 files byte by byte, packs them with gzip into a scratch directory and
 * checks what readPsfFont returns or which error it names. The first group needs both font files
 * to be installed.
 */
#include "platform/font.h"

#include "platform/cp437.h"
#include "support/scratch.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <optional>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

namespace {

const std::string consoleFonts = "/usr/share/consolefonts";

// The table has one list per glyph, since one picture can serve several characters. The index
// isn't checked, so glyph must lie below the size of the table.
bool hasCharacter(const PsfFont& font, int glyph, char32_t character)
{
    const std::vector<char32_t>& list = font.unicode[glyph];
    return std::find(list.begin(), list.end(), character) != list.end();
}

// A failed ASSERT leaves only this helper, not the test that called it; the test goes on and then
// fails when it reads the file.
void writeGzip(const std::string& path, const std::vector<uint8_t>& bytes)
{
    gzFile f = gzopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(gzwrite(f, bytes.data(), static_cast<unsigned>(bytes.size())), static_cast<int>(bytes.size()));
    gzclose(f);
}

// Appends the value with its lowest byte first, as PSF2 headers store it: 32 becomes 20 00 00 00.
void put32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

struct CodeCase {
    uint8_t code;
    // UTF-8 text of a single character; it is decoded for the expected value and also printed when
    // a check fails.
    const char* what;
};

// CP437 codes whose glyph the program relies on, with the character the user must see.
const CodeCase textCodes[] = {
    {'A', "A"}, {'Z', "Z"}, {'a', "a"}, {'z', "z"}, {'0', "0"}, {'9', "9"},
    {0x81, "ü"}, {0x84, "ä"}, {0x94, "ö"}, {0x8E, "Ä"}, {0x99, "Ö"}, {0x9A, "Ü"}, {0xE1, "ß"},
    {0xC4, "─"}, {0xB3, "│"}, {0xDA, "┌"}, {0xBF, "┐"},
    {0x18, "↑"}, {0x19, "↓"}, {0x1A, "→"}, {0x1B, "←"},
    {0xAF, "»"}, {0xF8, "°"}, {0xED, "φ"}, {0xF3, "≤"},
};

TEST(Font, TextFontStandsInCp437OrderAsItsOwnUnicodeTableSays)
{
    std::string error;
    std::optional<PsfFont> font = readPsfFont(consoleFonts + "/default8x16.psf.gz", error);
    ASSERT_TRUE(font) << error;
    ASSERT_EQ(font->height, 16);
    ASSERT_EQ(font->glyphCount, 256);
    ASSERT_EQ(font->unicode.size(), 256u);
    ASSERT_TRUE(loadFonts(error)) << error;
    for (const CodeCase& c : textCodes) {
        std::size_t pos = 0;
        char32_t expected = decodeUtf8(c.what, pos);
        // Settles the program's own table first; the font is then measured against a character
        // both sides agree on.
        ASSERT_EQ(cp437ToUnicode(c.code), expected) << c.what;
        EXPECT_TRUE(hasCharacter(*font, c.code, expected))
            << "glyph " << int(c.code) << " is not " << c.what << " in the font's table";
        // What the renderer draws is that very glyph.
        EXPECT_EQ(std::memcmp(textGlyph(c.code), &font->bitmaps[c.code * 16u], 16), 0) << c.what;
    }
}

TEST(Font, GraphicsFontHasARealGlyphForEveryCharacterDrawnInGraphicsMode)
{
    std::string error;
    ASSERT_TRUE(loadFonts(error)) << error;
    std::string drawn = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz.,-+ ";
    // cp437 turns the UTF-8 text into one byte per character, so the loop below sees codes and not
    // parts of a UTF-8 sequence.
    drawn += cp437(" gewählt ÄÖÜäöüß");
    for (char ch : drawn) {
        // char may be signed, and 0x84 would then be -124 and no usable code.
        uint8_t code = static_cast<uint8_t>(ch);
        EXPECT_FALSE(graphicsGlyphMissing(code)) << "CP437 code " << int(code);
    }
    // The glyph comes through the font's Unicode table: "ä" is the file's glyph for U+00E4.
    std::optional<PsfFont> font = readPsfFont(consoleFonts + "/Uni2-VGA8.psf.gz", error);
    ASSERT_TRUE(font) << error;
    ASSERT_EQ(font->height, 8);
    // Unlike in the text font, the glyph's position is looked up by its character and not taken to
    // be the CP437 code.
    int glyph = psfGlyphFor(*font, 0x00E4);
    ASSERT_GE(glyph, 0);
    EXPECT_EQ(std::memcmp(graphicsGlyph(0x84), &font->bitmaps[glyph * 8u], 8), 0);
    // A blank is blank, and a letter has pixels.
    const uint8_t* blank = graphicsGlyph(' ');
    EXPECT_TRUE(std::all_of(blank, blank + 8, [](uint8_t row) { return row == 0; }));
    const uint8_t* letter = graphicsGlyph('W');
    EXPECT_FALSE(std::all_of(letter, letter + 8, [](uint8_t row) { return row == 0; }));
}

TEST(Font, MissingFontFileNamesTheFileAndItsPackage)
{
    const ScratchDirectory scratch("font-missing");
    const std::string dir = scratch.path.string();
    std::string error;
    // The directory is still empty, so the text font is the first one missed.
    EXPECT_FALSE(loadFontsFrom(dir, error));
    EXPECT_NE(error.find(dir + "/default8x16.psf.gz"), std::string::npos) << error;
    EXPECT_NE(error.find("console-data"), std::string::npos) << error;

    // With the text font there, the graphics font is the one named.
    std::filesystem::copy_file(consoleFonts + "/default8x16.psf.gz", dir + "/default8x16.psf.gz");
    // Cleared so that the first message can't satisfy the checks for the second.
    error.clear();
    EXPECT_FALSE(loadFontsFrom(dir, error));
    EXPECT_NE(error.find("Uni2-VGA8.psf.gz"), std::string::npos) << error;
    EXPECT_NE(error.find("console-setup-linux"), std::string::npos) << error;

    // The fonts in use stay as they were.
    ASSERT_TRUE(loadFonts(error));
    EXPECT_FALSE(graphicsGlyphMissing('A'));
}

TEST(Font, FontDirectoryComesFromTheEnvironment)
{
    ::setenv("BRELUX_FONT_DIR", "/somewhere/fonts", 1);
    EXPECT_EQ(fontDirectory(), "/somewhere/fonts");
    ::unsetenv("BRELUX_FONT_DIR");
    EXPECT_EQ(fontDirectory(), "/usr/share/consolefonts");
}

TEST(Font, ReadsPsf2WithItsUtf8UnicodeTableAndSkipsSequences)
{
    // Two 8x4 glyphs: glyph 0 is "A" and U+00C4, plus a sequence; glyph 1 is "€".
    std::vector<uint8_t> bytes = {0x72, 0xB5, 0x4A, 0x86};
    // Seven fields of four bytes follow the four magic bytes, which gives the header size of 32
    // stated here.
    put32(bytes, 0);   // version
    put32(bytes, 32);  // header size
    put32(bytes, 1);   // flags: Unicode table
    put32(bytes, 2);   // glyphs
    put32(bytes, 4);   // bytes per glyph
    put32(bytes, 4);   // height
    put32(bytes, 8);   // width
    // Two glyphs of four rows, one byte per row because the width is 8.
    bytes.insert(bytes.end(), {0x18, 0x24, 0x7E, 0x42, 0xFF, 0x00, 0xFF, 0x00});
    // C3 84 is U+00C4. FE opens a sequence, here "a" with the combining mark U+0308 (CC 88), and
    // FF ends the glyph's entry.
    bytes.insert(bytes.end(), {'A', 0xC3, 0x84, 0xFE, 'a', 0xCC, 0x88, 0xFF});
    bytes.insert(bytes.end(), {0xE2, 0x82, 0xAC, 0xFF});
    const ScratchDirectory scratch("font-psf2");
    const std::string dir = scratch.path.string();
    writeGzip(dir + "/two.psf.gz", bytes);

    std::string error;
    std::optional<PsfFont> font = readPsfFont(dir + "/two.psf.gz", error);
    ASSERT_TRUE(font) << error;
    EXPECT_EQ(font->height, 4);
    EXPECT_EQ(font->glyphCount, 2);
    EXPECT_EQ(font->bitmaps, (std::vector<uint8_t>{0x18, 0x24, 0x7E, 0x42, 0xFF, 0x00, 0xFF, 0x00}));
    EXPECT_EQ(font->unicode[0], (std::vector<char32_t>{U'A', 0x00C4}));
    EXPECT_EQ(font->unicode[1], (std::vector<char32_t>{0x20AC}));
    EXPECT_EQ(psfGlyphFor(*font, 0x20AC), 1);
    // A sequence stands for its characters together, so the glyph must not be offered for a plain
    // "a".
    EXPECT_EQ(psfGlyphFor(*font, U'a'), -1);  // only inside a sequence
}

struct BadFont {
    const char* name;
    std::vector<uint8_t> bytes;
    // A part of the expected message, searched for within the whole text.
    const char* error;
};

TEST(Font, RefusesBrokenFontFiles)
{
    std::vector<uint8_t> wide = {0x72, 0xB5, 0x4A, 0x86};
    // The fields are in header order: version 0, header size 32, no flags, one glyph of 32 bytes,
    // height 16, width 16.
    for (uint32_t v : {0u, 32u, 0u, 1u, 32u, 16u, 16u})
        put32(wide, v);
    // 32 bytes of header and 32 of glyph (16 rows of 2 bytes) make the file complete, so the width
    // is the only reason to refuse it.
    wide.resize(64, 0);
    // In the cut PSF1 case the height 0x10 calls for 256 glyphs of 16 bytes, 4096 in all, and only
    // three follow.
    const BadFont cases[] = {
        {"not a font", {'h', 'e', 'l', 'l', 'o'}, "not a PSF font"},
        {"PSF1 cut in the glyphs", {0x36, 0x04, 0x00, 0x10, 1, 2, 3}, "truncated PSF1 font"},
        {"PSF1 table without end", [] {
             // Mode 0x02 announces a Unicode table, and the height is 1.
             std::vector<uint8_t> b = {0x36, 0x04, 0x02, 0x01};
             // Four header bytes and all 256 one-byte glyphs, so reading gets as far as the table.
             b.resize(4 + 256, 0);
             // The table holds U+0041, low byte first, and then stops without the FFFF that ends a
             // glyph's entry.
             b.push_back(0x41);
             b.push_back(0x00);
             return b;
         }(), "truncated PSF1 Unicode table"},
        {"PSF2 16 pixels wide", wide, "16 pixels wide"},
        {"PSF2 header cut", {0x72, 0xB5, 0x4A, 0x86, 0, 0}, "truncated PSF2 header"},
    };
    const ScratchDirectory scratch("font-bad");
    const std::string dir = scratch.path.string();
    for (const BadFont& c : cases) {
        // Each case overwrites the same file.
        writeGzip(dir + "/bad.psf.gz", c.bytes);
        std::string error;
        EXPECT_FALSE(readPsfFont(dir + "/bad.psf.gz", error)) << c.name;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    }
}

} // namespace
