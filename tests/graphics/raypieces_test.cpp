// The rays traced together and their pieces gathered before drawing, against every ray traced
// on its own and every piece drawn as its own line: the same pixels (in exclusive-or too, where
// a pixel drawn twice goes out again), the same end vectors to the bit, and for a bench of a few
// elements the same lines in the same order for whatever watches the screen.
#include "graphics/raytrace.h"

#include "app/placing.h"
#include "bench/placement.h"
#include "bench/tracing.h"
#include "graphics/drawing.h"
#include "graphics/scene.h"
#include "graphics/symbols.h"
#include "picture_support.h"
#include "platform/graph.h"
#include "platform/keyboard.h"
#include "ui/extras.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

// Every ray on its own through traceRay, every piece drawn as a line by drawRaySegment, the
// run to the picture's edge as the drawing makes it; returns the end vectors (radians).
std::vector<RayVector> drawOneByOne(int colour)
{
    const SceneSettings& s = scene();
    const LightPath& path = currentLightPath();
    const std::size_t first = firstInPath(path, s.lightSourcePosition, s.lightDirection);
    std::vector<RayVector> ends;
    auto piece = [colour](const RayVector& a, const RayVector& b, double x1, double x2) {
        drawRaySegment(a, b, x1, x2, colour);
    };
    for (int i = 0; i < vectorCount(); ++i) {
        RayVector v{initialVectors()[i].height, degreesToRadians(initialVectors()[i].angle)};
        RayExit exit;
        const RayVector end = traceRay(
            v, path, first, s.lightSourcePosition, s.lightDirection, [] { return false; }, piece, exit);
        ends.push_back(end);
        if (exit.free && extraOn(Extra::RaysToEdge)) {
            const double edge = exit.direction > 0 ? s.rightMargin : s.leftMargin;
            const double distance = (edge - exit.plane) * exit.direction;
            const RayVector atEdge{end.height + distance * end.angle, end.angle};
            if (distance > 0.0 && std::isfinite(atEdge.height))
                piece(end, atEdge, exit.plane, edge);
        }
    }
    return ends;
}

uint64_t bits(double x) { return std::bit_cast<uint64_t>(x); }

// The end vectors that traceRays stored, against the references (degrees from radians).
void expectSameEnds(const std::vector<RayVector>& reference, const std::string& label)
{
    ASSERT_EQ(static_cast<int>(reference.size()), vectorCount()) << label;
    for (int i = 0; i < vectorCount(); ++i) {
        EXPECT_EQ(bits(endVectors()[i].height), bits(reference[i].height)) << label << " ray " << i;
        EXPECT_EQ(bits(endVectors()[i].angle), bits(radiansToDegrees(reference[i].angle))) << label << " ray " << i;
    }
}

std::size_t litPixels(const std::vector<uint8_t>& pixels)
{
    return static_cast<std::size_t>(std::count_if(pixels.begin(), pixels.end(), [](uint8_t p) { return p != 0; }));
}

// Thin lenses every `spacing` from x0 on, f = -1/c, half aperture `aperture`.
void placeLenses(double x0, double spacing, int count, double c, double aperture)
{
    for (int i = 0; i < count; ++i)
        placeElement(ThinLens, x0 + i * spacing, aperture, 0.0, c, c, "L");
}

void fanOfRays(int count, double heightStep, double angleStep)
{
    setVectorCount(count);
    for (int i = 0; i < count; ++i)
        setInitialVector(i, RayVector{(i - count / 2) * heightStep, (i % 7 - 3) * angleStep});
}

struct BenchCase {
    const char* name;
    std::function<void()> build;
    bool toEdge = false;
    int64_t passagesOfFirstRay = -1;  // what the bench is built for (-1: not checked)
};

