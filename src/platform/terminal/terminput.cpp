#include "platform/terminal/terminput.h"

#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/mousedriver.h"

#include <algorithm>
#include <array>

namespace {

// A control sequence longer than this is garbage (or a paste of noise) and is dropped.
constexpr std::size_t longestSequence = 48;

struct NamedKey {
    std::string_view name;
    TerminalEvent::Type type;
    uint8_t code;
};

constexpr NamedKey capabilityKeys[] = {
    {"kf1", TerminalEvent::ExtendedKey, ScanCode::F1},
    {"kf2", TerminalEvent::ExtendedKey, ScanCode::F2},
    {"kf3", TerminalEvent::ExtendedKey, ScanCode::F3},
    {"kf4", TerminalEvent::ExtendedKey, ScanCode::F4},
    {"kf5", TerminalEvent::ExtendedKey, ScanCode::F5},
    {"kf6", TerminalEvent::ExtendedKey, ScanCode::F6},
    {"kf7", TerminalEvent::ExtendedKey, ScanCode::F7},
    {"kf8", TerminalEvent::ExtendedKey, ScanCode::F8},
    {"kf9", TerminalEvent::ExtendedKey, ScanCode::F9},
    {"kf10", TerminalEvent::ExtendedKey, ScanCode::F10},
    {"kf11", TerminalEvent::ExtendedKey, 133},
    {"kf12", TerminalEvent::ExtendedKey, 134},
    {"kcuu1", TerminalEvent::ExtendedKey, ScanCode::Up},
    {"kcud1", TerminalEvent::ExtendedKey, ScanCode::Down},
    {"kcub1", TerminalEvent::ExtendedKey, ScanCode::Left},
    {"kcuf1", TerminalEvent::ExtendedKey, ScanCode::Right},
    {"khome", TerminalEvent::ExtendedKey, ScanCode::Home},
    {"kend", TerminalEvent::ExtendedKey, ScanCode::End},
    {"kfnd", TerminalEvent::ExtendedKey, ScanCode::Home},  // VT220 Find, where Home sits
    {"kslt", TerminalEvent::ExtendedKey, ScanCode::End},   // VT220 Select, where End sits
    {"kpp", TerminalEvent::ExtendedKey, ScanCode::PgUp},
    {"knp", TerminalEvent::ExtendedKey, ScanCode::PgDn},
    {"kich1", TerminalEvent::ExtendedKey, ScanCode::Ins},
    {"kdch1", TerminalEvent::ExtendedKey, ScanCode::Del},
    {"kLFT5", TerminalEvent::ExtendedKey, ScanCode::CtrlLeft},
    {"kRIT5", TerminalEvent::ExtendedKey, ScanCode::CtrlRight},
    {"kHOM5", TerminalEvent::ExtendedKey, ScanCode::CtrlHome},
    {"kEND5", TerminalEvent::ExtendedKey, ScanCode::CtrlEnd},
    {"kPRV5", TerminalEvent::ExtendedKey, ScanCode::CtrlPgUp},
    {"kNXT5", TerminalEvent::ExtendedKey, ScanCode::CtrlPgDn},
    {"kUP5", TerminalEvent::ExtendedKey, 141},
    {"kDN5", TerminalEvent::ExtendedKey, 145},
    {"kcbt", TerminalEvent::ExtendedKey, 15},  // Shift+Tab
    {"kbs", TerminalEvent::Key, 8},
    {"kent", TerminalEvent::Key, 13},
};

TerminalEvent key(uint8_t code)
{
    TerminalEvent e;
    e.type = TerminalEvent::Key;
    e.code = code;
    return e;
}

TerminalEvent extended(uint8_t scanCode)
{
    TerminalEvent e;
    e.type = TerminalEvent::ExtendedKey;
    e.code = scanCode;
    return e;
}

DecodeStep step(std::size_t consumed, TerminalEvent event = {})
{
    DecodeStep s;
    s.consumed = consumed;
    s.event = event;
    return s;
}

// Modifier bits of xterm's parameter (value - 1).
constexpr int shiftBit = 1, altBit = 2, ctrlBit = 4;

// The BIOS scan code of a cursor-block or function key with modifiers held; 0 for none.
uint8_t withModifiers(uint8_t base, int modifiers)
{
    bool ctrl = modifiers & ctrlBit;
    bool shift = modifiers & shiftBit;
    bool alt = modifiers & altBit;
    if (base >= ScanCode::F1 && base <= ScanCode::F10) {
        if (ctrl) return static_cast<uint8_t>(base + 35);   // 94-103
        if (alt) return static_cast<uint8_t>(base + 45);    // 104-113
        if (shift) return static_cast<uint8_t>(base + 25);  // 84-93
        return base;
    }
    if (base == 133 || base == 134) {
        if (ctrl) return static_cast<uint8_t>(base + 4);
        if (alt) return static_cast<uint8_t>(base + 6);
        if (shift) return static_cast<uint8_t>(base + 2);
        return base;
    }
    if (!ctrl)
        return base;
    switch (base) {
    case ScanCode::Left: return ScanCode::CtrlLeft;
    case ScanCode::Right: return ScanCode::CtrlRight;
    case ScanCode::Home: return ScanCode::CtrlHome;
    case ScanCode::End: return ScanCode::CtrlEnd;
    case ScanCode::PgUp: return ScanCode::CtrlPgUp;
    case ScanCode::PgDn: return ScanCode::CtrlPgDn;
    case ScanCode::Up: return 141;
    case ScanCode::Down: return 145;
    case ScanCode::Ins: return 146;
    case ScanCode::Del: return 147;
    default: return base;
    }
}

// The key of "ESC [ n ~" (and rxvt's "^", "$", "@" endings); 0 for unknown numbers.
uint8_t tildeKey(int n)
{
    switch (n) {
    case 1: case 7: return ScanCode::Home;
    case 2: return ScanCode::Ins;
    case 3: return ScanCode::Del;
    case 4: case 8: return ScanCode::End;
    case 5: return ScanCode::PgUp;
    case 6: return ScanCode::PgDn;
    case 11: case 12: case 13: case 14: case 15: return static_cast<uint8_t>(ScanCode::F1 + n - 11);
    case 17: case 18: case 19: case 20: case 21: return static_cast<uint8_t>(ScanCode::F6 + n - 17);
    case 23: return 133;
    case 24: return 134;
    default: return 0;
    }
}

// The key of a final letter used by CSI and SS3 for the cursor block and F1-F4; 0 if none.
uint8_t letterKey(char final)
{
    switch (final) {
    case 'A': return ScanCode::Up;
    case 'B': return ScanCode::Down;
    case 'C': return ScanCode::Right;
    case 'D': return ScanCode::Left;
    case 'H': return ScanCode::Home;
    case 'F': return ScanCode::End;
    case 'P': return ScanCode::F1;
    case 'Q': return ScanCode::F2;
    case 'R': return ScanCode::F3;
    case 'S': return ScanCode::F4;
    default: return 0;
    }
}

TerminalEvent mouseEvent(int code, int column, int row, bool released)
{
    TerminalEvent e;
    e.column = std::max(column, 0);
    e.row = std::max(row, 0);
    if (code & 64)  // wheel: nothing the program knows
        return {};
    if (code & 32) {
        e.type = TerminalEvent::MouseMove;
        return e;
    }
    static constexpr uint8_t buttons[4] = {MouseButton::Left, MouseButton::Middle, MouseButton::Right, 0};
    e.button = buttons[code & 3];
    e.type = (released || (code & 3) == 3) ? TerminalEvent::MouseRelease : TerminalEvent::MousePress;
    return e;
}

std::vector<int> parameters(std::string_view text)
{
    std::vector<int> values(1, 0);
    for (char c : text) {
        if (c == ';' || c == ':') {
            values.push_back(0);
        } else if (c >= '0' && c <= '9') {
            if (values.back() < 100000)
                values.back() = values.back() * 10 + (c - '0');
        }
    }
    return values;
}

// "ESC [ ..." from the third byte on; the whole sequence is in `bytes`.
DecodeStep decodeCsi(std::string_view bytes, bool final)
{
    std::size_t pos = 2;
    if (pos >= bytes.size())
        return final ? step(1, key(27)) : step(0);
    if (bytes[pos] == 'M') {  // X10 mouse report: three bytes follow
        if (bytes.size() < 6)
            return final ? step(bytes.size()) : step(0);
        int code = static_cast<uint8_t>(bytes[3]) - 32;
        int column = static_cast<uint8_t>(bytes[4]) - 33;
        int row = static_cast<uint8_t>(bytes[5]) - 33;
        return step(6, mouseEvent(code, column, row, false));
    }
    if (bytes[pos] == '[') {  // Linux console F1-F5: ESC [ [ A-E
        if (bytes.size() < 4)
            return final ? step(bytes.size()) : step(0);
        char c = bytes[3];
        if (c >= 'A' && c <= 'E')
            return step(4, extended(static_cast<uint8_t>(ScanCode::F1 + (c - 'A'))));
        return step(4);
    }
    bool sgrMouse = bytes[pos] == '<';
    std::size_t paramStart = pos;
    while (pos < bytes.size() && static_cast<uint8_t>(bytes[pos]) >= 0x20 &&
           static_cast<uint8_t>(bytes[pos]) <= 0x3F)
        ++pos;
    if (pos >= bytes.size()) {
        if (pos >= longestSequence)
            return step(pos);
        return final ? step(bytes.size()) : step(0);
    }
    char last = bytes[pos];
    std::size_t length = pos + 1;
    if (static_cast<uint8_t>(last) < 0x40 || static_cast<uint8_t>(last) > 0x7E)
        return step(pos);  // broken sequence: drop what came so far
    std::string_view paramText = bytes.substr(paramStart, pos - paramStart);
    std::vector<int> p = parameters(paramText);
    if (sgrMouse) {
        if ((last != 'M' && last != 'm') || p.size() < 3)
            return step(length);
        return step(length, mouseEvent(p[0], p[1] - 1, p[2] - 1, last == 'm'));
    }
    if (!paramText.empty() && (paramText[0] < '0' || paramText[0] > ';'))
        return step(length);  // private replies (e.g. "ESC [ ? ..."): not keys
    int modifiers = p.size() > 1 && p[1] > 0 ? p[1] - 1 : 0;
    switch (last) {
    case '~': case '^': case '$': case '@': {
        uint8_t base = tildeKey(p[0]);
        if (base == 0)
            return step(length);
        if (last == '^' || last == '@')
            modifiers |= ctrlBit;
        return step(length, extended(withModifiers(base, modifiers)));
    }
    case 'Z':
        return step(length, extended(15));
    case 'a': case 'b': case 'c': case 'd':  // rxvt: shifted cursor keys
        return step(length, extended(letterKey(static_cast<char>(last - 'a' + 'A'))));
    case 'M':
        if (p.size() >= 3)  // urxvt mouse report: decimal, code offset by 32
            return step(length, mouseEvent(p[0] - 32, p[1] - 1, p[2] - 1, false));
        return step(length);
    default: break;
    }
    if (uint8_t base = letterKey(last))
        return step(length, extended(withModifiers(base, modifiers)));
    return step(length);
}

// "ESC O x": application cursor keys, F1-F4 and the keypad in application mode.
DecodeStep decodeSs3(std::string_view bytes, bool final)
{
    if (bytes.size() < 3)
        return final ? step(1, key(27)) : step(0);
    std::size_t pos = 2;
    int modifiers = 0;
    if (bytes[pos] >= '1' && bytes[pos] <= '9') {  // old xterm: ESC O 5 D
        if (bytes.size() < 4)
            return final ? step(bytes.size()) : step(0);
        modifiers = bytes[pos] - '1';
        ++pos;
    }
    char c = bytes[pos];
    std::size_t length = pos + 1;
    if (uint8_t base = letterKey(c))
        return step(length, extended(withModifiers(base, modifiers)));
    switch (c) {
    case 'a': return step(length, extended(141));                 // rxvt Ctrl+Up
    case 'b': return step(length, extended(145));                 // rxvt Ctrl+Down
    case 'c': return step(length, extended(ScanCode::CtrlRight));
    case 'd': return step(length, extended(ScanCode::CtrlLeft));
    case 'M': return step(length, key(13));
    case 'X': return step(length, key('='));
    default: break;
    }
    if (c >= 'j' && c <= 'y') {  // keypad: * + , - . / 0-9
        static constexpr char keypad[] = "*+,-./0123456789";
        return step(length, key(static_cast<uint8_t>(keypad[c - 'j'])));
    }
    return step(length);
}

DecodeStep decodeEscape(std::string_view bytes, const std::vector<KeySequence>& table, bool final)
{
    // The terminal's own description first: the longest sequence that matches.
    const KeySequence* best = nullptr;
    bool longerPossible = false;
    for (const KeySequence& k : table) {
        if (k.bytes.size() <= bytes.size()) {
            if (bytes.substr(0, k.bytes.size()) == k.bytes && (!best || k.bytes.size() > best->bytes.size()))
                best = &k;
        } else if (std::string_view(k.bytes).substr(0, bytes.size()) == bytes) {
            longerPossible = true;
        }
    }
    if (longerPossible && !final)
        return step(0);
    if (best)
        return step(best->bytes.size(), best->event);
    if (bytes.size() == 1)
        return final ? step(1, key(27)) : step(0);
    if (bytes[1] == '[')
        return decodeCsi(bytes, final);
    if (bytes[1] == 'O')
        return decodeSs3(bytes, final);
    return step(1, key(27));  // Esc, then whatever follows on its own
}

// Length of the UTF-8 character starting with `lead`; 0 when it cannot start one.
std::size_t utf8Length(uint8_t lead)
{
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

TerminalEvent textKey(char32_t character)
{
    if (std::optional<uint8_t> code = unicodeToCp437(character); code && *code >= 0x20)
        return key(*code);
    return {};  // no CP437 form: dropped
}

} // namespace

std::optional<TerminalEvent> keyForCapability(std::string_view name)
{
    for (const NamedKey& k : capabilityKeys)
        if (k.name == name) {
            TerminalEvent e;
            e.type = k.type;
            e.code = k.code;
            return e;
        }
    return std::nullopt;
}

const std::vector<std::string_view>& keyCapabilityNames()
{
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> v;
        for (const NamedKey& k : capabilityKeys)
            v.push_back(k.name);
        return v;
    }();
    return names;
}

