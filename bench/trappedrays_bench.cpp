// The example SPIEGEL (a small convex mirror in front of a large concave one) drawn with 20
// rays: its own 8 rays leave past the small mirror after one trip, the 12 further vectors are
// axial rays (height 0, angle 0) that the two mirrors hold for ever. Measured: one whole
// "Zeichnen" picture and one live-move step (the small mirror dragged one cursor step), each
// against the same picture with the file's 8 rays only, the cost a reader would compare with;
// and the size of its HP-GL plot (the trapped rays once drew the same lines 600,000 times),
// against the plot of the file's 8 rays, and with margins 0 and 1e-100, where next to nothing
// of the bench is in the picture.
#include "app/placing.h"
#include "bench/model.h"
#include "bench/placement.h"
#include "files/benchfile.h"
#include "graphics/device.h"
#include "graphics/drawing.h"
#include "graphics/raytrace.h"
#include "platform/graph.h"
#include "platform/headless/headless.h"
#include "plotter/commands.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Reads examples/SPIEGEL.ODT onto the bench and into the scene; the last element (the small
// mirror) is returned.
Element* loadMirrors(int rays)
{
    std::ifstream in(BRELUX_SOURCE_DIR "/examples/SPIEGEL.ODT", std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    DecodedBench decoded = decodeBench(bytes);
    // Drawing looks for keys: the headless backend answers that none is waiting.
    useBackend(headlessBackend());
    startHeadless(HeadlessOptions{}, {});
    releaseAllElements();
    resetModel();
    const SceneSettings& s = decoded.header.settings;
    setLightSourcePosition(s.lightSourcePosition);
    setLightDirection(s.lightDirection);
    setYScale(s.yScale);
    setMargins(s.leftMargin, s.rightMargin);
    setInitialVectors(decoded.header.vectors);  // the entries beyond the file's are (0, 0)
    setVectorCount(rays);
    Element* last = nullptr;
    for (const Element& e : decoded.elements) {
        Element* copy = newElementRecord();
        *copy = e;
        copy->prev = copy->next = nullptr;
        if (linkElement(copy))
            last = copy;
    }
    if (decoded.elements.size() != 2 || !last)
        return nullptr;
    return last;
}

void fullPicture(benchmark::State& state)
{
    if (!loadMirrors(static_cast<int>(state.range(0)))) {
        state.SkipWithError("examples/SPIEGEL.ODT not read");
        return;
    }
    openGraphics();
    for (auto _ : state)
        traceRays(RayDrawing::WithScene, 7);
    closeGraphics();
    releaseAllElements();
}

void liveMoveStep(benchmark::State& state)
{
    Element* mirror = loadMirrors(static_cast<int>(state.range(0)));
    if (!mirror) {
        state.SkipWithError("examples/SPIEGEL.ODT not read");
        return;
    }
    openGraphics();
    traceRays(RayDrawing::WithScene, 7);
    setWriteMode(WriteMode::Xor);
    double position = mirror->position;
    double step = scene().xScale;
    for (auto _ : state) {
        traceRays(RayDrawing::RaysOnly, 7);
        position += step;  // one cursor step; back again at the next, so it stays in place
        step = -step;
        moveElement(mirror, position);
        traceRays(RayDrawing::RaysOnly, 7);
    }
    setWriteMode(WriteMode::Copy);
    closeGraphics();
    releaseAllElements();
}

// One whole plot of the bench as the plot command makes it (HP-GL, every position preset, the
// program's start-up window) into `file`; its size in bytes.
double plotBytes(const std::filesystem::path& file)
{
    setenv("BRELUX_LPT1", file.c_str(), 1);
    setWorldWindow(-5, 645, 0, 355);
    mapWorldRectangle(-5, 645, 355, -5, -5, 645, 355, -5);
    setPlotterMode(true);
    plotterDialect() = PlotterDialect::HpGl;
    if (!openPlotterChannel())
        return 0.0;
    plotOutputActive() = true;
    plotterMap() = AffineMap{0, 10040, 0, 7680, 0, -7680};
    recomposePlotterMap();
    plotStart();
    selectPen(1);
    traceRays(RayDrawing::WithScene, 7);  // ends the plot
    setPlotterMode(false);
    return static_cast<double>(std::filesystem::file_size(file));
}

// Arguments: the number of rays, and 1 for margins 0 and 1e-100 instead of the file's 0, 640.
void plotSize(benchmark::State& state)
{
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "brelux-bench-plot.plt";
    if (!loadMirrors(8)) {
        state.SkipWithError("examples/SPIEGEL.ODT not read");
        return;
    }
    openGraphics();
    const double baseline = plotBytes(file);  // the file's own rays and margins
    loadMirrors(static_cast<int>(state.range(0)));
    if (state.range(1) != 0)
        setMargins(0.0, 1e-100);
    double bytes = 0.0;
    for (auto _ : state)
        bytes = plotBytes(file);
    state.counters["plot_bytes"] = bytes;
    state.counters["ratio"] = bytes / baseline;
    closeGraphics();
    releaseAllElements();
    std::filesystem::remove(file);
    unsetenv("BRELUX_LPT1");
}

// Arguments: the number of rays; 8 is the file's own (none trapped), 20 adds 12 axial rays.
BENCHMARK(fullPicture)->Arg(8)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(liveMoveStep)->Arg(8)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(plotSize)->Args({8, 0})->Args({20, 0})->Args({20, 1})->Unit(benchmark::kMillisecond);

} // namespace