// The element passages that traceRay begins for ray i.
int64_t passagesOf(int i)
{
    const SceneSettings& s = scene();
    const LightPath& path = currentLightPath();
    int64_t begun = 0;
    traceRay(
        RayVector{initialVectors()[i].height, degreesToRadians(initialVectors()[i].angle)}, path,
        firstInPath(path, s.lightSourcePosition, s.lightDirection), s.lightSourcePosition, s.lightDirection,
        [&] {
            ++begun;
            return false;
        },
        [](const RayVector&, const RayVector&, double, double) {});
    return begun;
}

// Benches whose rays run in pieces shorter than a pixel (the grid's part), steep pieces within
// one column, long pieces, rays stopped one by one, and rays held between mirrors.
const BenchCase benches[] = {
    // 2000 lenses 0.3 apart at one bench unit per pixel: three pieces to a pixel column. C = -10
    // with d = 0.3 turns a ray by 120 degrees per lens (trace 2 + Cd = -1): the rays zig-zag up
    // and down within each column. Apertures of 60 stop the outer rays at the first lens.
    {"ZigZagWithinColumns",
     [] {
         placeLenses(20.0, 0.3, 2000, -10.0, 60.0);
         fanOfRays(20, 7.0, 0.5);
     }},
    // The zig-zag at other height scales: rows from a division by 0.3 (no power of two), and
    // from the multiplication by 4 that stands for the division by 0.25.
    {"ZigZagHeightScaleNotAPowerOfTwo",
     [] {
         ASSERT_TRUE(setYScale(0.3));
         placeLenses(20.0, 0.3, 2000, -10.0, 20.0);
         fanOfRays(20, 2.1, 0.15);
     }},
    {"ZigZagHeightScaleAPowerOfTwo",
     [] {
         ASSERT_TRUE(setYScale(0.25));
         placeLenses(20.0, 0.3, 2000, -10.0, 20.0);
         fanOfRays(20, 2.1, 0.15);
     }},
    // An infinite height scale: every height is drawn on the axis (h / inf is 0), the rows from
    // pictureY itself, as the drawing layer gives them. An odd count of rays, so that their
    // lines over one another still show in exclusive-or.
    {"ZigZagHeightScaleInfinite",
     [] {
         ASSERT_TRUE(setYScale(HUGE_VAL));
         placeLenses(20.0, 0.3, 2000, -10.0, 20.0);
         fanOfRays(7, 2.1, 0.15);
     }},
    // The same lenses weak (C = -0.01: a slow wave over the bench), a plane mirror at the end:
    // the rays come back over their own pixels, which exclusive-or draws out again.
    {"SlowWaveAndBack",
     [] {
         placeLenses(20.0, 0.25, 2000, -0.01, 400.0);
         placeElement(PlaneMirror, 560.0, 400.0, 0.0, 0.0, 0.0, "S", -1);
         fanOfRays(20, 9.0, 0.2);
     },
     false},
    // Weak lenses ten to a pixel column (0.1 apart, C = -10^-4: a wave of period 2 pi
    // sqrt(0.1 / 10^-4), some 200 units): where a ray turns, many pieces within one pixel; where
    // it crosses the axis, pieces of a row or more each. Rays of heights to 250 leave over the
    // screen's top and bottom edges within a column and come back.
    {"TenPiecesToAColumnOverTheEdges",
     [] {
         placeLenses(20.0, 0.1, 6000, -1.0e-4, 1000.0);
         fanOfRays(20, 25.0, 0.2);
     }},
    // The same lenses with 7 rays of heights 0, ±60, ±120, ±180, a count that fills no whole
    // vector of four lanes. The wave (2 pi / sqrt(10^-4 / 0.1) = 198.7 units long) brings each
    // ray back to its height at x = 20 + 198.7 and to the opposite one 99.3 later: stops of
    // aperture 170, 110 and 50 there (218.65, 318.05, 417.45) take the outer pairs away one after
    // another, so the runs go on with 7, 5, 3 and then 1 lane; rays of 180 leave over the top
    // and bottom edges before the first stop.
    {"OddRayCountsDroppingOut",
     [] {
         placeLenses(20.0, 0.1, 6000, -1.0e-4, 1000.0);
         placeElement(Stop, 218.65, 170.0, 0.0, 0.0, 0.0, "B");
         placeElement(Stop, 318.05, 110.0, 0.0, 0.0, 0.0, "B");
         placeElement(Stop, 417.45, 50.0, 0.0, 0.0, 0.0, "B");
         fanOfRays(7, 60.0, 0.2);
     }},
    // Free matrices of no thickness, 0.3 apart: [1 4; -0.5 -1] moves a ray's height by 4 times
    // its angle at one plane, so that each passage is a vertical piece from one row to another
    // (with the free space between, trace -0.15 and determinant 1: bounded).
    {"HeightsJumpingAtAPlane",
     [] {
         for (int i = 0; i < 2000; ++i) {
             Element* e = newElementRecord();
             ASSERT_NE(e, nullptr);
             e->kind = FreeMatrix;
             e->position = 20.0 + 0.3 * i;
             e->halfAperture = 1000.0;
             e->matrixForward = e->matrixBackward = RayMatrix{1.0, 4.0, -0.5, -1.0};
             e->name = e->shortName = "M";
             ASSERT_TRUE(linkElement(e));
         }
         fanOfRays(20, 7.0, 0.5);
     }},
    // Plates thinner than a pixel between lenses farther apart than one, so that runs of short
    // pieces alternate with long ones; a plate of small aperture stops rays at its entry plane
    // or (for a ray that a lens bent) at its exit plane; the run to the right edge.
    {"ShortAndLongPieces",
     [] {
         for (int i = 0; i < 40; ++i) {
             placeElement(ThinLens, 30.0 + 13.0 * i, 300.0, 0.0, -0.004, -0.004, "L");
             placeElement(PlaneParallelPlate, 36.0 + 13.0 * i, i == 20 ? 35.0 : 300.0, 0.4, 0.0, 0.0, "P");
         }
         fanOfRays(20, 8.0, 1.5);
     },
     true},
    // A lens that makes heights overflow to infinity: the ray stops before the piece that is
    // not finite; the rays of small heights go on.
    {"NotFinite",
     [] {
         placeLenses(100.0, 0.5, 100, -0.02, 1e308);
         placeElement(ThinLens, 200.0, 1e308, 0.0, -1e306, -1e306, "X");
         placeLenses(210.0, 0.5, 100, -0.02, 1e308);
         setVectorCount(5);
         const double heights[] = {-40.0, 0.0, 1e-300, 3.0, 80.0};
         for (int i = 0; i < 5; ++i)
             setInitialVector(i, RayVector{heights[i], 0.0});
     },
     true},
    // A confocal pair of mirrors (f = 256, at 100 and 612): every ray parallel to the axis
    // repeats after one round trip and stops there, each at its own turn.
    {"HeldBetweenMirrors",
     [] {
         const double c = -1.0 / 256;
         placeElement(SphericalMirror, 100.0, 400.0, 0.0, -c, c, "L", -1);
         placeElement(SphericalMirror, 612.0, 400.0, 0.0, c, -c, "R", -1);
         setLightSourcePosition(356.0);
         fanOfRays(12, 15.0, 0.0);
     }},
    // Concave mirrors 3 units apart, C = -0.1 (R = 20, g = 1 - 3/20 = 0.85 each: a stable
    // resonator; not dyadic): no state repeats, so both rays run to the passage bound (100,000)
    // in pieces of three pixels.
    {"EndlessToTheBound",
     [] {
         placeElement(SphericalMirror, 300.0, 400.0, 0.0, 0.0, -0.1, "L", -1);
         placeElement(SphericalMirror, 303.0, 400.0, 0.0, -0.1, 0.0, "R", -1);
         setLightSourcePosition(301.0);
         setVectorCount(2);
         setInitialVector(0, RayVector{30.0, 0.0});
         setInitialVector(1, RayVector{-70.0, 10.0});
     },
     false, rayPassageLimit},
};

