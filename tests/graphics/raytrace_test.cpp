// Tracing the rays over the picture: the pieces dropped early because they lie beyond a side of
// the screen are exactly those that would draw no pixel, whatever the margins.
#include "graphics/raytrace.h"

#include "bench/tracing.h"
#include "graphics/drawing.h"
#include "graphics/scene.h"
#include "graphics/symbols.h"
#include "picture_support.h"
#include "platform/graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

struct Margins {
    const char* name;
    double left, right;
};

class RayPieces : public testing::TestWithParam<Margins> {};

// Every piece of every ray drawn as a plain line, none dropped before.
void drawEveryPiece(int colour)
{
    const SceneSettings& s = scene();
    const LightPath& path = currentLightPath();
    const std::size_t first = firstInPath(path, s.lightSourcePosition, s.lightDirection);
    for (int i = 0; i < vectorCount(); ++i) {
        RayVector v{initialVectors()[i].height, degreesToRadians(initialVectors()[i].angle)};
        traceRay(v, path, first, s.lightSourcePosition, s.lightDirection, [] { return false; },
                 [colour](const RayVector& a, const RayVector& b, double x1, double x2) {
                     drawLine(pictureX(x1), pictureY(a.height), pictureX(x2), pictureY(b.height),
                              colour);
                 });
    }
}

TEST_P(RayPieces, TracingDrawsWhatEveryPieceWouldDraw)
{
    const Margins& m = GetParam();
    openTestPicture();
    useMargins(m.left, m.right);
    // Lenses close on both sides of each screen edge at these margins, and spread out: pieces
    // start and end just inside, just outside and far beyond the edges.
    const double xs = scene().xScale;
    for (double edge : {0.0, 640.0})
        for (double pixels : {-4.3, -2.6, -1.7, -1.1, -0.6, -0.45, -0.2, 0.1, 0.3, 0.8, 1.3, 2.2, 3.1, 4.7})
            placeElement(ThinLens, m.left + (edge + pixels) * xs, 400.0, 0.0, -0.004, -0.004, "L");
    double position = -2000.0;
    for (int i = 0; i < 12; ++i) {
        placeElement(ThinLens, position, 400.0, 0.0, -0.004, -0.004, "L");
        position += 131.9;
    }
    placeElement(PlaneParallelPlate, position + 10.0, 400.0, 30.0);
    placeElement(PlaneMirror, position + 5000.0, 400.0, 0.0, 0.0, 0.0, "Elem", -1);
    setLightSourcePosition(-2100.0);
    setVectorCount(20);
    for (int i = 0; i < 20; ++i)
        setInitialVector(i, RayVector{(i - 10) * 9.5, (i % 5 - 2) * 0.7});

    traceRays(false, 7);
    const std::vector<uint8_t> traced = framebufferCopy();
    clearDevice();
    drawEveryPiece(7);
    EXPECT_TRUE(traced == framebufferCopy()) << m.name;
    EXPECT_GT(std::count_if(traced.begin(), traced.end(), [](uint8_t p) { return p == 7; }), 100)
        << m.name << ": the rays should cross the screen";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RayPieces,
    testing::Values(Margins{"Default", 0.0, 640.0}, Margins{"Narrow", 103.7, 151.3},
                    Margins{"Wide", -2500.0, 9000.0}, Margins{"Reversed", 640.0, -30.0},
                    Margins{"FarRight", 4000.0, 4100.0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
