// One full "Zeichnen" picture (the scene and 20 rays traced and drawn) and one live-move step
// of the drawing screen (the rays erased, the mirror moved, the rays traced and drawn again;
// the erasing draws the lines of the drawing before once more, the move's only tracing is the
// second, and it goes on from the mirror's first passage with the rays and pieces kept there
// by the drawing before: on these benches half of the passages are traced), on benches of 10 to 1,000,000 thin lenses with a plane mirror at the right end:
// every ray runs through all lenses, turns at the mirror and runs back, 2n - 1 element
// passages (counted by walking the path). With the default margins most pieces lie beyond the
// right margin; "AllVisible" puts the whole bench on the screen. Reported per element passage
// of a ray ("ns_per_passage"; a live-move step counts both of its passes over the rays), against
// the same rays traced without drawing, one by one ("ratio_to_bare_tracing") and together as the
// pictures trace them ("ratio_to_bare_together"), and against the same work with nothing
// recording the picture for its export ("ratio_to_unrecorded": what the recording costs is its
// excess over 1). "TracingTogether" is the tracer alone against the rays traced one by one.
#include "app/placing.h"
#include "bench/lightpath.h"
#include "bench/model.h"
#include "bench/placement.h"
#include "bench/tracing.h"
#include "graphics/device.h"
#include "graphics/drawing.h"
#include "graphics/picture.h"
#include "graphics/raytrace.h"
#include "platform/backend.h"
#include "platform/graph.h"
#include "platform/headless/headless.h"
#include "ui/screen.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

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

// The margins: the default 0 ... 640 (64 of the lenses on the screen), or the whole bench.
enum class Margins { Default, WholeBench };

void prepareScene(int elements, Margins margins)
{
    // Drawing looks for keys: the headless backend answers that none is waiting.
    useBackend(headlessBackend());
    startHeadless(HeadlessOptions{}, {});
    resetModel();
    if (margins == Margins::WholeBench)
        setMargins(0.0, 10.0 * (elements + 1));
    setWorldWindow(-5, 645, 0, 355);
    mapWorldRectangle(-5, 645, 355, -5, -5, 645, 355, -5);
    setVectorCount(20);
    for (int i = 0; i < 20; ++i)
        setInitialVector(i, RayVector{(i - 10) * 0.5, 0.0});
    openGraphics();
}

// The element passages of all rays of one tracing, counted by walking the light path (no ray
// meets an aperture, so each runs the whole path).
double passagesPerTracing()
{
    int64_t passages = 0;
    walkLightPath([&](const PathPassage&) {
        ++passages;
        return true;
    });
    return static_cast<double>(passages) * vectorCount();
}

// The baseline: the same rays traced through the same path without drawing anything.
double bareTracingSeconds(int repeat)
{
    const SceneSettings& s = scene();
    const LightPath& path = currentLightPath();
    const std::size_t first = firstInPath(path, s.lightSourcePosition, s.lightDirection);
    auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < repeat; ++r) {
        for (int i = 0; i < vectorCount(); ++i) {
            RayVector end = traceRay(initialVectors()[i], path, first, s.lightSourcePosition, s.lightDirection,
                                     [] { return false; }, [](const RayVector&, const RayVector&, double, double) {});
            benchmark::DoNotOptimize(end);
        }
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / repeat;
}

// The rays traced together once, as the pictures trace them (traceRayBundle), without drawing.
void traceTogether()
{
    const SceneSettings& s = scene();
    const LightPath& path = currentLightPath();
    const std::size_t first = firstInPath(path, s.lightSourcePosition, s.lightDirection);
    RayVector ends[maxVectors];
    RayExit exits[maxVectors];
    traceRayBundle(initialVectors().data(), vectorCount(), path, first, s.lightSourcePosition, s.lightDirection,
                   [] { return false; }, [](const BundlePiece&) {}, ends, exits);
    benchmark::DoNotOptimize(ends);
}

double tracingTogetherSeconds(int repeat)
{
    auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < repeat; ++r)
        traceTogether();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / repeat;
}