std::vector<KeySequence> buildKeyTable(std::string (*lookup)(const char* name))
{
    std::vector<KeySequence> table;
    for (const NamedKey& k : capabilityKeys) {
        std::string name(k.name);
        std::string bytes = lookup(name.c_str());
        if (bytes.size() < 2)
            continue;
        KeySequence entry;
        entry.bytes = std::move(bytes);
        entry.event = *keyForCapability(k.name);
        table.push_back(std::move(entry));
    }
    return table;
}

DecodeStep decodeTerminalInput(std::string_view bytes, const std::vector<KeySequence>& table,
                               bool utf8, bool final)
{
    if (bytes.empty())
        return step(0);
    uint8_t first = static_cast<uint8_t>(bytes[0]);
    if (first == 0x1B)
        return decodeEscape(bytes, table, final);
    switch (first) {
    case 0x00: return step(1);  // Ctrl+Space: nothing (0 would announce an extended key)
    case 0x0A: case 0x0D: return step(1, key(13));
    case 0x08: case 0x7F: return step(1, key(8));
    default: break;
    }
    if (first < 0x80)
        return step(1, key(first));
    if (!utf8)
        return step(1, textKey(first));  // ISO 8859-1: the byte is the code point
    std::size_t length = utf8Length(first);
    if (length == 0)
        return step(1);
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= bytes.size())
            return final ? step(bytes.size()) : step(0);
        if ((static_cast<uint8_t>(bytes[i]) & 0xC0) != 0x80)
            return step(i);  // broken character: drop its start
    }
    std::size_t pos = 0;
    char32_t character = decodeUtf8(bytes.substr(0, length), pos);
    return step(length, textKey(character));
}
