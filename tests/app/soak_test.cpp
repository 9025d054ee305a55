// The random-input soak: long seeded sequences of keys, clicks, mouse motion, typed numbers and
// file names through the whole program, run after run. Every event must be answered within the
// watchdog's bound, the model must be intact after every command, no sanitizer may report, and
// every main-menu entry must have been run. BRELUX_SOAK_EVENTS sets the events per case
// (`make soak` raises it), BRELUX_SOAK_SEED shifts the seeds. A fault is reported with its
// seed and the shortest key script found.
#include "support/soak.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>

namespace {

// Events per case in the ordinary test run; the five cases make 1.5 * 10^5.
constexpr std::size_t defaultEventsPerCase = 30000;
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

// BRELUX_SOAK_SEED shifts every case's seed, so that a long soak can walk other sequences.
uint64_t seedShift()
{
    if (const char* text = std::getenv("BRELUX_SOAK_SEED")) {
        char* end = nullptr;
        unsigned long long value = std::strtoull(text, &end, 10);
        if (end != text && *end == '\0')
            return static_cast<uint64_t>(value) * 1000;
    }
    return 0;
}

// The longest the program may take to answer one event. Light kept between two mirrors is
// traced to the passage limit when no key stops it (a script's next key only arrives when the
// program waits): with 20 rays that takes about 3 s here, 16 s in the sanitizer build.
int watchdogSeconds()
{
#if defined(__SANITIZE_ADDRESS__)
    return 60;
#else
    return 20;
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

// The case's name in test listings (instead of the bytes of the record).
void PrintTo(const SoakCase& soak, std::ostream* out) { *out << soak.name; }

class Soak : public testing::TestWithParam<SoakCase> {};

TEST_P(Soak, EveryEventAnsweredAndTheModelIntact)
{
    const SoakCase& soak = GetParam();
    SoakSettings settings;
    settings.mouse = soak.mouse;
    settings.elementLimit = soak.elementLimit;
    settings.watchdogSeconds = watchdogSeconds();

    const std::size_t target = eventsPerCase();
    const uint64_t seed = soak.seed + seedShift();
    const auto start = std::chrono::steady_clock::now();
    std::size_t delivered = 0;
    std::array<int, 20> commands{}, helps{};
    std::array<int, soakMenuKeys.size()> menuKeys{};
    int runs = 0;
    std::size_t mostElements = 0;
    long long slowestMs = 0;
    std::string slowestWhere;
    for (int run = 0; delivered < target; ++run, ++runs) {
        SoakActions actions = soakActions(seed, run, std::min(eventsPerRun, target - delivered + 50));
        std::string label = "seed " + std::to_string(seed) + ", run " + std::to_string(run);
        SoakOutcome outcome = runSoakScript(soakScript(actions), settings, label);
        delivered += outcome.delivered;
        mostElements = std::max(mostElements, outcome.mostElements);
        if (outcome.slowestMs > slowestMs) {
            slowestMs = outcome.slowestMs;
            slowestWhere = label + ", event " + std::to_string(outcome.slowestAfter);
        }
        for (int entry = 1; entry <= 19; ++entry) {
            commands[entry] += outcome.commands[entry];
            helps[entry] += outcome.helps[entry];
        }
        for (std::size_t i = 0; i < menuKeys.size(); ++i)
            menuKeys[i] += outcome.menuKeys[i];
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
    for (std::size_t i = 0; i < menuKeys.size(); ++i)
        perEntry += " " + std::string(keyName(soakMenuKeys[i])) + ":" + std::to_string(menuKeys[i]);
    std::printf("soak %s: %zu events in %d runs, %.1f s, up to %zu elements, slowest answer %lld ms (%s); "
                "runs/F1 pages per entry:%s\n",
                soak.name, delivered, runs, seconds, mostElements, slowestMs, slowestWhere.c_str(), perEntry.c_str());
    for (int entry = 1; entry <= 19; ++entry)
        EXPECT_GT(commands[entry], 0) << "main-menu entry " << entry << " was never run";
    for (std::size_t i = 0; i < menuKeys.size(); ++i)
        EXPECT_GT(menuKeys[i], 0) << "the main menu's key " << keyName(soakMenuKeys[i]) << " was never pressed";
}

INSTANTIATE_TEST_SUITE_P(Seeds, Soak, testing::ValuesIn(soakCases),
                         [](const testing::TestParamInfo<SoakCase>& info) { return std::string(info.param.name); });

} // namespace
