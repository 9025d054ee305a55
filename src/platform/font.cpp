/*
 * Loads two PSF console fonts and serves the glyph rows of CP437 codes from one shared set. A
 * glyph request runs ensureLoaded, which on the first call goes through loadFonts to
 * loadFontsFrom; there loadOne reads each file with readPsfFont and a take function copies the
 * glyphs into code order. The set is replaced only when both files have loaded. Until that first
 * happens the glyph functions return a box, so callers need not load anything beforehand.
 */
#include "platform/font.h"

#include "platform/cp437.h"
#include "platform/gzipped.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace {

struct FontFile {
    const char* name;
    const char* package;
    int height;
};

constexpr FontFile textFontFile{"default8x16.psf.gz", "console-data", 16};
constexpr FontFile graphicsFontFile{"Uni2-VGA8.psf.gz", "console-setup-linux", 8};

// A console font is a few kilobytes; anything far larger is not one.
constexpr std::size_t maxFontFileBytes = 4 * 1024 * 1024;

// A small hollow box, for characters the graphics font lacks and while no font is loaded.
constexpr uint8_t boxRows[16] = {0, 0x7E, 0x42, 0x42, 0x42, 0x42, 0x7E, 0,
                                 0, 0x7E, 0x42, 0x42, 0x42, 0x42, 0x7E, 0};

// One byte per row of eight pixels, indexed by CP437 code; graphicsMissing marks the codes whose
// graphics entry is the box.
struct Glyphs {
    uint8_t text[256][16];
    uint8_t graphics[256][8];
    bool graphicsMissing[256];
};

// loaded says that glyphs can be shown. attempted stops ensureLoaded from trying again after a
// failure, while a direct call of loadFonts still does.
struct Fonts {
    Glyphs glyphs;
    bool loaded = false;
    bool attempted = false;
};

Fonts fonts;

