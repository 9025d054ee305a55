// The keyboard as the program sees it: a queue of key bytes where 0 announces an extended key
// whose BIOS scan code follows. Backends push keys; the program tests and reads them.
#pragma once

#include <cstdint>

// BIOS scan codes of the extended keys the program knows.
namespace ScanCode {
constexpr uint8_t F1 = 59, F2 = 60, F3 = 61, F4 = 62, F5 = 63, F6 = 64, F7 = 65, F8 = 66, F9 = 67, F10 = 68;
constexpr uint8_t Home = 71, Up = 72, PgUp = 73, Left = 75, Right = 77, End = 79, Down = 80, PgDn = 81;
constexpr uint8_t Ins = 82, Del = 83;
constexpr uint8_t CtrlLeft = 115, CtrlRight = 116, CtrlEnd = 117, CtrlPgDn = 118, CtrlHome = 119, CtrlPgUp = 132;
} // namespace ScanCode

// Non-blocking: true when a key is waiting (the backend may deliver input already there).
bool keyPressed();
// Blocking: the next key byte; 0 means the next read gives an extended key's scan code.
uint8_t readKey();

// Backend side: an ordinary key (CP437 byte or control code 8, 9, 13, 27) or an extended key.
void pushKey(uint8_t character);
void pushExtendedKey(uint8_t scanCode);
// Empties the queue.
void resetKeyboard();
