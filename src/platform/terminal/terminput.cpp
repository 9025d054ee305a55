/*
 * Decodes raw terminal bytes one event per call and reports how many bytes that event used. No
 * input is remembered between calls, so unfinished bytes have to be passed again with the new ones
 * appended. The first byte picks the path: ESC goes through the terminal's own key table and then
 * the built-in CSI and SS3 forms, while other bytes become control keys or CP437 text. Zero bytes
 * consumed asks for more input; consumed bytes with an empty event are noise to discard. The table
 * is built beforehand from the terminal description, and an empty one still leaves the built-in
 * forms working.
 */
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
    Key key;
};

// Order matters for duplicates: keyForCapability takes the first entry with a name, and
// decodeEscape keeps the earlier of two entries with identical bytes.
constexpr NamedKey capabilityKeys[] = {
    {"kf1", Key::F1},
    {"kf2", Key::F2},
    {"kf3", Key::F3},
    {"kf4", Key::F4},
    {"kf5", Key::F5},
    {"kf6", Key::F6},
    {"kf7", Key::F7},
    {"kf8", Key::F8},
    {"kf9", Key::F9},
    {"kf10", Key::F10},
    {"kf11", Key::F11},
    {"kf12", Key::F12},
    {"kcuu1", Key::Up},
    {"kcud1", Key::Down},
    {"kcub1", Key::Left},
    {"kcuf1", Key::Right},
    {"khome", Key::Home},
    {"kend", Key::End},
    {"kfnd", Key::Home},  // VT220 Find, where Home sits
    {"kslt", Key::End},   // VT220 Select, where End sits
    {"kpp", Key::PgUp},
    {"knp", Key::PgDn},
    {"kich1", Key::Ins},
    {"kdch1", Key::Del},
    {"kLFT5", Key::CtrlLeft},
    {"kRIT5", Key::CtrlRight},
    {"kHOM5", Key::CtrlHome},
    {"kEND5", Key::CtrlEnd},
    {"kPRV5", Key::CtrlPgUp},
    {"kNXT5", Key::CtrlPgDn},
    {"kUP5", Key::CtrlUp},
    {"kDN5", Key::CtrlDown},
    {"kcbt", Key::ShiftTab},
    {"kbs", Key::Backspace},
    {"kent", Key::Enter},
};

TerminalEvent key(uint8_t code)
{
    TerminalEvent e;
    e.type = TerminalEvent::Key;
    e.code = code;
    return e;
}

TerminalEvent key(Key controlKey) { return key(keyByte(controlKey)); }

TerminalEvent extended(Key k)
{
    TerminalEvent e;
    e.type = TerminalEvent::ExtendedKey;
    e.code = keyByte(k);
    return e;
}

// A key of a block of consecutive codes (Shift+F1 ... Shift+F10 and the like).
constexpr Key offset(Key base, Key from, Key to) { return static_cast<Key>(keyByte(base) - keyByte(from) + keyByte(to)); }

// The default event has type None, so step(n) silently drops n bytes and step(0) asks for more.
DecodeStep step(std::size_t consumed, TerminalEvent event = {})
{
    DecodeStep s;
    s.consumed = consumed;
    s.event = event;
    return s;
}

// Modifier bits of xterm's parameter (value - 1).
constexpr int shiftBit = 1, altBit = 2, ctrlBit = 4;