class TracedTogether : public testing::TestWithParam<BenchCase> {};

// One picture in copy mode, then in exclusive-or over the scene: both against the reference.
TEST_P(TracedTogether, SamePixelsAndEndVectors)
{
    const BenchCase& b = GetParam();
    openTestPicture();
    b.build();
    setExtra(Extra::RaysToEdge, b.toEdge);
    if (b.passagesOfFirstRay >= 0) {
        EXPECT_EQ(passagesOf(0), b.passagesOfFirstRay);
    }
    // Both ways of the lanes: four at a time where the processor has AVX2, and two (with the
    // drawing's plain per-ray code) as every processor and the browser build run them.
    struct Mode {
        bool pairs, exclusiveOr;
    };
    for (const Mode mode : {Mode{false, false}, Mode{false, true}, Mode{true, false}, Mode{true, true}}) {
        useRayLanePairs(mode.pairs);
        const bool exclusiveOr = mode.exclusiveOr;
        const std::string label =
            std::string(b.name) + (exclusiveOr ? " exclusive-or" : " copy") + (mode.pairs ? " pairs" : "");
        drawScene();
        const std::vector<uint8_t> sceneOnly = framebufferCopy();
        setExclusiveOrDrawing(exclusiveOr);
        traceRays(RayDrawing::RaysOnly, 7);
        const std::vector<uint8_t> together = framebufferCopy();
        setExclusiveOrDrawing(false);
        std::copy(sceneOnly.begin(), sceneOnly.end(), framebufferPixels());
        framebufferTouched();
        setExclusiveOrDrawing(exclusiveOr);
        const std::vector<RayVector> ends = drawOneByOne(7);
        setExclusiveOrDrawing(false);
        EXPECT_TRUE(together == framebufferCopy()) << label;
        expectSameEnds(ends, label);
        EXPECT_NE(litPixels(together), litPixels(sceneOnly)) << label << ": the rays should show";
    }
    useRayLanePairs(false);
}

