// Code page 437, the character set of every text the program shows or stores, and its
// mapping to Unicode (including the glyphs of the control codes 0x01-0x1F and 0x7F).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The Unicode character that CP437 byte `code` shows (0x00 maps to U+0000).
char32_t cp437ToUnicode(uint8_t code);
// The CP437 byte that shows `character`, if there is one.
std::optional<uint8_t> unicodeToCp437(char32_t character);

// UTF-8 text to CP437; characters without a CP437 form become '?'.
std::string cp437(std::string_view utf8);
// The text with its control bytes (below 0x20) as '?': for texts from files (element names)
// that the text screen or a plotter would take as commands.
std::string withoutControlBytes(std::string_view cp437Text);
// CP437 text to UTF-8 (0x00 becomes a blank).
std::string utf8(std::string_view cp437Text);
// Appends the UTF-8 encoding of one character.
void appendUtf8(std::string& out, char32_t character);
// Decodes the UTF-8 character at `pos`, advancing it; malformed bytes give U+FFFD.
char32_t decodeUtf8(std::string_view text, std::size_t& pos);