// The key of a cursor-block or function key with modifiers held.
Key withModifiers(Key base, int modifiers)
{
    // Ctrl wins over Alt, and Alt over Shift. The arithmetic in offset relies on each block of Key
    // values staying consecutive: F3 with Ctrl is CtrlF1 + 2, which must be CtrlF3.
    bool ctrl = modifiers & ctrlBit;
    bool shift = modifiers & shiftBit;
    bool alt = modifiers & altBit;
    if (base >= Key::F1 && base <= Key::F10) {
        if (ctrl) return offset(base, Key::F1, Key::CtrlF1);
        if (alt) return offset(base, Key::F1, Key::AltF1);
        if (shift) return offset(base, Key::F1, Key::ShiftF1);
        return base;
    }
    if (base == Key::F11 || base == Key::F12) {
        if (ctrl) return offset(base, Key::F11, Key::CtrlF11);
        if (alt) return offset(base, Key::F11, Key::AltF11);
        if (shift) return offset(base, Key::F11, Key::ShiftF11);
        return base;
    }
    // Shift or Alt alone falls back to the plain key, so the press is not lost.
    if (!ctrl)
        return base;
    switch (base) {
    case Key::Left: return Key::CtrlLeft;
    case Key::Right: return Key::CtrlRight;
    case Key::Home: return Key::CtrlHome;
    case Key::End: return Key::CtrlEnd;
    case Key::PgUp: return Key::CtrlPgUp;
    case Key::PgDn: return Key::CtrlPgDn;
    case Key::Up: return Key::CtrlUp;
    case Key::Down: return Key::CtrlDown;
    case Key::Ins: return Key::CtrlIns;
    case Key::Del: return Key::CtrlDel;
    default: return base;
    }
}

// The key of "ESC [ n ~" (and rxvt's "^", "$", "@" endings); None for unknown numbers.
Key tildeKey(int n)
{
    // The numbers skip 16 and 22, hence three offsets: 15 gives F5, 17 gives F6, 21 gives F10 and
    // 23 gives F11.
    switch (n) {
    case 1: case 7: return Key::Home;
    case 2: return Key::Ins;
    case 3: return Key::Del;
    case 4: case 8: return Key::End;
    case 5: return Key::PgUp;
    case 6: return Key::PgDn;
    case 11: case 12: case 13: case 14: case 15: return functionKey(n - 10);
    case 17: case 18: case 19: case 20: case 21: return functionKey(n - 11);
    case 23: case 24: return functionKey(n - 12);
    default: return Key::None;
    }
}

// The key of a final letter used by CSI and SS3 for the cursor block and F1-F4; None if none.
Key letterKey(char final)
{
    switch (final) {
    case 'A': return Key::Up;
    case 'B': return Key::Down;
    case 'C': return Key::Right;
    case 'D': return Key::Left;
    case 'H': return Key::Home;
    case 'F': return Key::End;
    case 'P': return Key::F1;
    case 'Q': return Key::F2;
    case 'R': return Key::F3;
    case 'S': return Key::F4;
    default: return Key::None;
    }
}

TerminalEvent mouseEvent(int code, int column, int row, bool released)
{
    TerminalEvent e;
    // A reported coordinate of 0 arrives here as -1 and is clamped. The upper side is not limited
    // here.
    e.column = std::max(column, 0);
    e.row = std::max(row, 0);
    if (code & 64)  // wheel: nothing the program knows
        return {};
    // Motion is tested before the buttons: code 35 is a move, although its low two bits are 3,
    // which would otherwise mean a release.
    if (code & 32) {
        e.type = TerminalEvent::MouseMove;
        return e;
    }
    // Only the low two bits choose the button, so code 16 is still a left press. Value 3 is a
    // release that does not say which button, hence the 0; a release flagged by `released` keeps
    // its button.
    static constexpr uint8_t buttons[4] = {MouseButton::Left, MouseButton::Middle, MouseButton::Right, 0};
    e.button = buttons[code & 3];
    e.type = (released || (code & 3) == 3) ? TerminalEvent::MouseRelease : TerminalEvent::MousePress;
    return e;
}