INSTANTIATE_TEST_SUITE_P(Benches, TracedTogether, testing::ValuesIn(benches),
                         [](const auto& info) { return std::string(info.param.name); });

// The screens of live-move steps traced together against those drawn piece by piece, and the
// end vectors stored (degrees) against the references (radians), to the bit.
void expectSameSteps(const std::vector<std::vector<uint8_t>>& together,
                     const std::vector<std::vector<uint8_t>>& oneByOne,
                     const std::vector<std::vector<RayVector>>& endsTogether,
                     const std::vector<std::vector<RayVector>>& endsOneByOne, const std::string& screens)
{
    ASSERT_EQ(together.size(), oneByOne.size());
    for (std::size_t k = 0; k < together.size(); ++k)
        EXPECT_TRUE(together[k] == oneByOne[k]) << "screen " << k << " (" << screens << ")";
    ASSERT_EQ(endsTogether.size(), endsOneByOne.size());
    for (std::size_t k = 0; k < endsTogether.size(); ++k)
        for (int i = 0; i < vectorCount(); ++i) {
            EXPECT_EQ(bits(endsTogether[k][i].height), bits(endsOneByOne[k][i].height)) << k << " ray " << i;
            EXPECT_EQ(bits(endsTogether[k][i].angle), bits(radiansToDegrees(endsOneByOne[k][i].angle)))
                << k << " ray " << i;
        }
}

