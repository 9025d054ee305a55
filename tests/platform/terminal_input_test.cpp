#include "platform/terminal/terminput.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The key strings of a few capabilities as xterm's terminal description gives them.
std::string xtermLookup(const char* name)
{
    static const std::pair<const char*, const char*> entries[] = {
        {"kf1", "\x1bOP"},       {"kf5", "\x1b[15~"},     {"kf10", "\x1b[21~"},
        {"kcuu1", "\x1bOA"},     {"kcub1", "\x1bOD"},     {"khome", "\x1bOH"},
        {"kend", "\x1bOF"},      {"kich1", "\x1b[2~"},    {"kdch1", "\x1b[3~"},
        {"kLFT5", "\x1b[1;5D"},  {"kRIT5", "\x1b[1;5C"},  {"kPRV5", "\x1b[5;5~"},
        {"kbs", "\x7f"},         {"kmous", "\x1b[<"},
    };
    for (const auto& [capability, bytes] : entries)
        if (std::strcmp(capability, name) == 0)
            return bytes;
    return {};
}

// A table with the one entry the generic decoder would read differently: this terminal's
// F1 is the Linux console's "ESC [ [ A" form, and an invented "ESC [ 9 9 z" means Ctrl+End.
std::string oddLookup(const char* name)
{
    if (std::strcmp(name, "kEND5") == 0)
        return "\x1b[99z";
    return {};
}

struct Expected {
    TerminalEvent::Type type;
    int code;
};

constexpr Expected none{TerminalEvent::None, 0};
constexpr Expected key(int code) { return {TerminalEvent::Key, code}; }
constexpr Expected ext(int code) { return {TerminalEvent::ExtendedKey, code}; }

struct SequenceCase {
    const char* what;
    std::string bytes;
    Expected expected;
    std::size_t consumed;
};

// Every byte string is complete; the decoder must take exactly `consumed` bytes.
const SequenceCase sequenceCases[] = {
    // From the terminal's description (application cursor mode).
    {"F1 (kf1)", "\x1bOP", ext(59), 3},
    {"F5 (kf5)", "\x1b[15~", ext(63), 5},
    {"F10 (kf10)", "\x1b[21~", ext(68), 5},
    {"Up (kcuu1)", "\x1bOA", ext(72), 3},
    {"Left (kcub1)", "\x1bOD", ext(75), 3},
    {"Home (khome)", "\x1bOH", ext(71), 3},
    {"End (kend)", "\x1bOF", ext(79), 3},
    {"Ins (kich1)", "\x1b[2~", ext(82), 4},
    {"Del (kdch1)", "\x1b[3~", ext(83), 4},
    {"Ctrl+Left (kLFT5)", "\x1b[1;5D", ext(115), 6},
    {"Ctrl+Right (kRIT5)", "\x1b[1;5C", ext(116), 6},
    {"Ctrl+PgUp (kPRV5)", "\x1b[5;5~", ext(132), 6},
    // Common forms the description above does not list.
    {"Down, normal cursor mode", "\x1b[B", ext(80), 3},
    {"Right, normal cursor mode", "\x1b[C", ext(77), 3},
    {"Home, VT220", "\x1b[1~", ext(71), 4},
    {"End, VT220", "\x1b[4~", ext(79), 4},
    {"Home, rxvt", "\x1b[7~", ext(71), 4},
    {"PgUp", "\x1b[5~", ext(73), 4},
    {"PgDn", "\x1b[6~", ext(81), 4},
    {"F2, SS3", "\x1bOQ", ext(60), 3},
    {"F4, SS3", "\x1bOS", ext(62), 3},
    {"F6", "\x1b[17~", ext(64), 5},
    {"F9", "\x1b[20~", ext(67), 5},
    {"F1, Linux console", "\x1b[[A", ext(59), 4},
    {"F5, Linux console", "\x1b[[E", ext(63), 4},
    {"Ctrl+Home, xterm", "\x1b[1;5H", ext(119), 6},
    {"Ctrl+End, xterm", "\x1b[1;5F", ext(117), 6},
    {"Ctrl+PgDn, xterm", "\x1b[6;5~", ext(118), 6},
    {"Ctrl+Left, rxvt", "\x1bOd", ext(115), 3},
    {"Ctrl+Right, rxvt", "\x1bOc", ext(116), 3},
    {"Ctrl+PgUp, rxvt", "\x1b[5^", ext(132), 4},
    {"Ctrl+Home, rxvt", "\x1b[7^", ext(119), 4},
    {"Shift+Left counts as Left", "\x1b[1;2D", ext(75), 6},
    {"Shift+F1 (BIOS 84)", "\x1b[1;2P", ext(84), 6},
    {"Ctrl+F1 (BIOS 94)", "\x1b[1;5P", ext(94), 6},
    {"Shift+Tab", "\x1b[Z", ext(15), 3},
    {"keypad 8, application mode", "\x1bOx", key('8'), 3},
    {"keypad 2, application mode", "\x1bOr", key('2'), 3},
    {"keypad Enter, application mode", "\x1bOM", key(13), 3},
    {"unknown CSI is dropped whole", "\x1b[42q", none, 5},
    {"terminal reply is dropped whole", "\x1b[?1;2c", none, 7},
    // Single bytes.
    {"Enter", "\r", key(13), 1},
    {"Ctrl+J as Enter", "\n", key(13), 1},
    {"Backspace (DEL)", "\x7f", key(8), 1},
    {"Backspace (BS)", "\b", key(8), 1},
    {"Tab", "\t", key(9), 1},
    {"letter", "a", key('a'), 1},
    {"blank", " ", key(' '), 1},
    {"Ctrl+Space gives nothing", std::string(1, '\0'), none, 1},
    // Alt+x: Esc, then the letter on its own.
    {"Alt+x", "\x1bx", key(27), 1},
    // UTF-8 text to CP437.
    {"u umlaut", "\xc3\xbc", key(0x81), 2},
    {"capital A umlaut", "\xc3\x84", key(0x8E), 2},
    {"sharp s", "\xc3\x9f", key(0xE1), 2},
    {"micro sign", "\xc2\xb5", key(0xE6), 2},
    {"degree sign", "\xc2\xb0", key(0xF8), 2},
    {"euro sign has no CP437 form", "\xe2\x82\xac", none, 3},
    {"stray continuation byte", "\x80", none, 1},
};

