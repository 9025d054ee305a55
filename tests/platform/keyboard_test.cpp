#include "platform/keyboard.h"
#include "support/script.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Every key name of the key script, and the bytes the program's keyboard queue then holds. The
// extended keys are 0 and the scan code of the IBM PC BIOS keyboard table (F1-F10 3Bh-44h,
// F11 85h, F12 86h, Home 47h, Up 48h, PgUp 49h, Left 4Bh, Right 4Dh, End 4Fh, Down 50h, PgDn 51h,
// Ins 52h, Del 53h, Ctrl+Left 73h, Ctrl+Right 74h, Ctrl+End 75h, Ctrl+PgDn 76h, Ctrl+Home 77h,
// Ctrl+PgUp 84h); the control keys are their ASCII control codes.
struct NameCase {
    const char* name;
    std::string bytes;
};

const NameCase nameCases[] = {
    {"Enter", "\r"},          {"Esc", "\x1b"},          {"Backspace", "\b"},
    {"Tab", "\t"},            {"F1", {"\0\x3b", 2}},    {"F2", {"\0\x3c", 2}},
    {"F3", {"\0\x3d", 2}},    {"F4", {"\0\x3e", 2}},    {"F5", {"\0\x3f", 2}},
    {"F6", {"\0\x40", 2}},    {"F7", {"\0\x41", 2}},    {"F8", {"\0\x42", 2}},
    {"F9", {"\0\x43", 2}},    {"F10", {"\0\x44", 2}},   {"F11", {"\0\x85", 2}},
    {"F12", {"\0\x86", 2}},   {"Home", {"\0\x47", 2}},  {"Up", {"\0\x48", 2}},
    {"PgUp", {"\0\x49", 2}},  {"Left", {"\0\x4b", 2}},  {"Right", {"\0\x4d", 2}},
    {"End", {"\0\x4f", 2}},   {"Down", {"\0\x50", 2}},  {"PgDn", {"\0\x51", 2}},
    {"Ins", {"\0\x52", 2}},   {"Del", {"\0\x53", 2}},   {"C-Left", {"\0\x73", 2}},
    {"C-Right", {"\0\x74", 2}}, {"C-End", {"\0\x75", 2}}, {"C-PgDn", {"\0\x76", 2}},
    {"C-Home", {"\0\x77", 2}}, {"C-PgUp", {"\0\x84", 2}}, {"lt", "<"},
};

TEST(KeyNames, EachNameGivesTheBiosBytes)
{
    for (const NameCase& c : nameCases) {
        startScript("<" + std::string(c.name) + ">");
        std::string bytes;
        EXPECT_FALSE(runScripted([&] {
            for (;;)
                bytes.push_back(static_cast<char>(readKey()));
        }));
        EXPECT_EQ(bytes, c.bytes) << c.name;
    }
}

TEST(KeyNames, FunctionKeysByNumber)
{
    // F1-F10 are scan codes 59-68 in a row; F11 and F12 came later with 133 and 134.
    EXPECT_EQ(keyByte(functionKey(1)), 59);
    EXPECT_EQ(keyByte(functionKey(10)), 68);
    EXPECT_EQ(keyByte(functionKey(11)), 133);
    EXPECT_EQ(keyByte(functionKey(12)), 134);
    EXPECT_EQ(functionKey(0), Key::None);
    EXPECT_EQ(functionKey(13), Key::None);
}

} // namespace
