// The bare light path walk with its matrix products (the system matrix), on benches of 10,
// 1,000 and 100,000 thin lenses with a plane mirror at the right end: the light runs right
// through all lenses, turns at the mirror and runs back through them, so a bench of n elements
// gives 2n - 1 element passages per walk. Reported as time per element passage: the walk over
// the bench's path copy, and the walk just after a change of the bench (the mirror moved by one
// unit and back, in turns), which copies the path data first (the first system matrix after an
// edit).
#include "bench/lightpath.h"
#include "bench/model.h"
#include "bench/placement.h"

#include <benchmark/benchmark.h>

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

void report(benchmark::State& state, int64_t passages)
{
    state.counters["passages"] = static_cast<double>(2 * state.range(0) - 1);
    state.counters["per_passage"] =
        benchmark::Counter(static_cast<double>(passages), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void walkWithProducts(benchmark::State& state)
{
    buildBench(static_cast<int>(state.range(0)));
    resetModel();
    int64_t passages = 0;
    for (auto _ : state)
        passages += walkWithProducts();
    report(state, passages);
    releaseAllElements();
}

void walkAfterAChange(benchmark::State& state)
{
    const Element* mirror = buildBench(static_cast<int>(state.range(0)));
    resetModel();
    const double place = mirror->position;
    int64_t passages = 0;
    bool away = false;
    for (auto _ : state) {
        away = !away;
        moveElementTo(mirror, away ? place + 1.0 : place);
        passages += walkWithProducts();
    }
    report(state, passages);
    releaseAllElements();
}

} // namespace

BENCHMARK(walkWithProducts)->Arg(10)->Arg(1000)->Arg(100000);
BENCHMARK(walkAfterAChange)->Arg(10)->Arg(1000)->Arg(100000);
