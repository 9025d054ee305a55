// The bare light path walk with its matrix products, on benches of 10, 1,000 and 100,000
// thin lenses with a plane mirror at the right end: the light runs right through all lenses,
// turns at the mirror and runs back through them, so a bench of n elements gives 2n - 1
// element passages per walk. Reported as time per element passage.
#include "bench/lightpath.h"
#include "bench/model.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Lenses of focal length 10 every 10 units: a stable periodic system (the trace of one cell
// is 1), so the product stays of the order of 10 and never drifts into huge or tiny numbers.
std::vector<Element*> buildBench(int elements)
{
    std::vector<Element*> records;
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
        if (!records.empty()) {
            records.back()->next = e;
            e->prev = records.back();
        }
        records.push_back(e);
    }
    bench().head = records.front();
    return records;
}

void releaseBench(std::vector<Element*>& records)
{
    for (Element* e : records)
        releaseElementRecord(e);
    records.clear();
    bench().head = nullptr;
}

void walkWithProducts(benchmark::State& state)
{
    const int elements = static_cast<int>(state.range(0));
    std::vector<Element*> records = buildBench(elements);
    const Element* first = firstElementInPath(bench(), 0.0, 1);
    int64_t passages = 0;
    for (auto _ : state) {
        RayMatrix product = identityMatrix;
        int64_t count = 0;
        walkLightPath(first, 0.0, 1, [&](const PathPassage& p) {
            multiplyPassage(*p.matrix, p.distance, product);
            ++count;
            return true;
        });
        RayMatrix out = product;
        benchmark::DoNotOptimize(out);
        passages += count;
    }
    state.counters["passages"] = static_cast<double>(2 * elements - 1);
    state.counters["per_passage"] =
        benchmark::Counter(static_cast<double>(passages), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    releaseBench(records);
}

} // namespace

BENCHMARK(walkWithProducts)->Arg(10)->Arg(1000)->Arg(100000);

