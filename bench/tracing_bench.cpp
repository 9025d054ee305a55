// One full "Zeichnen" picture (the scene and 20 rays traced and drawn) and one live-move step
// of the drawing screen (two tracing passes without the scene and the move between them), on
// benches of 10, 1,000 and 100,000 thin lenses with a plane mirror at the right end: every ray
// runs through all lenses, turns at the mirror and runs back, 2n - 1 element passages. Most
// pieces lie beyond the right margin and are clipped. Reported as time per element passage.
#include "app/placing.h"
#include "bench/model.h"
#include "bench/placement.h"
#include "graphics/device.h"
#include "graphics/drawing.h"
#include "graphics/raytrace.h"
#include "platform/backend.h"
#include "platform/graph.h"
#include "platform/headless/headless.h"
#include "ui/screen.h"

#include <benchmark/benchmark.h>

namespace {

Element* buildBench(int elements)
{
    releaseAllElements();
    Element* last = nullptr;
    for (int i = 0; i < elements; ++i) {
        Element* e = newElementRecord();
        e->position = 10.0 * (i + 1);
        e->halfAperture = 100.0;  // the rays (heights up to 5) stay inside
        e->name = "L";
        if (i + 1 < elements) {
            e->kind = ThinLens;
            e->matrixForward = RayMatrix{1.0, 0.0, -0.1, 1.0};  // f = 10 every 10 units: stable
            e->matrixBackward = e->matrixForward;
        } else {
            e->kind = PlaneMirror;
            e->directionFactor = -1;
        }
        linkElement(e);
        last = e;
    }
    return last;
}

void prepareScene()
{
    useBackend(headlessBackend());  // nothing is shown; the drawing only polls for keys
    resetModel();
    setWorldWindow(-5, 645, 0, 355);
    mapWorldRectangle(-5, 645, 355, -5, -5, 645, 355, -5);
    setVectorCount(20);
    for (int i = 0; i < 20; ++i)
        setInitialVector(i, RayVector{(i - 10) * 0.5, 0.0});
    openGraphics();
}

void fullPicture(benchmark::State& state)
{
    const int elements = static_cast<int>(state.range(0));
    prepareScene();
    buildBench(elements);
    for (auto _ : state)
        traceRays(RayDrawing::WithScene, 7);
    state.counters["ns_per_passage"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * 20 * (2 * elements - 1),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    closeGraphics();
    releaseAllElements();
}

void liveMoveStep(benchmark::State& state)
{
    const int elements = static_cast<int>(state.range(0));
    prepareScene();
    Element* mirror = buildBench(elements);
    traceRays(RayDrawing::WithScene, 7);
    setWriteMode(WriteMode::Xor);
    double position = mirror->position;
    for (auto _ : state) {
        traceRays(RayDrawing::RaysOnly, 7);
        position += 1.0;  // one cursor step to the right: the mirror follows
        moveElement(mirror, position);
        traceRays(RayDrawing::RaysOnly, 7);
    }
    setWriteMode(WriteMode::Copy);
    state.counters["ns_per_passage"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * 2 * 20 * (2 * elements - 1),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    closeGraphics();
    releaseAllElements();
}

// Per passage in nanoseconds: the counters are rates inverted, so scale seconds to ns.
BENCHMARK(fullPicture)->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(liveMoveStep)->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
