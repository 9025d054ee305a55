// Decoding of what a terminal sends: escape sequences of keys, UTF-8 or single-byte text,
// control codes and xterm mouse reports, turned into the program's key codes. Pure functions
// without terminal I/O, so that the decoder can be tested with byte strings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TerminalEvent {
    enum Type : uint8_t { None, Key, ExtendedKey, MousePress, MouseRelease, MouseMove };
    Type type = None;
    uint8_t code = 0;     // Key: CP437 byte or control code; ExtendedKey: keyByte of its Key
    uint8_t button = 0;   // MousePress/MouseRelease: MouseButton bit; 0 releases every button
    int column = 0;       // mouse events: the cell, 0-based
    int row = 0;
};

// One key the terminal description knows: the bytes it sends and what they stand for.
struct KeySequence {
    std::string bytes;
    TerminalEvent event;
};

// What the key of a terminfo capability name stands for ("kf1" F1, "kLFT5" Ctrl+Left, "kbs"
// Backspace); nothing for names the program has no use for.
std::optional<TerminalEvent> keyForCapability(std::string_view name);
// The capability names keyForCapability knows, for looking them up in the terminal description.
const std::vector<std::string_view>& keyCapabilityNames();
// The key table of a terminal: every known capability whose sequence `lookup` gives (an empty
// string when the terminal lacks it). Sequences of one byte are left to the byte decoder.
std::vector<KeySequence> buildKeyTable(std::string (*lookup)(const char* name));

struct DecodeStep {
    std::size_t consumed = 0;  // bytes taken; 0 when more bytes are needed (or none were given)
    TerminalEvent event;       // None when the bytes meant nothing to the program
};

// Decodes the first event in `bytes`. The terminal's own table is tried first, then the common
// xterm, VT220, rxvt and Linux console sequences. When the bytes could be the start of a longer
// sequence and `final` is false, nothing is consumed; with `final` (no more bytes came within
// the escape delay) a lone Esc is an Esc key. `utf8` selects UTF-8 text, else ISO 8859-1.
DecodeStep decodeTerminalInput(std::string_view bytes, const std::vector<KeySequence>& table,
                               bool utf8, bool final);
