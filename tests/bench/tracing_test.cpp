// One ray through the bench: apertures at entry and exit planes, mirrors, both directions, the
// degree conversion, and rays that would never end.
#include "bench/tracing.h"

#include "bench/placement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Piece {
    double height1, height2, x1, x2;
};

struct Traced {
    RayVector end;
    std::vector<Piece> pieces;
};

class Tracing : public testing::Test {
protected:
    void SetUp() override
    {
        releaseAllElements();
        resetModel();
    }
    void TearDown() override { releaseAllElements(); }

    Element* add(double position, double thickness, double halfAperture, RayMatrix forward, RayMatrix backward,
                 int16_t directionFactor = 1)
    {
        Element* e = newElementRecord();
        e->position = position;
        e->thickness = thickness;
        e->halfAperture = halfAperture;
        e->matrixForward = forward;
        e->matrixBackward = backward;
        e->directionFactor = directionFactor;
        e->name = "E";
        EXPECT_TRUE(linkElement(e));
        return e;
    }
    Element* add(double position, double thickness, double halfAperture, RayMatrix both, int16_t directionFactor = 1)
    {
        return add(position, thickness, halfAperture, both, both, directionFactor);
    }

    Traced trace(RayVector v, double source = 0.0, int direction = 1, int stopAfter = -1)
    {
        Traced t;
        int calls = 0;
        auto stop = [&] { return stopAfter >= 0 && calls++ >= stopAfter; };
        auto segment = [&](const RayVector& a, const RayVector& b, double x1, double x2) {
            t.pieces.push_back({a.height, b.height, x1, x2});
        };
        const LightPath& path = currentLightPath();
        t.end = traceRay(v, path, firstInPath(path, source, direction), source, direction, stop, segment);
        return t;
    }
};

const RayMatrix plane{1, 0, 0, 1};

TEST_F(Tracing, AHeightEqualToTheHalfAperturePasses)
{
    add(100, 0, 5, plane);
    Traced t = trace({5.0, 0.0});
    EXPECT_EQ(t.end.height, 5.0);
    ASSERT_EQ(t.pieces.size(), 2u);  // free space to the stop, and the (vertical) piece through it
}

TEST_F(Tracing, AHeightAboveTheHalfApertureStopsAtTheEntryPlane)
{
    add(100, 0, 5, RayMatrix{1, 0, -0.5, 1});  // would change the angle if it acted
    add(200, 0, 50, plane);
    Traced t = trace({5.000001, 0.25});
    EXPECT_EQ(t.end.height, 5.000001 + 100 * 0.25);
    EXPECT_EQ(t.end.angle, 0.25);  // the element did not act
    ASSERT_EQ(t.pieces.size(), 1u);
    EXPECT_EQ(t.pieces[0].x2, 100.0);
}

TEST_F(Tracing, ARayPushedOutAtTheExitPlaneIsCarriedThroughAndStops)
{
    add(100, 10, 5, RayMatrix{2, 0, 0, 1});  // doubles the height inside the lens
    add(200, 0, 50, plane);
    Traced t = trace({4.0, 0.0});
    EXPECT_EQ(t.end.height, 8.0);  // the ray at the exit plane
    ASSERT_EQ(t.pieces.size(), 2u);
    EXPECT_EQ(t.pieces[1].x1, 100.0);
    EXPECT_EQ(t.pieces[1].x2, 110.0);
    EXPECT_EQ(t.pieces[1].height2, 8.0);
}

TEST_F(Tracing, LightRunningLeftEntersAtTheRightEndAndUsesTheBackwardMatrix)
{
    add(300, 10, 50, RayMatrix{1, 1, 0, 1}, RayMatrix{1, 2, 0, 1});
    Traced t = trace({0.0, 0.01}, 500, -1);
    // Free space from 500 to the entry plane 310 is 190: height 1.9; then B = 2 adds 0.02.
    EXPECT_NEAR(t.end.height, 1.92, 1e-12);
    ASSERT_EQ(t.pieces.size(), 2u);
    EXPECT_EQ(t.pieces[0].x2, 310.0);
    EXPECT_EQ(t.pieces[1].x2, 300.0);
}

TEST_F(Tracing, APlaneMirrorSendsTheRayBackPastTheLightSource)
{
    add(-100, 0, 50, RayMatrix{1, 0, -0.01, 1});
    add(100, 0, 50, plane, -1);
    Traced t = trace({1.0, 0.0});
    // To the mirror (100), back over 200 to the lens at -100, whose C of -0.01 bends the ray.
    EXPECT_EQ(t.end.height, 1.0);
    EXPECT_DOUBLE_EQ(t.end.angle, -0.01);
    ASSERT_EQ(t.pieces.size(), 4u);
    EXPECT_EQ(t.pieces[2].x1, 100.0);
    EXPECT_EQ(t.pieces[2].x2, -100.0);
}

TEST_F(Tracing, OneDegreeOverAHundredUnits)
{
    add(100, 0, 50, plane);
    Traced t = trace({0.0, degreesToRadians(1.0)});
    EXPECT_NEAR(t.end.height, 100 * M_PI / 180, 1e-12);  // 1.745329...
    EXPECT_NEAR(radiansToDegrees(t.end.angle), 1.0, 1e-14);
}