TEST(TerminalInput, SequencesDecodeToTheProgramsKeyCodes)
{
    std::vector<KeySequence> table = buildKeyTable(xtermLookup);
    for (const SequenceCase& c : sequenceCases) {
        DecodeStep s = decodeTerminalInput(c.bytes, table, true, false);
        EXPECT_EQ(s.event.type, c.expected.type) << c.what;
        EXPECT_EQ(s.event.code, c.expected.code) << c.what;
        EXPECT_EQ(s.consumed, c.consumed) << c.what;
    }
}

TEST(TerminalInput, CapabilityNamesGiveTheBiosScanCodes)
{
    const std::pair<const char*, int> names[] = {
        {"kf1", 59},  {"kf2", 60},   {"kf3", 61},    {"kf4", 62},    {"kf5", 63},   {"kf6", 64},
        {"kf7", 65},  {"kf8", 66},   {"kf9", 67},    {"kf10", 68},   {"kcuu1", 72}, {"kcud1", 80},
        {"kcub1", 75}, {"kcuf1", 77}, {"khome", 71},  {"kend", 79},   {"kpp", 73},   {"knp", 81},
        {"kich1", 82}, {"kdch1", 83}, {"kLFT5", 115}, {"kRIT5", 116}, {"kHOM5", 119}, {"kEND5", 117},
        {"kPRV5", 132}, {"kNXT5", 118},
    };
    for (const auto& [name, code] : names) {
        std::optional<TerminalEvent> e = keyForCapability(name);
        ASSERT_TRUE(e) << name;
        EXPECT_EQ(e->type, TerminalEvent::ExtendedKey) << name;
        EXPECT_EQ(e->code, code) << name;
    }
    EXPECT_EQ(keyForCapability("kbs")->type, TerminalEvent::Key);
    EXPECT_EQ(keyForCapability("kbs")->code, 8);
    EXPECT_FALSE(keyForCapability("kmous"));
    EXPECT_FALSE(keyForCapability("KEY_LEFT"));
}

TEST(TerminalInput, TheTerminalsOwnSequencesComeFirst)
{
    std::vector<KeySequence> table = buildKeyTable(oddLookup);
    ASSERT_EQ(table.size(), 1u);
    DecodeStep s = decodeTerminalInput("\x1b[99z", table, true, false);
    EXPECT_EQ(s.event.type, TerminalEvent::ExtendedKey);
    EXPECT_EQ(s.event.code, 117);
    EXPECT_EQ(s.consumed, 5u);
    // Without the table the same bytes are an unknown sequence.
    EXPECT_EQ(decodeTerminalInput("\x1b[99z", {}, true, false).event.type, TerminalEvent::None);
}

TEST(TerminalInput, OneByteCapabilitiesStayWithTheByteDecoder)
{
    // kbs is DEL (one byte): no table entry, the byte decoder gives Backspace anyway.
    for (const KeySequence& k : buildKeyTable(xtermLookup))
        EXPECT_GE(k.bytes.size(), 2u);
}

TEST(TerminalInput, EscIsToldApartFromTheStartOfASequence)
{
    std::vector<KeySequence> table = buildKeyTable(xtermLookup);
    // Within the escape delay a lone Esc, "ESC [", "ESC O" or half a sequence wait for more.
    for (const char* start : {"\x1b", "\x1b[", "\x1bO", "\x1b[1;5", "\x1b[2", "\x1b[<0;12"})
        EXPECT_EQ(decodeTerminalInput(start, table, true, false).consumed, 0u) << start + 1;
    // Once the delay is over, a lone Esc is the Esc key.
    DecodeStep alone = decodeTerminalInput("\x1b", table, true, true);
    EXPECT_EQ(alone.consumed, 1u);
    EXPECT_EQ(alone.event.type, TerminalEvent::Key);
    EXPECT_EQ(alone.event.code, 27);
    // Esc followed at once by Esc: the first one is a key by itself.
    DecodeStep twice = decodeTerminalInput("\x1b\x1b", table, true, false);
    EXPECT_EQ(twice.consumed, 1u);
    EXPECT_EQ(twice.event.code, 27);
    // A cut-off sequence after the delay is dropped, not typed as text.
    DecodeStep cut = decodeTerminalInput("\x1b[1;5", table, true, true);
    EXPECT_EQ(cut.consumed, 5u);
    EXPECT_EQ(cut.event.type, TerminalEvent::None);
}