// Needs at + 4 <= bytes.size(). The casts come before the shifts, since a byte promoted to int
// could shift into the sign bit.
uint32_t little32(const std::vector<uint8_t>& bytes, std::size_t at)
{
    return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
           static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

// PSF1: 4-byte header, 256 or 512 glyphs, then per glyph UCS-2 values up to 0xFFFF,
// where 0xFFFE starts the (ignored) multi-character sequences.
bool parsePsf1(const std::vector<uint8_t>& bytes, PsfFont& font, std::string& error)
{
    uint8_t mode = bytes[2];
    font.height = bytes[3];
    font.glyphCount = (mode & 0x01) ? 512 : 256;
    std::size_t glyphBytes = static_cast<std::size_t>(font.glyphCount) * font.height;
    // A glyph has one byte per row: 256 glyphs of height 16 take 4096 bytes, so the file needs at
    // least 4100 with its header.
    if (font.height == 0 || bytes.size() < 4 + glyphBytes) {
        error = "truncated PSF1 font";
        return false;
    }
    font.bitmaps.assign(bytes.begin() + 4, bytes.begin() + 4 + glyphBytes);
    if (!(mode & 0x06))
        return true;
    font.unicode.assign(font.glyphCount, {});
    std::size_t at = 4 + glyphBytes;
    for (int glyph = 0; glyph < font.glyphCount; ++glyph) {
        bool inSequence = false;
        for (;;) {
            if (at + 2 > bytes.size()) {
                error = "truncated PSF1 Unicode table";
                return false;
            }
            uint16_t value = static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
            at += 2;
            if (value == 0xFFFF)
                break;
            // After the first 0xFFFE the rest of this glyph's values belong to sequences, so the
            // flag stays set until 0xFFFF.
            if (value == 0xFFFE)
                inSequence = true;
            else if (!inSequence)
                font.unicode[glyph].push_back(value);
        }
    }
    return true;
}

// PSF2: 32-byte header (magic, version, header size, flags, count, bytes per glyph, height,
// width), the glyphs, then per glyph UTF-8 characters up to 0xFF, 0xFE starting sequences.
bool parsePsf2(const std::vector<uint8_t>& bytes, PsfFont& font, std::string& error)
{
    if (bytes.size() < 32) {
        error = "truncated PSF2 header";
        return false;
    }
    uint32_t headerSize = little32(bytes, 8);
    uint32_t flags = little32(bytes, 12);
    uint32_t count = little32(bytes, 16);
    uint32_t charSize = little32(bytes, 20);
    uint32_t height = little32(bytes, 24);
    uint32_t width = little32(bytes, 28);
    // Width 8 means one byte per row, which the later comparison of charSize with height relies
    // on.
    if (width != 8) {
        error = "glyphs are " + std::to_string(width) + " pixels wide, not 8";
        return false;
    }
    // The order matters: headerSize is compared with the file size before it is subtracted, so the
    // difference cannot wrap. With count up to 65536 and charSize up to 64 the product is at most
    // 4194304.
    if (height == 0 || height > 64 || charSize != height || count == 0 || count > 65536 ||
        headerSize < 32 || headerSize > bytes.size() ||
        bytes.size() - headerSize < static_cast<std::size_t>(count) * charSize) {
        error = "malformed PSF2 header";
        return false;
    }
    font.height = static_cast<int>(height);
    font.glyphCount = static_cast<int>(count);
    std::size_t glyphBytes = static_cast<std::size_t>(count) * charSize;
    font.bitmaps.assign(bytes.begin() + headerSize, bytes.begin() + headerSize + glyphBytes);
    if (!(flags & 0x01))
        return true;
    font.unicode.assign(font.glyphCount, {});
    std::string_view table(reinterpret_cast<const char*>(bytes.data()) + headerSize + glyphBytes,
                           bytes.size() - headerSize - glyphBytes);
    std::size_t at = 0;
    for (int glyph = 0; glyph < font.glyphCount; ++glyph) {
        bool inSequence = false;
        for (;;) {
            if (at >= table.size()) {
                error = "truncated PSF2 Unicode table";
                return false;
            }
            uint8_t byte = static_cast<uint8_t>(table[at]);
            if (byte == 0xFF) {
                ++at;
                break;
            }
            if (byte == 0xFE) {
                ++at;
                inSequence = true;
                continue;
            }
            // Stop the character at the terminators, which are never part of UTF-8.
            std::size_t end = at;
            while (end < table.size() && static_cast<uint8_t>(table[end]) < 0xFE)
                ++end;
            // Cut at the end but not at the front, so that at keeps counting from the start of the
            // table. A broken character then cannot swallow the 0xFF and run into the next glyph's
            // entry.
            std::string_view rest = table.substr(0, end);
            char32_t character = decodeUtf8(rest, at);
            if (!inSequence)
                font.unicode[glyph].push_back(character);
        }
    }
    return true;
}

bool loadTextFont(const PsfFont& font, Glyphs& glyphs, std::string& error)
{
    // Glyphs are taken by position, so no Unicode table is needed and a font of 512 gives its
    // first 256.
    if (font.height != 16 || font.glyphCount < 256) {
        error = "not an 8x16 font with 256 glyphs";
        return false;
    }
    // The glyphs stand in CP437 order.
    for (int code = 0; code < 256; ++code)
        std::memcpy(glyphs.text[code], &font.bitmaps[static_cast<std::size_t>(code) * 16], 16);
    return true;
}

bool loadGraphicsFont(const PsfFont& font, Glyphs& glyphs, std::string& error)
{
    // This font is searched by character, so it needs the table; the order of its glyphs does not
    // matter.
    if (font.height != 8 || font.unicode.empty()) {
        error = "not an 8x8 font with a Unicode table";
        return false;
    }
    for (int code = 0; code < 256; ++code) {
        char32_t character = cp437ToUnicode(static_cast<uint8_t>(code));
        glyphs.graphicsMissing[code] = false;
        if (character == 0) {
            // Code 0 shows nothing.
            std::memset(glyphs.graphics[code], 0, 8);
            continue;
        }
        int glyph = psfGlyphFor(font, character);
        if (glyph < 0) {
            glyphs.graphicsMissing[code] = true;
            std::memcpy(glyphs.graphics[code], boxRows, 8);
            continue;
        }
        std::memcpy(glyphs.graphics[code], &font.bitmaps[static_cast<std::size_t>(glyph) * 8], 8);
    }
    return true;
}

bool loadOne(const std::string& directory, const FontFile& file,
             bool (*take)(const PsfFont&, Glyphs&, std::string&), Glyphs& glyphs, std::string& error)
{
    std::string path = directory + "/" + file.name;
    // Tested apart from reading, so that a missing file gets a message naming the package to
    // install.
    if (access(path.c_str(), F_OK) != 0) {
        error = "font file " + path + " not found; install the Debian package " +
                file.package + " (or set BRELUX_FONT_DIR)";
        return false;
    }
    std::string why;
    std::optional<PsfFont> font = readPsfFont(path, why);
    if (!font) {
        error = "cannot read font file " + path + " (" + why + ")";
        return false;
    }
    // why completes the sentence: the file "is not an 8x16 font with 256 glyphs".
    if (!take(*font, glyphs, why)) {
        error = "font file " + path + " is " + why;
        return false;
    }
    return true;
}

void ensureLoaded()
{
    // One attempt only, or each glyph drawn without fonts would look for the files again. The
    // error text is dropped here; a caller that wants it calls loadFonts.
    if (fonts.attempted)
        return;
    std::string ignored;
    loadFonts(ignored);
}

} // namespace