TEST_F(Tracing, AnEmptyBenchLeavesTheRayAsItStarted)
{
    Traced t = trace({3.0, 0.2});
    EXPECT_EQ(t.end.height, 3.0);
    EXPECT_EQ(t.end.angle, 0.2);
    EXPECT_TRUE(t.pieces.empty());
}

TEST_F(Tracing, AStopRequestEndsTheRayBeforeTheNextElement)
{
    add(100, 0, 50, plane);
    add(200, 0, 50, plane);
    add(300, 0, 50, plane);
    Traced t = trace({0.0, 0.1}, 0, 1, 2);
    EXPECT_NEAR(t.end.height, 20.0, 1e-12);  // at the second element
    EXPECT_EQ(t.pieces.size(), 4u);
}

TEST_F(Tracing, ARayBetweenTwoPlaneMirrorsThatNeverRepeatsEndsAfterThePassageLimit)
{
    // Tilted by 1e-3 between plane mirrors 200 apart: the height grows by 0.4 every round trip,
    // so no state comes back, and the ray stops after the passage limit (two pieces each).
    add(-100, 0, 1e300, plane, -1);
    add(100, 0, 1e300, plane, -1);
    Traced t = trace({1.0, 1e-3});
    EXPECT_EQ(static_cast<int64_t>(t.pieces.size()), 2 * rayPassageLimit);
    EXPECT_GT(t.end.height, 1.0);
}

// Rays held between two mirrors whose state comes back exactly: each stops where it leaves a
// mirror as it left it before, having drawn every piece of its path once.
struct RepeatCase {
    const char* what;
    double c;              // the mirrors' C, seen from inside (0: plane)
    double leftX, rightX;  // mirror positions; the source is at 0, running right
    RayVector start;       // height, angle in radians
    std::size_t pieces;    // until the stop
    RayVector end;
};

TEST_F(Tracing, ARayWhoseStateRepeatsStopsThere)
{
    const RepeatCase cases[] = {
        // Axial: (1, 0) at every turn. Turns 0 (right), 1 (left), 2 (right), 3 (left) = turn 1:
        // four passages of two pieces each.
        {"parallel ray between plane mirrors", 0.0, -100, 100, {1.0, 0.0}, 8, {1.0, 0.0}},
        // Confocal pair, f = 128 (C = -1/128), 256 apart: one round trip is -I, so the state at
        // a turn comes back after four turns. Numbers are dyadic, hence exact. From (1, 1/1024):
        // right mirror after 128: (1.125, -1/128); left after 256: (-0.875, -1/1024); then
        // (-1.125, 1/128), (0.875, 1/1024), and again from the first. The kept states are those
        // of turns 0, 1, 3; turn 7 equals turn 3 and stops the ray: eight passages.
        {"confocal pair, period of four turns", -1.0 / 128, -128, 128, {1.0, 1.0 / 1024}, 16, {0.875, 1.0 / 1024}},
    };
    for (const RepeatCase& c : cases) {
        releaseAllElements();
        // Seen from inside: the right mirror acts with its forward matrix, the left with its backward.
        add(c.leftX, 0, 1e300, RayMatrix{1, 0, -c.c, 1}, RayMatrix{1, 0, c.c, 1}, -1);
        add(c.rightX, 0, 1e300, RayMatrix{1, 0, c.c, 1}, RayMatrix{1, 0, -c.c, 1}, -1);
        Traced t = trace(c.start);
        EXPECT_EQ(t.pieces.size(), c.pieces) << c.what;
        EXPECT_EQ(t.end.height, c.end.height) << c.what;
        EXPECT_EQ(t.end.angle, c.end.angle) << c.what;
    }
}

TEST_F(Tracing, AGrowingRayBetweenMirrorsEndsWhereItWasLastFinite)
{
    // Two concave mirrors of radius 10, 200 apart: an unstable pair, the height grows each time.
    add(-100, 0, 1e308, RayMatrix{1, 0, 0.2, 1}, RayMatrix{1, 0, -0.2, 1}, -1);
    add(100, 0, 1e308, RayMatrix{1, 0, 0.2, 1}, RayMatrix{1, 0, -0.2, 1}, -1);
    Traced t = trace({1.0, 0.0});
    EXPECT_TRUE(std::isfinite(t.end.height));
    EXPECT_TRUE(std::isfinite(t.end.angle));
    EXPECT_LT(t.pieces.size(), 10000u);
}

}  // namespace

