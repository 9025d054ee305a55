// The undo history on benches of 1,000, 100,000 and 1,000,000 thin elements. BM_MoveElement is
// the baseline: one move of an element in the middle of the bench. BM_MoveRecorded is the same
// move with its undo step recorded, BM_UndoRedoMove one undo and one redo of such a step; both
// report ratio_to_move, their time over the baseline's, which stays near 1 and 2 when a step
// costs what the move costs, whatever the bench's size. BM_HistoryBytes records 200 moves on a
// 10^6-element bench and reports the heap bytes per step (step_bytes) and the bench's own heap
// bytes (bench_bytes), which a step that copied the bench would cost.
#include "bench/catalogue.h"
#include "bench/history.h"
#include "bench/model.h"
#include "bench/placement.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>

namespace {

std::size_t heapInUse() { return mallinfo2().uordblks; }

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

// Seconds per move of the middle element, back and forth by 1 unit.
double moveSeconds(std::size_t n, bool recorded)
{
    const Element* middle = elementNumber(static_cast<int>(n / 2));
    const double home = middle->position;
    constexpr int moves = 2000;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < moves; ++i) {
        const double from = middle->position;
        moveElementTo(middle, i % 2 ? home : home + 1.0);
        if (recorded)
            recordMoved(middle, from, "Element verschoben");
    }
    auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(end - start).count() / moves;
}

void BM_MoveElement(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    buildBench(n);
    for (auto _ : state)
        state.SetIterationTime(moveSeconds(n, false));
    releaseAllElements();
}

void BM_MoveRecorded(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    buildBench(n);
    double baseline = moveSeconds(n, false), recorded = 0.0;
    for (auto _ : state) {
        recorded = moveSeconds(n, true);
        state.SetIterationTime(recorded);
    }
    state.counters["ratio_to_move"] = recorded / baseline;
    resetHistory();
    releaseAllElements();
}

void BM_UndoRedoMove(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    buildBench(n);
    const double baseline = moveSeconds(n, false);
    moveSeconds(n, true);  // a history of moves to walk
    double seconds = 0.0;
    for (auto _ : state) {
        constexpr int steps = 100;
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < steps; ++i)
            undoStep();
        for (int i = 0; i < steps; ++i)
            redoStep();
        auto end = std::chrono::steady_clock::now();
        seconds = std::chrono::duration<double>(end - start).count() / steps;
        state.SetIterationTime(seconds);
    }
    state.counters["ratio_to_move"] = seconds / baseline;
    resetHistory();
    releaseAllElements();
}

void BM_HistoryBytes(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    double stepBytes = 0.0, benchBytes = 0.0;
    for (auto _ : state) {
        const std::size_t empty = heapInUse();
        buildBench(n);
        const std::size_t built = heapInUse();
        moveSeconds(n, true);  // 2000 moves: the history keeps its newest maxHistorySteps
        const std::size_t recorded = heapInUse();
        benchBytes = static_cast<double>(built - empty);
        stepBytes = static_cast<double>(recorded - built) / static_cast<double>(undoableSteps());
        resetHistory();
        releaseAllElements();
    }
    state.counters["step_bytes"] = stepBytes;
    state.counters["bench_bytes"] = benchBytes;
}

} // namespace

BENCHMARK(BM_MoveElement)->Arg(1000)->Arg(100000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MoveRecorded)->Arg(1000)->Arg(100000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UndoRedoMove)->Arg(1000)->Arg(100000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HistoryBytes)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
