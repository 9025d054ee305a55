// The help viewer: pages from CP437 text files in info/, shown page by page with colour codes.
// A page is looked for as info/<topic><number>.txt below the current directory, then in the
// directory named by BRELUX_INFO_DIR when that is set (empty: nowhere else), otherwise in the
// source tree's info/ (runs from the build tree) and in the installed help directory.
#pragma once

#include <cstdint>
#include <span>

// Topic 0 "info", 1 "menu", 2 "neuelm"; shows info/<topic><number>.txt on the whole screen,
// or a notice when there is no such page (or no memory for it).
void showHelp(int topic, int16_t number);
// Shows `text` as showHelp shows a page file, from memory (tests and fuzzing); an empty text
// only clears the screen.
void showHelpText(std::span<const uint8_t> text);