std::vector<int> parameters(std::string_view text)
{
    // One zero to start with, so that values.back() and the caller's p[0] exist even for empty
    // text. An omitted number reads as 0: ";5" gives {0, 5}. Other characters, such as the '<' of
    // a mouse report, are skipped.
    std::vector<int> values(1, 0);
    for (char c : text) {
        if (c == ';' || c == ':') {
            values.push_back(0);
        } else if (c >= '0' && c <= '9') {
            // A value can reach 999999 at most; further digits are ignored, so a long run of them
            // cannot overflow the int.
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
    // Only the Esc is consumed here; the '[' stays in the input and is decoded as text by the next
    // call.
    if (pos >= bytes.size())
        return final ? step(1, key(Key::Esc)) : step(0);
    if (bytes[pos] == 'M') {  // X10 mouse report: three bytes follow
        if (bytes.size() < 6)
            return final ? step(bytes.size()) : step(0);
        // Taken before the parameter scan, which would stop at 'M' and leave the three data bytes
        // to be read as typed text. Data bytes 32, 33, 33 are a left press in cell 0, 0.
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
            return step(4, extended(functionKey(c - 'A' + 1)));
        return step(4);
    }
    bool sgrMouse = bytes[pos] == '<';
    std::size_t paramStart = pos;
    while (pos < bytes.size() && static_cast<uint8_t>(bytes[pos]) >= 0x20 &&
           static_cast<uint8_t>(bytes[pos]) <= 0x3F)
        ++pos;
    if (pos >= bytes.size()) {
        // Applies even when more input may come; otherwise a sequence that never ends would block
        // decoding.
        if (pos >= longestSequence)
            return step(pos);
        return final ? step(bytes.size()) : step(0);
    }
    char last = bytes[pos];
    std::size_t length = pos + 1;
    // The offending byte is not consumed: in "ESC [ 1 ESC [ A" three bytes are dropped and the Up
    // key after them is still decoded.
    if (static_cast<uint8_t>(last) < 0x40 || static_cast<uint8_t>(last) > 0x7E)
        return step(pos);  // broken sequence: drop what came so far
    std::string_view paramText = bytes.substr(paramStart, pos - paramStart);
    std::vector<int> p = parameters(paramText);
    if (sgrMouse) {
        if ((last != 'M' && last != 'm') || p.size() < 3)
            return step(length);
        // Coordinates are sent 1-based: "ESC [ < 0 ; 5 ; 3 M" is a left press at column 4, row 2.
        return step(length, mouseEvent(p[0], p[1] - 1, p[2] - 1, last == 'm'));
    }
    if (!paramText.empty() && (paramText[0] < '0' || paramText[0] > ';'))
        return step(length);  // private replies (e.g. "ESC [ ? ..."): not keys
    // "ESC [ 1 ; 5 C" gives p = {1, 5}, so modifiers is 4, the Ctrl bit, and Right becomes
    // CtrlRight. A missing or zero parameter means no modifiers.
    int modifiers = p.size() > 1 && p[1] > 0 ? p[1] - 1 : 0;
    switch (last) {
    case '~': case '^': case '$': case '@': {
        Key base = tildeKey(p[0]);
        if (base == Key::None)
            return step(length);
        // Here the final character carries the modifier: "ESC [ 5 ^" is CtrlPgUp.
        if (last == '^' || last == '@')
            modifiers |= ctrlBit;
        return step(length, extended(withModifiers(base, modifiers)));
    }
    case 'Z':
        return step(length, extended(Key::ShiftTab));
    case 'a': case 'b': case 'c': case 'd':  // rxvt: shifted cursor keys
        return step(length, extended(letterKey(static_cast<char>(last - 'a' + 'A'))));
    case 'M':
        if (p.size() >= 3)  // urxvt mouse report: decimal, code offset by 32
            return step(length, mouseEvent(p[0] - 32, p[1] - 1, p[2] - 1, false));
        return step(length);
    default: break;
    }
    if (Key base = letterKey(last); base != Key::None)
        return step(length, extended(withModifiers(base, modifiers)));
    return step(length);
}

// "ESC O x": application cursor keys, F1-F4 and the keypad in application mode.
DecodeStep decodeSs3(std::string_view bytes, bool final)
{
    if (bytes.size() < 3)
        return final ? step(1, key(Key::Esc)) : step(0);
    std::size_t pos = 2;
    int modifiers = 0;
    if (bytes[pos] >= '1' && bytes[pos] <= '9') {  // old xterm: ESC O 5 D
        if (bytes.size() < 4)
            return final ? step(bytes.size()) : step(0);
        // '5' - '1' is 4, the same Ctrl bit as in CSI parameters, so the example gives CtrlLeft.
        modifiers = bytes[pos] - '1';
        ++pos;
    }
    char c = bytes[pos];
    std::size_t length = pos + 1;
    if (Key base = letterKey(c); base != Key::None)
        return step(length, extended(withModifiers(base, modifiers)));
    switch (c) {
    case 'a': return step(length, extended(Key::CtrlUp));  // rxvt's Ctrl+cursor keys
    case 'b': return step(length, extended(Key::CtrlDown));
    case 'c': return step(length, extended(Key::CtrlRight));
    case 'd': return step(length, extended(Key::CtrlLeft));
    case 'M': return step(length, key(Key::Enter));
    case 'X': return step(length, key('='));
    default: break;
    }
    if (c >= 'j' && c <= 'y') {  // keypad: * + , - . / 0-9
        // The string must follow the letters from 'j' on: 'p' is index 6, '0', and 'y' is index
        // 15, '9'.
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
    // Waiting outranks a complete match, because a longer table entry may still arrive; once
    // `final` is set, the best match so far is taken.
    if (longerPossible && !final)
        return step(0);
    if (best)
        return step(best->bytes.size(), best->event);
    if (bytes.size() == 1)
        return final ? step(1, key(Key::Esc)) : step(0);
    if (bytes[1] == '[')
        return decodeCsi(bytes, final);
    if (bytes[1] == 'O')
        return decodeSs3(bytes, final);
    // "ESC x", as many terminals send for Alt+x, therefore yields Esc now and x on the next call.
    return step(1, key(Key::Esc));  // Esc, then whatever follows on its own
}

// Length of the UTF-8 character starting with `lead`; 0 when it cannot start one.
std::size_t utf8Length(uint8_t lead)
{
    // C0 and C1 could only start overlong forms, and F5 upward would exceed U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

TerminalEvent textKey(char32_t character)
{
    // A code below 0x20 would be taken for a control key, so characters mapped there are dropped
    // too.
    if (std::optional<uint8_t> code = unicodeToCp437(character); code && *code >= 0x20)
        return key(*code);
    return {};  // no CP437 form: dropped
}

} // namespace

std::optional<TerminalEvent> keyForCapability(std::string_view name)
{
    for (const NamedKey& k : capabilityKeys)
        if (k.name == name)
            return isControlKey(k.key) ? key(k.key) : extended(k.key);
    return std::nullopt;
}

const std::vector<std::string_view>& keyCapabilityNames()
{
    // Built once, on the first call. The views point at string literals, so they stay valid.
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
        // Skips missing capabilities as well as single bytes. Longer sequences that do not begin
        // with ESC are stored but never match, since only decodeEscape consults the table.
        if (bytes.size() < 2)
            continue;
        KeySequence entry;
        entry.bytes = std::move(bytes);
        // The optional holds a value because the name comes from the same array that
        // keyForCapability searches.
        entry.event = *keyForCapability(k.name);
        table.push_back(std::move(entry));
    }
    return table;
}

// With a table from buildKeyTable, non-empty input and `final` set, at least one byte is consumed,
// so a loop that removes the consumed bytes comes to an end.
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
    case 0x0A: case 0x0D: return step(1, key(Key::Enter));
    case 0x08: case 0x7F: return step(1, key(Key::Backspace));
    default: break;
    }
    // Tab and the remaining Ctrl+letter codes pass through unchanged; Ctrl+H and Ctrl+J were
    // already taken above as Backspace and Enter.
    if (first < 0x80)
        return step(1, key(first));
    if (!utf8)
        return step(1, textKey(first));  // ISO 8859-1: the byte is the code point
    std::size_t length = utf8Length(first);
    if (length == 0)
        return step(1);
    // Checks the bytes present before asking for more, so a broken character is noticed early.
    // Byte i is kept: for E2 41 only E2 is dropped and 'A' is decoded next.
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
