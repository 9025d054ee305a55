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

    traceRays(RayDrawing::RaysOnly, 7);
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

// Rays held between two mirrors stop where their state repeats; the picture is the one that
// every later passage would only draw again: here against a plain loop over 1,000 passages.
TEST(RayPieces, RaysThatRepeatStopWithTheSamePicture)
{
    openTestPicture();
    // A confocal pair, f = 256 (C = -1/256) at 100 and 612, the source between them at 356: a
    // ray parallel to the axis at height h comes back at -h, parallel again, after one round
    // trip (h, -h/256 after the right mirror, -h after 512, angle -1/256·(-h) - h/256 = 0),
    // exactly, as the numbers are dyadic. Heights 40, 20 and -30 (turns at two heights each)
    // and the axis.
    const double c = -1.0 / 256;
    placeElement(SphericalMirror, 100.0, 400.0, 0.0, -c, c, "L", -1);
    placeElement(SphericalMirror, 612.0, 400.0, 0.0, c, -c, "R", -1);
    setLightSourcePosition(356.0);
    const double heights[] = {40.0, 20.0, -30.0, 0.0};
    setVectorCount(4);
    for (int i = 0; i < 4; ++i)
        setInitialVector(i, RayVector{heights[i], 0.0});

    traceRays(RayDrawing::RaysOnly, 7);
    const std::vector<uint8_t> traced = framebufferCopy();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(endVectors()[i].angle, 0.0) << i;  // stopped as it left a mirror, parallel
    clearDevice();
    for (double h : heights) {
        // Angles are taken along the light: free space adds distance times angle either way,
        // and both mirrors act as [1 0; c 1] on the light coming from inside.
        double y = h, w = 0.0, from = 356.0, x = 612.0;
        for (int k = 0; k < 1000; ++k) {
            const double y1 = y + std::fabs(x - from) * w;
            drawRaySegment({y, w}, {y1, w}, from, x, 7);
            const double w1 = c * y1 + w;
            drawRaySegment({y1, w}, {y1, w1}, x, x, 7);
            y = y1;
            w = w1;
            from = x;
            x = x == 612.0 ? 100.0 : 612.0;
        }
    }
    EXPECT_TRUE(traced == framebufferCopy());
    EXPECT_GT(std::count_if(traced.begin(), traced.end(), [](uint8_t p) { return p == 7; }), 500);
}

} // namespace
