// Parsing key scripts of 10^3 to 10^6 tokens (characters, umlauts, named keys, mouse tokens in
// a fixed mix), against a bare loop over the same bytes (a byte sum the compiler must keep).
// The counter "ratio" is the parse time divided by the loop's; it stays flat when parsing is
// linear in the script's length. "per_token_ns" is the parse time per token.
#include "platform/headless/headless.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// A script of `tokens` tokens, ten to a line as a user would write them.
std::string scriptOf(std::size_t tokens)
{
    static const char* const pieces[] = {"a", "<Enter>", "ä", "<F1>", "<Mouse:12,-7>", "8",
                                         "<C-PgUp>", "<Click:L>", "ß", "<Esc>"};
    std::string script;
    for (std::size_t i = 0; i < tokens; ++i) {
        script += pieces[i % 10];
        if (i % 10 == 9)
            script += '\n';
    }
    return script;
}

uint64_t byteSum(const std::string& bytes)
{
    uint64_t sum = 0;
    for (char c : bytes)
        sum += static_cast<uint8_t>(c);
    return sum;
}

double seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

void BM_ParseKeyScript(benchmark::State& state)
{
    const std::size_t tokens = static_cast<std::size_t>(state.range(0));
    const std::string script = scriptOf(tokens);
    double loopTotal = 0, parseTotal = 0;
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        benchmark::DoNotOptimize(byteSum(script));
        Clock::time_point t1 = Clock::now();
        ScriptParse parsed = parseKeyScript(script);
        Clock::time_point t2 = Clock::now();
        benchmark::DoNotOptimize(parsed.events.data());
        if (!parsed.error.empty())
            state.SkipWithError(parsed.error.c_str());
        loopTotal += seconds(t0, t1);
        parseTotal += seconds(t1, t2);
        state.SetIterationTime(seconds(t1, t2));
    }
    state.counters["bytes"] = static_cast<double>(script.size());
    state.counters["loop_s"] = loopTotal / state.iterations();
    state.counters["ratio"] = parseTotal / loopTotal;
    state.counters["per_token_ns"] = 1e9 * parseTotal / state.iterations() / static_cast<double>(tokens);
}
BENCHMARK(BM_ParseKeyScript)->UseManualTime()->Unit(benchmark::kMillisecond)
    ->RangeMultiplier(10)->Range(1000, 1000000);

} // namespace