TEST(TerminalInput, UnfinishedUtf8WaitsForItsLastByte)
{
    EXPECT_EQ(decodeTerminalInput("\xc3", {}, true, false).consumed, 0u);
    EXPECT_EQ(decodeTerminalInput("\xe2\x94", {}, true, false).consumed, 0u);
    // Box character U+2554 is CP437 0xC9.
    DecodeStep box = decodeTerminalInput("\xe2\x95\x94", {}, true, false);
    EXPECT_EQ(box.consumed, 3u);
    EXPECT_EQ(box.event.code, 0xC9);
    // A lead byte followed by a plain letter: the lead byte is dropped, the letter stays.
    EXPECT_EQ(decodeTerminalInput("\xc3x", {}, true, false).consumed, 1u);
}

TEST(TerminalInput, SingleByteLocaleReadsIso8859_1)
{
    DecodeStep s = decodeTerminalInput("\xfc", {}, false, false);  // u umlaut in ISO 8859-1
    EXPECT_EQ(s.consumed, 1u);
    EXPECT_EQ(s.event.type, TerminalEvent::Key);
    EXPECT_EQ(s.event.code, 0x81);
}

struct MouseCase {
    const char* what;
    std::string bytes;
    TerminalEvent::Type type;
    uint8_t button;
    int column;
    int row;
};

const MouseCase mouseCases[] = {
    {"SGR left press", "\x1b[<0;10;5M", TerminalEvent::MousePress, 1, 9, 4},
    {"SGR left release", "\x1b[<0;10;5m", TerminalEvent::MouseRelease, 1, 9, 4},
    {"SGR right press", "\x1b[<2;1;1M", TerminalEvent::MousePress, 2, 0, 0},
    {"SGR middle press", "\x1b[<1;3;4M", TerminalEvent::MousePress, 4, 2, 3},
    {"SGR motion, no button", "\x1b[<35;100;30M", TerminalEvent::MouseMove, 0, 99, 29},
    {"SGR drag with left", "\x1b[<32;7;8M", TerminalEvent::MouseMove, 0, 6, 7},
    {"SGR ctrl+left press", "\x1b[<16;2;2M", TerminalEvent::MousePress, 1, 1, 1},
    {"SGR wheel is ignored", "\x1b[<64;5;5M", TerminalEvent::None, 0, 0, 0},
    {"X10 left press", std::string("\x1b[M") + char(32) + char(33 + 9) + char(33 + 4),
     TerminalEvent::MousePress, 1, 9, 4},
    {"X10 release", std::string("\x1b[M") + char(32 + 3) + char(33) + char(33),
     TerminalEvent::MouseRelease, 0, 0, 0},
    {"X10 motion", std::string("\x1b[M") + char(32 + 35) + char(33 + 20) + char(33 + 2),
     TerminalEvent::MouseMove, 0, 20, 2},
    {"urxvt right press", "\x1b[34;12;3M", TerminalEvent::MousePress, 2, 11, 2},
};

TEST(TerminalInput, MouseReportsGiveCellsAndButtons)
{
    for (const MouseCase& c : mouseCases) {
        DecodeStep s = decodeTerminalInput(c.bytes, {}, true, false);
        EXPECT_EQ(s.consumed, c.bytes.size()) << c.what;
        EXPECT_EQ(s.event.type, c.type) << c.what;
        if (c.type == TerminalEvent::None)
            continue;
        EXPECT_EQ(s.event.button, c.button) << c.what;
        EXPECT_EQ(s.event.column, c.column) << c.what;
        EXPECT_EQ(s.event.row, c.row) << c.what;
    }
    // An X10 report cut short waits for its three bytes.
    EXPECT_EQ(decodeTerminalInput("\x1b[M !", {}, true, false).consumed, 0u);
}

TEST(TerminalInput, BytesInARowDecodeOneEventAtATime)
{
    std::vector<KeySequence> table = buildKeyTable(xtermLookup);
    std::string bytes = "a\x1bOP\xc3\xa4\x1b[1;5D\r";
    std::vector<int> codes;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        DecodeStep s = decodeTerminalInput(std::string_view(bytes).substr(pos), table, true, false);
        ASSERT_GT(s.consumed, 0u);
        pos += s.consumed;
        codes.push_back(s.event.type == TerminalEvent::ExtendedKey ? 1000 + s.event.code : s.event.code);
    }
    EXPECT_EQ(codes, (std::vector<int>{'a', 1059, 0x84, 1115, 13}));
}

} // namespace