// A live move as the drawing screen makes it: the picture in copy mode, then steps of the rays
// erased in exclusive-or (the drawing of the step before once more), an element moved, the rays
// drawn again. Against the same steps drawn piece by piece; where the rays ran over their own
// pixels in copy mode the first erasing leaves some of them, so the screens are compared after
// every erasing and every drawing.
TEST(TracedTogether, LiveMoveErasesAndDrawsTheSamePixels)
{
    openTestPicture();
    placeLenses(20.0, 0.3, 1500, -10.0, 200.0);
    const Element* lens = placeElement(ThinLens, 500.0, 200.0, 0.0, -0.05, -0.05, "M");
    placeElement(PlaneMirror, 560.0, 400.0, 0.0, 0.0, 0.0, "S", -1);
    fanOfRays(20, 6.0, 0.4);
    constexpr int steps = 4;
    std::vector<std::vector<uint8_t>> together, oneByOne;
    std::vector<std::vector<RayVector>> endsTogether, endsOneByOne;
    auto ends = [] {
        std::vector<RayVector> e;
        for (int i = 0; i < vectorCount(); ++i)
            e.push_back(endVectors()[i]);
        return e;
    };

    traceRays(RayDrawing::WithScene, 7);
    together.push_back(framebufferCopy());
    setExclusiveOrDrawing(true);
    for (int step = 0; step < steps; ++step) {
        traceRays(RayDrawing::RaysOnly, 7);
        together.push_back(framebufferCopy());
        endsTogether.push_back(ends());
        ASSERT_TRUE(moveElement(lens, 501.0 + step));
        traceRays(RayDrawing::RaysOnly, 7);
        together.push_back(framebufferCopy());
        endsTogether.push_back(ends());
    }
    setExclusiveOrDrawing(false);

    ASSERT_TRUE(moveElement(lens, 500.0));
    drawScene();
    drawOneByOne(7);
    oneByOne.push_back(framebufferCopy());
    setExclusiveOrDrawing(true);
    for (int step = 0; step < steps; ++step) {
        endsOneByOne.push_back(drawOneByOne(7));
        oneByOne.push_back(framebufferCopy());
        ASSERT_TRUE(moveElement(lens, 501.0 + step));
        endsOneByOne.push_back(drawOneByOne(7));
        oneByOne.push_back(framebufferCopy());
    }
    setExclusiveOrDrawing(false);

    expectSameSteps(together, oneByOne, endsTogether, endsOneByOne, "0: the picture, then erased and drawn");
    // The erasing after the first step takes the rays away and leaves the scene.
    EXPECT_NE(litPixels(together[2]), litPixels(together[3]));
}

// What watches the screen gets every line as it was drawn, one after the other.
struct LineCall {
    int x1, y1, x2, y2, colour;
    bool exclusiveOr;
    bool operator==(const LineCall&) const = default;
};
std::vector<LineCall> watched;
const GraphSink lineWatcher{[](int x1, int y1, int x2, int y2, int colour, bool exclusiveOr) {
                                watched.push_back({x1, y1, x2, y2, colour, exclusiveOr});
                            },
                            nullptr, nullptr, nullptr};

// Live moves of an element met after thousands of passages: the drawing after a move of that
// element in its place goes on from its first passage, with the rays and pieces as they stood
// there in the drawing before (nothing before it has changed). Each case: the screens after
// every erasing and drawing against the same steps drawn piece by piece (in the second step
// a lens met before the element moves too: that drawing must not go on from the part kept),
// the end vectors to the bit, and the lines a watcher gets from a drawing that went on against
// those of a drawing of the same bench from the start (the element moved away and back: two
// moves, so nothing kept is used).
struct MoveCase {
    const char* name;
    std::function<const Element*()> build;  // returns the element that moves
    double step;                            // bench units per move
};

// 5,000 weak lenses 0.1 apart from 20 to 519.9 (the wave of "TenPiecesToAColumnOverTheEdges"):
// 5,000 passages before anything beyond them.
void fiveThousandLenses(double from) { placeLenses(from, 0.1, 5000, -1.0e-4, 1000.0); }

