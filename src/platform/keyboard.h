// The keyboard as the program sees it: a queue of key bytes where 0 announces an extended key
// whose BIOS scan code follows, and the one list of key codes that every part of the program
// names keys by. Backends push keys; the program tests and reads them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The key codes the program reads. The control keys keep their control code (the key source
// reports them as special keys with that code); every other special key is the PC keyboard's
// scan code of the extended key, as the BIOS puts it after the 0 byte.
enum class Key : uint8_t {
    None = 0,
    Backspace = 8, Tab = 9, Enter = 13, Esc = 27,
    ShiftTab = 15,
    F1 = 59, F2 = 60, F3 = 61, F4 = 62, F5 = 63, F6 = 64, F7 = 65, F8 = 66, F9 = 67, F10 = 68,
    Home = 71, Up = 72, PgUp = 73, Left = 75, Right = 77, End = 79, Down = 80, PgDn = 81,
    Ins = 82, Del = 83,
    ShiftF1 = 84,  // ShiftF1 + n - 1 for Shift+Fn, n 1-10
    CtrlF1 = 94,   // likewise for Ctrl
    AltF1 = 104,   // likewise for Alt
    CtrlLeft = 115, CtrlRight = 116, CtrlEnd = 117, CtrlPgDn = 118, CtrlHome = 119,
    CtrlPgUp = 132,
    F11 = 133, F12 = 134, ShiftF11 = 135, ShiftF12 = 136, CtrlF11 = 137, CtrlF12 = 138,
    AltF11 = 139, AltF12 = 140,
    CtrlUp = 141, CtrlDown = 145, CtrlIns = 146, CtrlDel = 147,
};

// The byte that carries the key in the queue (after 0 for an extended key).
constexpr uint8_t keyByte(Key key) { return static_cast<uint8_t>(key); }
// Function key n (1-12); None outside that range.
constexpr Key functionKey(int n)
{
    if (n >= 1 && n <= 10)
        return static_cast<Key>(keyByte(Key::F1) + n - 1);
    if (n == 11 || n == 12)
        return static_cast<Key>(keyByte(Key::F11) + n - 11);
    return Key::None;
}
// True for the control keys (Backspace, Tab, Enter, Esc), which travel as ordinary bytes.
constexpr bool isControlKey(Key key)
{
    return key == Key::Backspace || key == Key::Tab || key == Key::Enter || key == Key::Esc;
}

// The key of a name as key scripts write it ("Enter", "F11", "C-Left"); nothing if unknown.
std::optional<Key> keyNamed(std::string_view name);
// The name of a key as keyNamed reads it; empty for keys without a name.
std::string_view keyName(Key key);

// Non-blocking: true when a key is waiting (the backend may deliver input already there).
bool keyPressed();
// Blocking: the next key byte; 0 means the next read gives an extended key's scan code.
uint8_t readKey();

// Backend side: an ordinary key (CP437 byte or control code 8, 9, 13, 27) or an extended key.
void pushKey(uint8_t character);
void pushKey(Key controlKey);
void pushExtendedKey(Key key);
// Empties the queue.
void resetKeyboard();
