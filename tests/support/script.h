// Test support: one routine of the program run directly (without the title screen and the main
// menu) on a headless key script, from the program's start-up state.
#pragma once

#include "platform/headless/headless.h"

#include <functional>
#include <optional>
#include <string_view>

// Resets the program to its start-up state, runs `setup` (if any: a bench, a scene), and starts
// the key script `keys` on the headless backend with `options`; the key source looks for the
// mouse driver as it does at start-up.
void startScript(std::string_view keys, const HeadlessOptions& options = {},
                 const std::function<void()>& setup = {});
// Runs `routine`; no value when it returned, else the exit code that ended the run (3: the script
// ran out while the routine waited).
std::optional<int> runToEnd(const std::function<void()>& routine);
// Runs `routine`; true when it returned, false when the script ran out while it waited (any other
// end of the run fails the test).
bool runScripted(const std::function<void()>& routine);