const MoveCase moveCases[] = {
    // The mirror at the end: the rays come back over the lenses, all of that after the move.
    {"MirrorAtTheEnd",
     [] {
         fiveThousandLenses(20.0);
         fanOfRays(20, 20.0, 0.2);
         return placeElement(PlaneMirror, 560.0, 1000.0, 0.0, 0.0, 0.0, "S", -1);
     },
     1.0},
    // A lens between the lenses and the mirror, moved towards the mirror; an outer ray stopped
    // by its aperture of 150 (heights to 200), so that a bundle of fewer rays goes on.
    {"LensBeforeTheMirror",
     [] {
         fiveThousandLenses(20.0);
         fanOfRays(20, 20.0, 0.2);
         const Element* lens = placeElement(ThinLens, 530.0, 150.0, 0.0, -0.02, -0.02, "M");
         placeElement(PlaneMirror, 560.0, 1000.0, 0.0, 0.0, 0.0, "S", -1);
         return lens;
     },
     2.0},
    // Light held between two plane mirrors at 15 and 530 with the lenses between: no state
    // repeats, every ray runs to the passage bound. The left mirror is first met after 10,000
    // passages (to the right mirror and back); the bound counts the passages before it too.
    {"EndlessBetweenMirrors",
     [] {
         const Element* left = placeElement(PlaneMirror, 15.0, 1000.0, 0.0, 0.0, 0.0, "L", -1);
         fiveThousandLenses(20.0);
         placeElement(PlaneMirror, 530.0, 1000.0, 0.0, 0.0, 0.0, "R", -1);
         setLightSourcePosition(17.0);
         setVectorCount(2);
         setInitialVector(0, RayVector{60.0, 0.1});
         setInitialVector(1, RayVector{-150.0, -0.3});
         return left;
     },
     -1.0},
};

class KeptPartOfALiveMove : public testing::TestWithParam<MoveCase> {};

TEST_P(KeptPartOfALiveMove, SameScreensEndsAndLines)
{
    const MoveCase& c = GetParam();
    openTestPicture();
    const Element* moving = c.build();
    const double start = moving->position;
    // The third element: a lens (the first ones are lenses 0.1 apart, or the left mirror and
    // lenses), moved by 0.02 between its neighbours.
    const Element* before = bench().head->next->next;
    ASSERT_EQ(before->kind, ThinLens);
    const double beforeAt = before->position;
    constexpr int steps = 4;
    auto ends = [] {
        std::vector<RayVector> e;
        for (int i = 0; i < vectorCount(); ++i)
            e.push_back(endVectors()[i]);
        return e;
    };
    std::vector<std::vector<uint8_t>> together, oneByOne;
    std::vector<std::vector<RayVector>> endsTogether, endsOneByOne;
    traceRays(RayDrawing::WithScene, 7);
    setExclusiveOrDrawing(true);
    for (int step = 1; step <= steps; ++step) {
        traceRays(RayDrawing::RaysOnly, 7);
        together.push_back(framebufferCopy());
        if (step == 2) {
            ASSERT_TRUE(moveElement(before, beforeAt + 0.02));
        }
        ASSERT_TRUE(moveElement(moving, start + step * c.step));
        traceRays(RayDrawing::RaysOnly, 7);
        together.push_back(framebufferCopy());
        endsTogether.push_back(ends());
    }
    // The lines of the last drawing (one that went on), and of the same bench drawn from the
    // start: moved away and back.
    setGraphSink(&lineWatcher);
    watched.clear();
    traceRays(RayDrawing::RaysOnly, 7);  // erases: the last drawing's lines once more
    const std::vector<LineCall> wentOn = watched;
    ASSERT_TRUE(moveElement(moving, start));
    ASSERT_TRUE(moveElement(moving, start + steps * c.step));
    watched.clear();
    traceRays(RayDrawing::RaysOnly, 7);
    const std::vector<LineCall> fromTheStart = watched;
    setGraphSink(nullptr);
    setExclusiveOrDrawing(false);
    EXPECT_FALSE(wentOn.empty());
    EXPECT_TRUE(wentOn == fromTheStart) << wentOn.size() << " lines against " << fromTheStart.size();

    ASSERT_TRUE(moveElement(moving, start));
    ASSERT_TRUE(moveElement(before, beforeAt));
    drawScene();
    drawOneByOne(7);
    setExclusiveOrDrawing(true);
    for (int step = 1; step <= steps; ++step) {
        drawOneByOne(7);
        oneByOne.push_back(framebufferCopy());
        if (step == 2) {
            ASSERT_TRUE(moveElement(before, beforeAt + 0.02));
        }
        ASSERT_TRUE(moveElement(moving, start + step * c.step));
        endsOneByOne.push_back(drawOneByOne(7));
        oneByOne.push_back(framebufferCopy());
    }
    setExclusiveOrDrawing(false);

    expectSameSteps(together, oneByOne, endsTogether, endsOneByOne, "erased, then drawn, step by step");
}