namespace {

uint64_t bitsOf(double x)
{
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// One passage of many lanes at once against applyMatrix on each lane, to the bit: signed zeros
// (0 * x keeps the sign of x, -0 + 0 is +0), subnormal and huge numbers, infinities and NaN (the
// lane fails the test, the others pass), for the lens form [1 0; c 1] (its products by 1 left
// out), a -0 in its corner (not the lens form) and a full matrix; with the kernel of two lanes
// and the processor's own.
TEST(RayLanes, EveryLaneAsApplyMatrixGivesIt)
{
    const double inf = HUGE_VAL, nan = std::nan("");
    const RayVector lanes[] = {
        {0.0, 0.0},    {-0.0, 0.0},           {0.0, -0.0},    {-0.0, -0.0},  {1.5, -2.25},
        {-3.0, 0.125}, {4.9e-324, -4.9e-324}, {1e300, 1e300}, {-1e308, 3.0}, {7.0, 1e-310},
        {inf, 0.0},    {0.5, -inf},           {nan, 1.0},     {2.0, nan},    {-0.0, 5.0},
        {3.0, -0.0},   {1e-5, 2e-5},          {-99.0, 0.75},  {12.0, -12.0}, {-0.0, -7.5},
    };
    const RayMatrix matrices[] = {
        {1.0, 0.0, -0.1, 1.0},   // the lens form
        {1.0, -0.0, -0.1, 1.0},  // -0 in the corner: products by it kept
        {0.9, 2.5, -0.3, 1.1},   // a full matrix
        {1.0, 0.0, 1e308, 1.0},  // a lens whose c overflows
    };
    const double distances[] = {0.0, -0.0, 3.25, 1e300};
    for (bool pairs : {true, false}) {
        useRayLanePairs(pairs);
        for (const RayMatrix& m : matrices)
            for (double d : distances)
                for (int count : {1, 3, 20}) {
                    alignas(16) double h[maxVectors] = {}, a[maxVectors] = {};
                    alignas(16) double h1[maxVectors], a1[maxVectors], h2[maxVectors], a2[maxVectors];
                    for (int k = 0; k < count; ++k) {
                        h[k] = lanes[k].height;
                        a[k] = lanes[k].angle;
                    }
                    const double halfAperture = 50.0;
                    bool sameHeights = false;
                    const bool allPass =
                        stepRayLanes(LaneStep{count, d, m, halfAperture, h, a, h1, a1, h2, a2, &sameHeights});
                    bool expectPass = true;
                    bool expectSame = true;
                    for (int k = 0; k < count; ++k) {
                        RayVector w, x;
                        applyMatrix(freeSpaceMatrix(d), lanes[k], w);
                        applyMatrix(m, w, x);
                        const std::string where = std::string(pairs ? "pairs" : "own") + " lane " + std::to_string(k) +
                                                  " d " + std::to_string(d);
                        EXPECT_EQ(bitsOf(h1[k]), bitsOf(w.height)) << where;
                        EXPECT_EQ(bitsOf(a1[k]), bitsOf(w.angle)) << where;
                        EXPECT_EQ(bitsOf(h2[k]), bitsOf(x.height)) << where;
                        EXPECT_EQ(bitsOf(a2[k]), bitsOf(x.angle)) << where;
                        expectPass = expectPass && rayFinite(w) && std::fabs(w.height) <= halfAperture &&
                                     rayFinite(x) && std::fabs(x.height) <= halfAperture;
                        expectSame = expectSame && bitsOf(x.height) == bitsOf(w.height);
                    }
                    EXPECT_EQ(allPass, expectPass) << (pairs ? "pairs" : "own") << " count " << count;
                    // Through the lens form the heights keep their bits but where -0 + 0 is +0,
                    // or the angle is not finite (0 times it is NaN); through the full matrix
                    // they change. The lanes past count do not count.
                    EXPECT_EQ(sameHeights, expectSame) << (pairs ? "pairs" : "own") << " count " << count << " d " << d;
                }
    }
    useRayLanePairs(false);
}

// Whether the heights keep their bits through the element, with one lane that changes them:
// through the lens form at distance -0, a height of -0 with angle 5 enters as -0 (-0 + -0 * 5)
// and leaves as +0 (-0 + 0 * 5), while heights 1 with angles 1 stay 1. The lane at every place,
// within the count and past it (where it does not count), for counts that fill vectors of two
// and four lanes or not.
TEST(RayLanes, HeightsKeptWhereEveryLaneKeepsItsBits)
{
    const RayMatrix lens{1.0, 0.0, -0.1, 1.0};
    for (bool pairs : {true, false}) {
        useRayLanePairs(pairs);
        for (int count : {1, 2, 3, 4, 5, 7, 8, 20})
            for (int changed = 0; changed < maxVectors; ++changed) {
                alignas(16) double h[maxVectors], a[maxVectors];
                alignas(16) double h1[maxVectors], a1[maxVectors], h2[maxVectors], a2[maxVectors];
                std::fill(h, h + maxVectors, 1.0);
                std::fill(a, a + maxVectors, 1.0);
                h[changed] = -0.0;
                a[changed] = 5.0;
                bool sameHeights = changed < count;  // the opposite of what is expected
                stepRayLanes(LaneStep{count, -0.0, lens, 50.0, h, a, h1, a1, h2, a2, &sameHeights});
                EXPECT_EQ(sameHeights, changed >= count)
                    << (pairs ? "pairs" : "own") << " count " << count << " changed lane " << changed;
            }
    }
    useRayLanePairs(false);
}

}  // namespace
