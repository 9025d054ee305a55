// One ray through the bench: apertures at entry and exit planes, mirrors, both directions, the
// degree conversion, and rays that would never end.
#include "bench/tracing.h"

#include "bench/placement.h"

#include <gtest/gtest.h>

#include <cmath>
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

    Element* add(double position, double thickness, double halfAperture, RayMatrix forward,
                 RayMatrix backward, int16_t directionFactor = 1)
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
    Element* add(double position, double thickness, double halfAperture, RayMatrix both,
                 int16_t directionFactor = 1)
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

TEST_F(Tracing, ARayBetweenTwoPlaneMirrorsEndsAfterThePassageLimit)
{
    add(-100, 0, 50, plane, -1);
    add(100, 0, 50, plane, -1);
    Traced t = trace({1.0, 0.0});
    EXPECT_EQ(t.end.height, 1.0);
    EXPECT_EQ(static_cast<int64_t>(t.pieces.size()), 2 * rayPassageLimit);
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

} // namespace
