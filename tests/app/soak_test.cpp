// The random-input soak: long seeded sequences of keys, clicks, mouse motion, typed numbers and
// file names through the whole program, run after run. Every event must be answered within the
// watchdog's bound, the model must be intact after every command, no sanitizer may report, and
// every main-menu entry must have been run. BRELUX_SOAK_EVENTS sets the events per case
// (`make soak` raises it). A fault is reported with its seed and the shortest key script found.
#include "support/soak.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Events per case in the ordinary test run; five cases make 10^5 and more.
constexpr std::size_t defaultEventsPerCase = 24000;
// Events per program run; a run also ends earlier when the end is confirmed.
constexpr std::size_t eventsPerRun = 2500;
// Seconds the shrinking of a failing script may take before the best one so far is shown.
constexpr double shrinkBudgetSeconds = 180;

std::size_t eventsPerCase()
{
    if (const char* text = std::getenv("BRELUX_SOAK_EVENTS")) {
        char* end = nullptr;
        unsigned long long value = std::strtoull(text, &end, 10);
        if (end != text && *end == '\0' && value > 0)
            return static_cast<std::size_t>(value);
    }
    return defaultEventsPerCase;
}

int watchdogSeconds()
{
#if defined(__SANITIZE_ADDRESS__)
    return 20;
#else
    return 10;
#endif
}

struct SoakCase {
    const char* name;
    uint64_t seed;
    bool mouse;
    std::size_t elementLimit;
};

const SoakCase soakCases[] = {
    {"Seed1", 1, true, 0},
    {"Seed2", 2, true, 0},
    {"Seed3", 3, true, 0},
    {"NoMouseSeed4", 4, false, 0},
    {"ElementLimitSeed5", 5, true, 6},
};

class Soak : public testing::TestWithParam<SoakCase> {};

TEST_P(Soak, EveryEventAnsweredAndTheModelIntact)
{
    const SoakCase& soak = GetParam();
    SoakSettings settings;
    settings.mouse = soak.mouse;
    settings.elementLimit = soak.elementLimit;
    settings.watchdogSeconds = watchdogSeconds();

    const std::size_t target = eventsPerCase();
    const auto start = std::chrono::steady_clock::now();
    std::size_t delivered = 0;
    std::array<int, 20> commands{}, helps{};
    int runs = 0;
    for (int run = 0; delivered < target; ++run, ++runs) {
        SoakActions actions = soakActions(soak.seed, run, std::min(eventsPerRun, target - delivered + 50));
        std::string label = "seed " + std::to_string(soak.seed) + ", run " + std::to_string(run);
        SoakOutcome outcome = runSoakScript(soakScript(actions), settings, label);
        delivered += outcome.delivered;
        for (int entry = 1; entry <= 19; ++entry) {
            commands[entry] += outcome.commands[entry];
            helps[entry] += outcome.helps[entry];
        }
        if (outcome.failed) {
            SoakActions shortest = shrinkSoakActions(actions, outcome, settings, shrinkBudgetSeconds);
            FAIL() << "soak fault, " << label << " (" << outcome.kind << "): " << outcome.detail << "\n"
                   << "the shortest key script found that reproduces it (" << shortest.size() << " actions, "
                   << soakEventCount(shortest) << " events):\n"
                   << soakScript(shortest);
        }
        ASSERT_GT(outcome.delivered, 0u) << label << ": the program took no event";
    }

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::string perEntry;
    for (int entry = 1; entry <= 19; ++entry)
        perEntry += " " + std::to_string(entry) + ":" + std::to_string(commands[entry]) + "/" + std::to_string(helps[entry]);
    std::printf("soak %s: %zu events in %d runs, %.1f s; runs/F1 pages per entry:%s\n", soak.name, delivered, runs,
                seconds, perEntry.c_str());
    for (int entry = 1; entry <= 19; ++entry)
        EXPECT_GT(commands[entry], 0) << "main-menu entry " << entry << " was never run";
}

INSTANTIATE_TEST_SUITE_P(Seeds, Soak, testing::ValuesIn(soakCases),
                         [](const testing::TestParamInfo<SoakCase>& info) { return std::string(info.param.name); });

} // namespace
