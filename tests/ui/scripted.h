// Test support for the input routines: a fresh program state with a headless key script, so
// a routine can be called directly; the run ends (ProgramExit) when the script runs out.
#pragma once

#include "app/reset.h"
#include "platform/backend.h"
#include "platform/headless/headless.h"
#include "platform/mousedriver.h"
#include "ui/keysource.h"

#include <gtest/gtest.h>

#include <string_view>

// Starts the script `keys` on a freshly reset program; with `mouse` a driver is installed.
inline void startScript(std::string_view keys, bool mouse = true)
{
    resetProgramState();
    resetMouseDriver();
    ScriptParse parsed = parseKeyScript(keys);
    EXPECT_EQ(parsed.error, "") << "bad key script " << keys;
    useBackend(headlessBackend());
    HeadlessOptions options;
    options.mouse = mouse;
    startHeadless(options, parsed.events);
    initKeySource();
}

// Runs `routine`; true when it returned, false when the script ran out while it waited.
template <class Routine>
bool runScripted(Routine routine)
{
    try {
        routine();
        return true;
    } catch (const ProgramExit& exit) {
        EXPECT_EQ(exit.exitCode, 3);
        return false;
    }
}
