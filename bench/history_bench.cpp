// The undo history on benches of 1,000, 100,000 and 1,000,000 thin elements. BM_MoveElement is
// the baseline: one move of an element in the middle of the bench (by 1 and back, one move an
// iteration). BM_MoveRecorded is the same move with its undo step recorded, BM_UndoRedoMove one
// undo and one redo of such a step; both report ratio_to_move, their time over that of the same
// moves without a record, taken in the same run, which stays near 1 and 2 when a step costs what
// the move costs, whatever the bench's size. BM_HistoryBytes fills the history (its newest
// maxHistorySteps moves) on a 10^6-element bench and reports the heap bytes per step
// (step_bytes), the memory the bench holds (bench_bytes, resident: the record pool's blocks, the
// index, the texts), which a step that copied the bench would cost, and step_to_bench_copy, the
// one over the other.
#include "bench/catalogue.h"
#include "bench/history.h"
#include "bench/model.h"
#include "bench/placement.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <unistd.h>

#include <chrono>
#include <fstream>

namespace {

using Clock = std::chrono::steady_clock;

// The allocator's blocks in use, in the arena and mapped on their own: what the history's steps
// take (small blocks, each counted as it is).
std::size_t heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// The process's resident memory, once the allocator has given back the free memory it keeps:
// what a bench holds. The record pool's large blocks are mapped with room for their alignment
// that is never touched, which the allocator's count above would add (about half a block each).
std::size_t residentBytes()
{
    malloc_trim(0);
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Thin lenses at 10, 20, ...: the middle one may move by less than 10 without touching.
void buildBench(std::size_t n)
{
    resetHistory();
    releaseAllElements();
    for (std::size_t i = 0; i < n; ++i) {
        Element* e = newElementRecord();
        setKindFields(*e, ThinLens);
        e->matrixForward = e->matrixBackward = RayMatrix{1.0, 0.0, -0.01, 1.0};
        e->halfAperture = 25.0;
        e->position = 10.0 * static_cast<double>(i + 1);
        linkElement(e);
    }
}

// The middle element of a bench of n, moved by 1 and back, its step recorded or not.
struct Mover {
    explicit Mover(std::size_t n) : element(elementNumber(static_cast<int>(n / 2))), home(element->position) {}
    void move(bool recorded)
    {
        const double from = element->position;
        moveElementTo(element, moves++ % 2 ? home : home + 1.0);
        if (recorded)
            recordMoved(element, from, "Element verschoben");
    }
    const Element* element;
    double home;
    long moves = 0;
};

// Seconds per move over 2000 moves.
double moveSeconds(Mover& mover, bool recorded)
{
    constexpr int moves = 2000;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < moves; ++i)
        mover.move(recorded);
    return std::chrono::duration<double>(Clock::now() - start).count() / moves;
}

double secondsPerIteration(const benchmark::State& state, Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count() / static_cast<double>(state.iterations());
}

void BM_MoveElement(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    buildBench(n);
    Mover mover(n);
    for (auto _ : state)
        mover.move(false);
    releaseAllElements();
}

void BM_MoveRecorded(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    buildBench(n);
    Mover mover(n);
    const double baseline = moveSeconds(mover, false);
    const Clock::time_point start = Clock::now();
    for (auto _ : state)
        mover.move(true);
    state.counters["ratio_to_move"] = secondsPerIteration(state, start) / baseline;
    resetHistory();
    releaseAllElements();
}

void BM_UndoRedoMove(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    buildBench(n);
    Mover mover(n);
    const double baseline = moveSeconds(mover, false);
    moveSeconds(mover, true);  // a history of moves
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        undoStep();
        redoStep();
    }
    state.counters["ratio_to_move"] = secondsPerIteration(state, start) / baseline;
    resetHistory();
    releaseAllElements();
}

void BM_HistoryBytes(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    double stepBytes = 0.0, benchBytes = 0.0;
    for (auto _ : state) {
        resetHistory();
        releaseAllElements();
        const std::size_t empty = residentBytes();
        buildBench(n);
        benchBytes = static_cast<double>(residentBytes() - empty);
        const std::size_t built = heapInUse();
        Mover mover(n);
        moveSeconds(mover, true);  // 2000 moves: the history keeps its newest maxHistorySteps
        stepBytes = static_cast<double>(heapInUse() - built) / static_cast<double>(undoableSteps());
        resetHistory();
        releaseAllElements();
    }
    state.counters["step_bytes"] = stepBytes;
    state.counters["bench_bytes"] = benchBytes;
    state.counters["step_to_bench_copy"] = stepBytes / benchBytes;
}

} // namespace

BENCHMARK(BM_MoveElement)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_MoveRecorded)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_UndoRedoMove)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_HistoryBytes)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
