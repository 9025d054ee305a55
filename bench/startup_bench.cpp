// Start-up of the program against starting /bin/true: each iteration starts and waits for both,
// one after the other, so that the ratio compares them under the same load. The time is that of
// the program; true_ms is /bin/true's, ratio the program's over it. A headless run that ends at
// once (its key script is empty) adds the program's own start beyond --version.
// BRELUX_BENCH_BINARY names another build of the program to measure (for before and after).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

std::string programPath()
{
    const char* other = std::getenv("BRELUX_BENCH_BINARY");
    return other && *other ? other : BRELUX_BINARY;
}

// Starts `arguments` (the first is the path) with output to /dev/null and waits for it;
// the seconds from the start to its end, or a negative number when it did not run or did not
// end with `expectedCode`.
double runSeconds(const std::vector<std::string>& arguments, int expectedCode = 0)
{
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    int failed = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed)
        return -1.0;
    int status = 0;
    waitpid(child, &status, 0);
    auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != expectedCode)
        return -1.0;
    return std::chrono::duration<double>(end - start).count();
}

void measureAgainstTrue(benchmark::State& state, const std::vector<std::string>& arguments, int expectedCode)
{
    double trueSeconds = 0.0, programSeconds = 0.0;
    for (auto _ : state) {
        double t = runSeconds({"/bin/true"});
        double p = runSeconds(arguments, expectedCode);
        if (t < 0.0 || p < 0.0) {
            state.SkipWithError("the program or /bin/true did not run as expected");
            return;
        }
        trueSeconds += t;
        programSeconds += p;
        state.SetIterationTime(p);
    }
    double n = static_cast<double>(state.iterations());
    state.counters["true_ms"] = trueSeconds / n * 1e3;
    state.counters["ratio"] = programSeconds / trueSeconds;
}

void BM_StartVersion(benchmark::State& state) { measureAgainstTrue(state, {programPath(), "--version"}, 0); }

void BM_StartHeadless(benchmark::State& state)
{
    measureAgainstTrue(state, {programPath(), "--headless", "--keys", ""}, 3);  // 3: the script ran out
}

} // namespace

BENCHMARK(BM_StartVersion)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_StartHeadless)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
