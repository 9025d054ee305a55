// The bare light path walk with its matrix products (the system matrix), on benches of 10,
// 1,000 and 100,000 thin lenses with a plane mirror at the right end: the light runs right
// through all lenses, turns at the mirror and runs back through them, so a bench of n elements
// gives 2n - 1 element passages per walk. Reported as time per element passage: the walk over
// the bench's path copy, and the walk just after a change of the bench (the mirror moved by one
// unit and back, in turns), which copies the path data first (the first system matrix after an
// edit). Each is also given against the same matrix products in a bare loop over the passages'
// matrices ("ratio_to_bare_loop").
#include "bench/lightpath.h"
#include "bench/model.h"
#include "bench/placement.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

// Lenses of focal length 10 every 10 units: a stable periodic system (the trace of one cell
// is 1), so the product stays of the order of 10 and never drifts into huge or tiny numbers.
const Element* buildBench(int elements)
{
    releaseAllElements();
    for (int i = 0; i < elements; ++i) {
        Element* e = newElementRecord();
        e->position = 10.0 * (i + 1);
        e->halfAperture = 25.0;
        if (i + 1 < elements) {
            e->kind = ThinLens;
            e->matrixForward = RayMatrix{1.0, 0.0, -0.1, 1.0};
            e->matrixBackward = e->matrixForward;
        } else {
            e->kind = PlaneMirror;
            e->directionFactor = -1;
        }
        linkElement(e);
    }
    return elementNumber(elements);
}

int64_t walkWithProducts()
{
    RayMatrix product = identityMatrix;
    int64_t count = 0;
    walkLightPath([&](const PathPassage& p) {
        multiplyPassage(p.matrix, p.distance, product);
        ++count;
        return true;
    });
    benchmark::DoNotOptimize(product);
    return count;
}

// The baseline a reader compares the walk with: the same matrix products in a bare loop over a
// plain array of the passages' matrices and distances (no path logic at all), in seconds per
// passage.
double bareLoopSecondsPerPassage(int64_t passages)
{
    std::vector<RayMatrix> matrices;
    std::vector<double> distances;
    walkLightPath([&](const PathPassage& p) {
        matrices.push_back(p.matrix);
        distances.push_back(p.distance);
        return true;
    });
    const int repeat = static_cast<int>(std::max<int64_t>(1, 2000000 / std::max<int64_t>(passages, 1)));
    auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < repeat; ++r) {
        RayMatrix product = identityMatrix;
        for (std::size_t i = 0; i < matrices.size(); ++i)
            multiplyPassage(matrices[i], distances[i], product);
        benchmark::DoNotOptimize(product);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return seconds / (static_cast<double>(repeat) * static_cast<double>(matrices.size()));
}

// Passages counted as walked (every walk of these benches runs the whole path: 2n - 1).
void report(benchmark::State& state, int64_t passages, double seconds)
{
    const double perWalk = static_cast<double>(passages) / static_cast<double>(state.iterations());
    state.counters["passages"] = perWalk;
    const double perPassage = seconds / static_cast<double>(passages);
    state.counters["ns_per_passage"] = 1e9 * perPassage;
    state.counters["ratio_to_bare_loop"] = perPassage / bareLoopSecondsPerPassage(static_cast<int64_t>(perWalk));
}

void walkWithProducts(benchmark::State& state)
{
    buildBench(static_cast<int>(state.range(0)));
    resetModel();
    int64_t passages = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        passages += walkWithProducts();
    report(state, passages, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    releaseAllElements();
}

void walkAfterAChange(benchmark::State& state)
{
    const Element* mirror = buildBench(static_cast<int>(state.range(0)));
    resetModel();
    const double place = mirror->position;
    int64_t passages = 0;
    bool away = false;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        away = !away;
        moveElementTo(mirror, away ? place + 1.0 : place);
        passages += walkWithProducts();
    }
    report(state, passages, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    releaseAllElements();
}

} // namespace

BENCHMARK(walkWithProducts)->Arg(10)->Arg(1000)->Arg(100000);
BENCHMARK(walkAfterAChange)->Arg(10)->Arg(1000)->Arg(100000);
