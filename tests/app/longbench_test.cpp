// Light paths that end after more passages than the passage limits of endless paths: the rays'
// end vectors in the table after "Zeichnen" and the system matrix, on benches of 10^5 thin
// lenses with and without a mirror, against a plain trace in the test.
#include "app/endvectors.h"
#include "app/matrices.h"
#include "bench/model.h"
#include "bench/placement.h"
#include "commandscript.h"
#include "graphics/drawingscreen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Lenses of f = 10 every 10 from x = 10 on, then (if asked) a plane mirror 10 behind the last;
// the light source at 0 running right. One lens passage is M = L·F(10) = [1 10; -0.1 0], and
// M^2 = [0 10; -0.1 -1], M^3 = -I: the path's matrix follows from the count alone.
struct LongBench {
    const char* what;
    int lenses;
    bool mirror;
    // Ray 1 starts at (1, 2 degrees); a = 2 pi / 180 = 0.0349066 rad.
    // 100,001 lenses, no mirror: M^100001 = M^(3*33333 + 2) = -M^2 = [0 -10; 0.1 1], so the ray
    //   ends at (-10 a, 0.1 + a) = (-0.349066, 0.1349066 rad = 7.7296 degrees).
    // 100,000 lenses and a mirror: M^n·F(10)·M^n with M^n = -M: M·F(10)·M = [-1 10; 0 -1], so
    //   the ray ends at (-1 + 10 a, -a) = (-0.650934, -2 degrees).
    RayMatrix system;
    const char* tableRow;  // row 3 of the table
};

const LongBench benches[] = {
    {"100,001 lenses", 100001, false, {0, -10, 0.1, 1},
     " 1.           1.00        2.00°                -0.35        7.73°"},
    {"100,000 lenses and a mirror", 100000, true, {-1, 10, 0, -1},
     " 1.           1.00        2.00°                -0.65       -2.00°"},
};

void build(const LongBench& b)
{
    for (int i = 1; i <= b.lenses + (b.mirror ? 1 : 0); ++i) {
        Element* e = newElementRecord();
        ASSERT_NE(e, nullptr);
        e->position = 10.0 * i;
        e->halfAperture = 100.0;
        e->name = "L";
        if (i <= b.lenses) {
            e->kind = ThinLens;
            e->matrixForward = e->matrixBackward = RayMatrix{1, 0, -0.1, 1};
        } else {
            e->kind = PlaneMirror;
            e->directionFactor = -1;
        }
        ASSERT_TRUE(linkElement(e));
    }
    setInitialVector(0, RayVector{1.0, 2.0});
}

// The same path as a plain loop: every passage is the free space of 10, then the lens (or the
// mirror's identity), there through the lenses and (with a mirror) back.
RayMatrix plainProduct(const LongBench& b)
{
    RayMatrix p = identityMatrix;
    auto pass = [&p](double c) {
        // p := [1 0; c 1]·[1 10; 0 1]·p
        const RayMatrix q = p;
        p.a = q.a + 10 * q.c;
        p.b = q.b + 10 * q.d;
        p.c = c * p.a + q.c;
        p.d = c * p.b + q.d;
    };
    const int passes = b.mirror ? 2 * b.lenses + 1 : b.lenses;
    for (int k = 0; k < passes; ++k)
        pass(b.mirror && k == b.lenses ? 0.0 : -0.1);
    return p;
}

TEST(LongBench, ThePathIsFollowedToItsEnd)
{
    for (const LongBench& b : benches) {
        SCOPED_TRACE(b.what);
        const RayMatrix plain = plainProduct(b);
        EXPECT_NEAR(plain.a, b.system.a, 1e-6);
        EXPECT_NEAR(plain.b, b.system.b, 1e-6);
        EXPECT_NEAR(plain.c, b.system.c, 1e-6);
        EXPECT_NEAR(plain.d, b.system.d, 1e-6);

        // "Berechnung der Gesamtmatrix": the product of every passage, and no notice.
        EXPECT_FALSE(runScriptedCommand([&] { build(b); }, "", computeSystemMatrix));
        const RayMatrix& m = systemMatrix();
        EXPECT_NEAR(m.a, plain.a, 1e-9);
        EXPECT_NEAR(m.b, plain.b, 1e-9);
        EXPECT_NEAR(m.c, plain.c, 1e-9);
        EXPECT_NEAR(m.d, plain.d, 1e-9);
        EXPECT_EQ(screenRow(8), "");

        // "Zeichnen", Esc: the table of initial and end vectors.
        EXPECT_FALSE(runScriptedCommand([&] { build(b); }, "<Esc>", [] {
            showDrawing();
            writeEndVectorTable();
        }));
        EXPECT_EQ(screenRow(3), b.tableRow);
        releaseAllElements();
    }
}

} // namespace