bool loadFonts(std::string& error)
{
    if (fonts.loaded)
        return true;
    fonts.attempted = true;
    return loadFontsFrom(fontDirectory(), error);
}

const uint8_t* textGlyph(uint8_t code)
{
    ensureLoaded();
    // Points into the shared set, whose content a later loadFontsFrom changes. boxRows has 16
    // rows, two boxes of 8, so it serves both glyph sizes.
    return fonts.loaded ? fonts.glyphs.text[code] : boxRows;
}

const uint8_t* graphicsGlyph(uint8_t code)
{
    ensureLoaded();
    return fonts.loaded ? fonts.glyphs.graphics[code] : boxRows;
}

bool loadFontsFrom(const std::string& directory, std::string& error)
{
    // Built aside, so that a failed load leaves the fonts in use untouched.
    Glyphs glyphs{};
    if (!loadOne(directory, textFontFile, loadTextFont, glyphs, error) ||
        !loadOne(directory, graphicsFontFile, loadGraphicsFont, glyphs, error))
        return false;
    fonts.glyphs = glyphs;
    fonts.loaded = true;
    fonts.attempted = true;
    return true;
}

std::string fontDirectory()
{
    const char* dir = std::getenv("BRELUX_FONT_DIR");
    // An empty variable counts as unset.
    return dir && *dir ? dir : "/usr/share/consolefonts";
}

std::string graphicsFontPath() { return fontDirectory() + "/" + graphicsFontFile.name; }

bool graphicsGlyphMissing(uint8_t code)
{
    ensureLoaded();
    // Without fonts graphicsGlyph returns the box, so every code counts as missing.
    return !fonts.loaded || fonts.glyphs.graphicsMissing[code];
}

std::optional<PsfFont> readPsfFont(const std::string& path, std::string& error)
{
    std::vector<uint8_t> bytes;
    if (!readGzippedOrPlainFile(path, maxFontFileBytes, bytes, error))
        return std::nullopt;
    PsfFont font;
    bool ok = false;
    // Both signatures are tested with at least four bytes present, which parsePsf1 relies on when
    // it reads bytes 2 and 3.
    if (bytes.size() >= 4 && bytes[0] == 0x36 && bytes[1] == 0x04)
        ok = parsePsf1(bytes, font, error);
    else if (bytes.size() >= 4 && bytes[0] == 0x72 && bytes[1] == 0xB5 && bytes[2] == 0x4A &&
             bytes[3] == 0x86)
        ok = parsePsf2(bytes, font, error);
    else
        error = "not a PSF font";
    if (!ok)
        return std::nullopt;
    return font;
}

int psfGlyphFor(const PsfFont& font, char32_t character)
{
    // The first glyph that lists the character wins. A font without a Unicode table has an empty
    // list and gives -1.
    for (std::size_t glyph = 0; glyph < font.unicode.size(); ++glyph)
        for (char32_t c : font.unicode[glyph])
            if (c == character)
                return static_cast<int>(glyph);
    return -1;
}
