/*
 * Converts between CP437 bytes, Unicode characters and UTF-8. Two glyph tables give the character
 * of a byte, and a map built from them on first use gives the way back. cp437 runs decodeUtf8 and
 * then unicodeToCp437 for each character, utf8 runs cp437ToUnicode and then appendUtf8. In cp437,
 * malformed or unmappable input becomes '?' instead of an error.
 */
#include "platform/cp437.h"

#include <unordered_map>

namespace {

constexpr char32_t lowGlyphs[32] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

// Indexed by code - 0x80: byte 0xE1 reads entry 0x61, which is U+00DF.
constexpr char32_t highGlyphs[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

const std::unordered_map<char32_t, uint8_t>& reverseTable()
{
    static const std::unordered_map<char32_t, uint8_t> table = [] {
        std::unordered_map<char32_t, uint8_t> t;
        // Counting down lets the lowest code win should two codes share a character. The
        // look-alikes after the loop add keys that the tables lack, so they work one way: U+03BC
        // gives 0xE6, which reads back as U+00B5.
        for (int code = 255; code >= 0; --code)
            t[cp437ToUnicode(static_cast<uint8_t>(code))] = static_cast<uint8_t>(code);
        // Look-alikes that keyboards and editors produce for the same glyphs.
        t[0x03B2] = 0xE1;  // beta for sharp s
        t[0x03BC] = 0xE6;  // mu for micro sign
        t[0x2126] = 0xEA;  // ohm sign
        t[0x03D5] = 0xED;  // phi symbol
        t[0x2205] = 0xED;  // empty set, often typed for a diameter
        t[0x2300] = 0xED;  // diameter sign
        t[0x2208] = 0xEE;  // element of
        return t;
    }();
    return table;
}

} // namespace

char32_t cp437ToUnicode(uint8_t code)
{
    if (code < 32)
        return lowGlyphs[code];
    if (code == 0x7F)
        return 0x2302;
    if (code < 0x80)
        return code;
    return highGlyphs[code - 0x80];
}

std::optional<uint8_t> unicodeToCp437(char32_t character)
{
    // ASCII skips the map. 0x7F is left out because that code shows U+2302, so U+007F finds no
    // entry and gives nullopt.
    if (character >= 0x20 && character < 0x7F)
        return static_cast<uint8_t>(character);
    auto found = reverseTable().find(character);
    if (found == reverseTable().end())
        return std::nullopt;
    return found->second;
}

char32_t decodeUtf8(std::string_view text, std::size_t& pos)
{
    auto byte = [&](std::size_t i) { return static_cast<uint8_t>(text[i]); };
    // Needs pos < text.size(), as the first byte is read without a check.
    uint8_t first = byte(pos++);
    if (first < 0x80)
        return first;
    // A continuation byte (0x80-0xBF) in first place gives -1. Here, and for a character cut off
    // by the end of the text, pos has moved by one byte only, so decoding goes on with the next
    // byte.
    int extra = first >= 0xF0 ? 3 : first >= 0xE0 ? 2 : first >= 0xC0 ? 1 : -1;
    if (extra < 0 || pos + extra > text.size())
        return 0xFFFD;
    // Keeps the payload bits of the first byte: E2 98 BA has extra 2 and mask 0x0F, so value goes
    // 0x2, 0x98, 0x263A.
    char32_t value = first & (0x3F >> extra);
    for (int i = 0; i < extra; ++i) {
        uint8_t next = byte(pos);
        // pos stays on the byte that does not fit, because it may start the next character.
        if ((next & 0xC0) != 0x80)
            return 0xFFFD;
        value = (value << 6) | (next & 0x3F);
        ++pos;
    }
    return value;
}

void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string cp437(std::string_view utf8Text)
{
    std::string out;
    out.reserve(utf8Text.size());
    std::size_t pos = 0;
    while (pos < utf8Text.size()) {
        char32_t c = decodeUtf8(utf8Text, pos);
        // Tested before the lookup, since the map holds the glyphs of these codes and not
        // U+0001-U+001F, which would become '?'.
        if (c < 0x20) {
            out.push_back(static_cast<char>(c));  // control codes pass unchanged
            continue;
        }
        out.push_back(static_cast<char>(unicodeToCp437(c).value_or('?')));
    }
    return out;
}

std::string withoutControlBytes(std::string_view cp437Text)
{
    std::string text(cp437Text);
    for (char& c : text)
        if (static_cast<uint8_t>(c) < 0x20)
            c = '?';
    return text;
}

std::string utf8(std::string_view cp437Text)
{
    std::string out;
    out.reserve(cp437Text.size() * 2);
    for (char c : cp437Text) {
        uint8_t code = static_cast<uint8_t>(c);
        // U+0000 would put a NUL into the string, and a path from hostPath would end there when
        // passed on with c_str().
        appendUtf8(out, code == 0 ? U' ' : cp437ToUnicode(code));
    }
    return out;
}