// Seconds per round of `work` with the picture recording off, over as many rounds as the
// benchmark ran; the recording is on again afterwards.
template <typename Work>
double unrecordedSeconds(benchmark::State& state, Work&& work)
{
    const int64_t rounds = std::max<int64_t>(1, static_cast<int64_t>(state.iterations()));
    setGraphSink(nullptr);
    auto start = std::chrono::steady_clock::now();
    for (int64_t r = 0; r < rounds; ++r)
        work();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    startPictureRecording();
    return seconds / static_cast<double>(rounds);
}

// `seconds` per round of `tracings` tracings; `unrecorded` the same round without recording.
void report(benchmark::State& state, double tracings, double seconds, double unrecorded)
{
    const double passages = passagesPerTracing();
    state.counters["passages_per_ray"] = passages / vectorCount();
    state.counters["ns_per_passage"] = 1e9 * seconds / (tracings * passages);
    state.counters["ratio_to_bare_tracing"] = seconds / (tracings * bareTracingSeconds(3));
    state.counters["ratio_to_bare_together"] = seconds / (tracings * tracingTogetherSeconds(3));
    state.counters["ratio_to_unrecorded"] = seconds / unrecorded;
}

// One whole picture: the scene (symbols, labels, axis) and the 20 rays.
void fullPicture(benchmark::State& state, Margins margins)
{
    const int elements = static_cast<int>(state.range(0));
    prepareScene(elements, margins);
    buildBench(elements);
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        traceRays(RayDrawing::WithScene, 7);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double unrecorded = unrecordedSeconds(state, [] { traceRays(RayDrawing::WithScene, 7); });
    report(state, 1.0, seconds / static_cast<double>(state.iterations()), unrecorded);
    closeGraphics();
    releaseAllElements();
}

// One live-move step as the drawing screen makes it: the rays erased (exclusive-or), the mirror
// moved one cursor step, the rays drawn again.
void liveMoveStep(benchmark::State& state, Margins margins)
{
    const int elements = static_cast<int>(state.range(0));
    prepareScene(elements, margins);
    Element* mirror = buildBench(elements);
    traceRays(RayDrawing::WithScene, 7);
    setWriteMode(WriteMode::Xor);
    double position = mirror->position;
    const double step = scene().xScale;  // one pixel column
    auto moveStep = [&] {
        traceRays(RayDrawing::RaysOnly, 7);
        position += step;
        moveElement(mirror, position);
        traceRays(RayDrawing::RaysOnly, 7);
    };
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        moveStep();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double unrecorded = unrecordedSeconds(state, moveStep);
    setWriteMode(WriteMode::Copy);
    report(state, 2.0, seconds / static_cast<double>(state.iterations()), unrecorded);
    closeGraphics();
    releaseAllElements();
}

// The tracer alone: the 20 rays carried together through the bench, nothing drawn, against
// the same rays traced one by one ("ratio_to_one_by_one").
void BM_TracingTogether(benchmark::State& state)
{
    const int elements = static_cast<int>(state.range(0));
    prepareScene(elements, Margins::Default);
    buildBench(elements);
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        traceTogether();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                           static_cast<double>(state.iterations());
    const double passages = passagesPerTracing();
    state.counters["passages_per_ray"] = passages / vectorCount();
    state.counters["ns_per_passage"] = 1e9 * seconds / passages;
    state.counters["ratio_to_one_by_one"] = seconds / bareTracingSeconds(3);
    closeGraphics();
    releaseAllElements();
}

void BM_FullPicture(benchmark::State& state) { fullPicture(state, Margins::Default); }
void BM_FullPictureAllVisible(benchmark::State& state) { fullPicture(state, Margins::WholeBench); }
void BM_LiveMoveStep(benchmark::State& state) { liveMoveStep(state, Margins::Default); }
void BM_LiveMoveStepAllVisible(benchmark::State& state) { liveMoveStep(state, Margins::WholeBench); }

BENCHMARK(BM_TracingTogether)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullPicture)->Arg(10)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullPictureAllVisible)->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveMoveStep)->Arg(10)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveMoveStepAllVisible)->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
