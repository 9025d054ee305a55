// Test support: drives the real program in-process through the headless backend with a key
// script, and reads the text screen afterwards.
#pragma once

#include "platform/headless/headless.h"

#include <string>
#include <string_view>

struct SessionResult {
    int exitCode = -1;
    std::string screen;  // the final text screen, 25 UTF-8 lines
};

// Runs the whole program (title screen first) on `keys`; afterwards the text and graphics
// screens show what they showed when the program ended (before the exit handler cleared them).
// A script that runs out while the program waits ends the run with exit code 3.
SessionResult runSession(std::string_view keys, HeadlessOptions options = {});

// The key script `keys` written `times` times over.
std::string repeatKeys(std::string_view keys, int times);

// Row `row` (1-25) of the current text screen in UTF-8, trailing blanks removed.
std::string screenRow(int row);
// Columns from..to of a row, in UTF-8, blanks kept.
std::string screenText(int row, int from, int to);
// The attribute byte of one cell.
int screenAttribute(int column, int row);
