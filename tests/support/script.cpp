/*
 * Prepares a headless run from a key script and runs one routine on it, turning the ProgramExit
 * exception into an exit code.
 */
#include "support/script.h"

#include "app/reset.h"
#include "platform/backend.h"
#include "platform/mousedriver.h"
#include "ui/keysource.h"

#include <gtest/gtest.h>

void startScript(std::string_view keys, const HeadlessOptions& options,
                 const std::function<void()>& setup)
{
    ScriptParse parsed = parseKeyScript(keys);
    EXPECT_EQ(parsed.error, "") << "bad key script " << keys;
    useBackend(headlessBackend());
    resetProgramState();
    resetMouseDriver();
    // The setup comes after the resets, which would otherwise undo the bench or scene it builds.
    if (setup)
        setup();
    startHeadless(options, parsed.events);
    initKeySource();
}

std::optional<int> runToEnd(const std::function<void()>& routine)
{
    try {
        routine();
    } catch (const ProgramExit& exit) {
        return exit.exitCode;
    }
    return std::nullopt;
}

bool runScripted(const std::function<void()>& routine)
{
    const std::optional<int> exitCode = runToEnd(routine);
    if (exitCode) {
        // Another exit code fails the test here, but the caller still gets false.
        EXPECT_EQ(*exitCode, 3);
    }
    return !exitCode;
}