INSTANTIATE_TEST_SUITE_P(Moves, KeptPartOfALiveMove, testing::ValuesIn(moveCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A bench of a few elements has no run of short pieces: the screen gets the lines that drawing
// each piece gives, in the same order (ray by ray), so that the recorded picture is the same.
TEST(TracedTogether, FewElementsGiveTheSameLinesInOrder)
{
    openTestPicture();
    placeElement(ThinLens, 100.0, 300.0, 0.0, -0.01, -0.01, "L1");
    placeElement(PlaneParallelPlate, 250.0, 300.0, 0.6, 0.0, 0.0, "P");
    placeElement(ThinLens, 400.0, 300.0, 0.0, -0.02, -0.02, "L2");
    placeElement(PlaneMirror, 600.0, 300.0, 0.0, 0.0, 0.0, "S", -1);
    fanOfRays(9, 12.0, 0.8);
    setGraphSink(&lineWatcher);
    watched.clear();
    traceRays(RayDrawing::RaysOnly, 7);
    const std::vector<LineCall> together = watched;
    watched.clear();
    drawOneByOne(7);
    const std::vector<LineCall> oneByOne = watched;
    setGraphSink(nullptr);
    EXPECT_EQ(together.size(), oneByOne.size());
    EXPECT_TRUE(together == oneByOne);
    // 9 rays, each 4 pieces to the mirror and 4 back, through 3 elements: 2 pieces each way.
    EXPECT_GE(together.size(), 9u * 8u);
}

// A key waiting when a picture begins stops its rays before their first element: each ray
// ends where it started (its angle taken to radians and back, as every end vector is stored),
// and the key stays waiting. Without the key the same rays run on through the lenses (the
// first, f = 10 at 100, turns every ray of height h > 0 by -h/10 radians: no end is a start).
TEST(TracedTogether, AWaitingKeyStopsTheRaysBeforeTheirFirstElement)
{
    openTestPicture();
    placeLenses(100.0, 0.5, 400, -0.1, 1000.0);
    setVectorCount(20);
    for (int i = 0; i < 20; ++i)
        setInitialVector(i, RayVector{1.0 + i, 0.125 * (i % 5)});
    for (bool keyWaiting : {true, false}) {
        if (keyWaiting)
            pushKey('x');
        traceRays(RayDrawing::WithScene, 7);
        EXPECT_EQ(keyPressed(), keyWaiting);
        for (int i = 0; i < vectorCount(); ++i) {
            const RayVector& start = initialVectors()[i];
            const RayVector& end = endVectors()[i];
            const bool atStart = bits(end.height) == bits(start.height) &&
                                 bits(end.angle) == bits(radiansToDegrees(degreesToRadians(start.angle)));
            EXPECT_EQ(atStart, keyWaiting) << "ray " << i << (keyWaiting ? " with" : " without") << " a key";
        }
        if (keyWaiting)
            readKey();
    }
}

}  // namespace
