// The paraxial data of a bench: cardinal points, focal lengths, the image of the light-source
// plane, the light path's end and the round trip of an endless path, against values worked out
// by hand (ray matrices multiplied on paper, textbook lens and resonator formulas).
#include "bench/paraxial.h"

#include "bench/catalogue.h"
#include "bench/model.h"
#include "bench/placement.h"

#include "support/benches.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

namespace {

class Paraxial : public testing::Test {
protected:
    void SetUp() override
    {
        releaseAllElements();
        resetModel();
    }
    void TearDown() override { releaseAllElements(); }
};

using namespace benches;

constexpr double tight = 1e-9;

void expectPoint(const std::optional<AxisPoint>& p, double distance, double position, const char* what)
{
    ASSERT_TRUE(p.has_value()) << what;
    EXPECT_NEAR(p->distance, distance, tight) << what;
    EXPECT_NEAR(p->position, position, tight) << what;
}

// Light running right from 0 through a thin lens f = 100 at 0: M = [1 0; -0.01 1]. F' lies
// f = 100 behind the lens, F 100 before it, both principal planes in the lens.
TEST_F(Paraxial, ThinLensAtTheSource)
{
    source(0, 1);
    lens(0.0, 100.0);
    ParaxialData d = currentParaxialData();
    EXPECT_EQ(d.outcome, PathOutcome::Ends);
    EXPECT_FALSE(d.afocal);
    EXPECT_NEAR(*d.efl, 100.0, tight);
    EXPECT_NEAR(*d.frontEfl, 100.0, tight);
    expectPoint(d.backFocalPoint, 100.0, 100.0, "F'");
    expectPoint(d.frontFocalPoint, -100.0, -100.0, "F");
    expectPoint(d.backPrincipalPlane, 0.0, 0.0, "H'");
    expectPoint(d.frontPrincipalPlane, 0.0, 0.0, "H");
    EXPECT_TRUE(d.determinantIsOne);
}

// Space 50, then a lens f = 100: M = [1 0; -0.01 1][1 50; 0 1] = [1 50; -0.01 0.5].
// F' = -A/C = 100 behind the lens (bench 150); F = D/C = -50, so 50 before the source (the
// lens's own focal point at 50 - 100); H = (D - 1)/C = 50, the lens; H' = (1 - A)/C = 0.
TEST_F(Paraxial, SpaceThenLens)
{
    source(0, 1);
    lens(50.0, 100.0);
    ParaxialData d = currentParaxialData();
    EXPECT_NEAR(d.system.a, 1.0, tight);
    EXPECT_NEAR(d.system.b, 50.0, tight);
    EXPECT_NEAR(d.system.c, -0.01, tight);
    EXPECT_NEAR(d.system.d, 0.5, tight);
    EXPECT_NEAR(*d.efl, 100.0, tight);
    expectPoint(d.backFocalPoint, 100.0, 150.0, "F'");
    expectPoint(d.frontFocalPoint, -50.0, -50.0, "F");
    expectPoint(d.frontPrincipalPlane, 50.0, 50.0, "H");
    expectPoint(d.backPrincipalPlane, 0.0, 50.0, "H'");
    // The source plane is 50 before the lens: 1/s' = 1/100 - 1/50, s' = -100, a virtual image
    // 100 before the lens (bench -50), magnified -s'/s = 2.
    ASSERT_TRUE(d.image.has_value());
    EXPECT_TRUE(d.image->isVirtual);
    EXPECT_NEAR(d.image->point.distance, -100.0, tight);
    EXPECT_NEAR(d.image->point.position, -50.0, tight);
    EXPECT_NEAR(d.image->magnification, 2.0, tight);
}

// The default thick lens (radii mode: R1 = 200, R2 = -200, l = 15, n = 1.5) with its left vertex
// at the source. Lensmaker's equation for a thick lens:
//   1/f = (n - 1) (1/R1 - 1/R2 + (n - 1) l / (n R1 R2)) = 0.5 (0.01 - 7.5/60000) = 0.0049375,
//   f = 202.5316; back focal distance f (1 - (n - 1) l / (n R1)) = f * 0.975 = 197.4684, from
//   the right vertex at 15. The principal planes lie f (n - 1) l / (n R) = 5.0633 inside each
//   vertex: H at 5.0633, H' 5.0633 before the right vertex (bench 9.9367).
TEST_F(Paraxial, DefaultThickLens)
{
    source(0, 1);
    put(ThickLens, thickLensMatricesFromRadii(200.0, -200.0, 15.0, 1.5), 0.0, 15.0);
    ParaxialData d = currentParaxialData();
    const double f = 1.0 / 0.0049375;
    EXPECT_NEAR(*d.efl, f, 1e-9);
    EXPECT_NEAR(*d.efl, 202.5316, 5e-5);
    expectPoint(d.backFocalPoint, 0.975 * f, 15.0 + 0.975 * f, "F'");
    EXPECT_NEAR(d.backFocalPoint->distance, 197.4684, 5e-5);
    expectPoint(d.frontFocalPoint, -0.975 * f, -0.975 * f, "F");
    expectPoint(d.frontPrincipalPlane, 0.025 * f, 0.025 * f, "H");
    expectPoint(d.backPrincipalPlane, -0.025 * f, 15.0 - 0.025 * f, "H'");
    EXPECT_DOUBLE_EQ(d.exitPlane, 15.0);
    EXPECT_TRUE(d.determinantIsOne);  // one medium (air) before and behind
}

// Kepler telescope: objective f1 = 200 at 100, eyepiece f2 = 50 at 350 (focal points meet at
// 300). Afocal; angular magnification -f1/f2 = -4, lateral -f2/f1 = -0.25. The source plane,
// 100 before the objective, gives a virtual image at 1/s' = 1/200 - 1/100 (s' = -200, bench
// -100), which the eyepiece (450 away) images at 1/s' = 1/50 - 1/450, s' = 56.25 behind it.
TEST_F(Paraxial, KeplerTelescopeIsAfocal)
{
    source(0, 1);
    lens(100.0, 200.0);
    lens(350.0, 50.0);
    ParaxialData d = currentParaxialData();
    EXPECT_TRUE(d.afocal);
    EXPECT_FALSE(d.efl.has_value());
    EXPECT_FALSE(d.backFocalPoint.has_value());
    EXPECT_NEAR(d.system.d, -4.0, tight);
    EXPECT_NEAR(d.system.a, -0.25, tight);
    ASSERT_TRUE(d.image.has_value());
    EXPECT_NEAR(d.image->point.distance, 56.25, tight);
    EXPECT_NEAR(d.image->point.position, 406.25, tight);
    EXPECT_NEAR(d.image->magnification, -0.25, tight);
    EXPECT_FALSE(d.image->isVirtual);

    // A screen at 600: the image lies 193.75 before it, in the free stretch behind the eyepiece,
    // which the light crosses: still real. The Galilean telescope (f1 = 250 at 100, f2 = -62.5
    // at 287.5) images the source plane 1/s' = 1/250 - 1/100 (s' = -166.67, bench -66.67) and
    // then 1/s' = -1/62.5 - 1/354.17, s' = -53.125 (bench 234.375), before its eyepiece: virtual.
    screen(600.0);
    d = currentParaxialData();
    EXPECT_NEAR(d.image->point.distance, -193.75, tight);
    EXPECT_FALSE(d.image->isVirtual);
    releaseAllElements();
    lens(100.0, 250.0);
    lens(287.5, -62.5);
    screen(600.0);
    d = currentParaxialData();
    EXPECT_TRUE(d.afocal);
    EXPECT_NEAR(d.image->point.position, 234.375, 1e-9);
    EXPECT_TRUE(d.image->isVirtual);

    // f1 = 300 and f2 = 70, 370 apart: 1/300 and 1/70 have no exact binary form, and C comes
    // out as a residue of rounding (about 1e-18), not as 0; the telescope is afocal all the same.
    releaseAllElements();
    lens(10.0, 300.0);
    lens(380.0, 70.0);
    d = currentParaxialData();
    EXPECT_TRUE(d.afocal);
    EXPECT_NEAR(d.system.d, -300.0 / 70.0, tight);
}

// A concave mirror (R = -200 in the dialog's convention: centre to the left, at 0) at 200:
// f = R/2 = 100, so the light comes back and F' lies 100 in front of the mirror (bench 100);
// the source plane, at the centre of curvature, is imaged onto itself inverted.
TEST_F(Paraxial, ConcaveMirrorSendsTheFocusBack)
{
    source(0, 1);
    mirror(200.0, -200.0);
    ParaxialData d = currentParaxialData();
    EXPECT_EQ(d.reversals, 1);
    EXPECT_EQ(d.exitDirection, -1);
    EXPECT_NEAR(*d.efl, 100.0, tight);
    expectPoint(d.backFocalPoint, 100.0, 100.0, "F'");
    expectPoint(d.backPrincipalPlane, 0.0, 200.0, "H'");
    ASSERT_TRUE(d.image.has_value());
    EXPECT_NEAR(d.image->point.position, 0.0, tight);
    EXPECT_NEAR(d.image->magnification, -1.0, tight);
    EXPECT_FALSE(d.image->isVirtual);
}

// Light running left from 300 through a lens f = 100 at 200: M = [1 100; -0.01 0]. F' lies 100
// further left (bench 100); F = D/C = 0 is the source plane itself, so the image lies at
// infinity.
TEST_F(Paraxial, LightRunningLeft)
{
    source(300, -1);
    lens(200.0, 100.0);
    ParaxialData d = currentParaxialData();
    EXPECT_EQ(d.sourceDirection, -1);
    expectPoint(d.backFocalPoint, 100.0, 100.0, "F'");
    expectPoint(d.frontFocalPoint, 0.0, 300.0, "F");
    expectPoint(d.frontPrincipalPlane, 100.0, 200.0, "H");
    ASSERT_TRUE(d.image.has_value());
    EXPECT_TRUE(d.image->atInfinity);
    EXPECT_TRUE(std::isinf(d.image->magnification));
}

// A spherical interface R = 100 (centre to the right) from n1 = 1 to n2 = 1.5 at 100. Textbook
// single surface: f' = n2 R / (n2 - n1) = 300 behind it, f = n1 R / (n2 - n1) = 200 before it,
// principal planes in the vertex, nodal points in the centre of curvature (bench 200); and
// det M = n1/n2 = 2/3.
TEST_F(Paraxial, InterfaceWithDifferentMedia)
{
    source(0, 1);
    put(SphericalInterface, sphericalInterfaceMatrices(100.0, 1.0, 1.5), 100.0);
    ParaxialData d = currentParaxialData();
    EXPECT_NEAR(d.determinant, 2.0 / 3.0, tight);
    EXPECT_FALSE(d.determinantIsOne);
    EXPECT_NEAR(*d.efl, 300.0, tight);
    EXPECT_NEAR(*d.frontEfl, 200.0, tight);
    expectPoint(d.backFocalPoint, 300.0, 400.0, "F'");
    expectPoint(d.frontFocalPoint, -100.0, -100.0, "F");
    expectPoint(d.frontPrincipalPlane, 100.0, 100.0, "H");
    expectPoint(d.backPrincipalPlane, 0.0, 100.0, "H'");
    expectPoint(d.frontNodalPoint, 200.0, 200.0, "N");
    expectPoint(d.backNodalPoint, 100.0, 200.0, "N'");
}

// 2f-2f: lens f = 100 at 200, source at 0: the image forms 2f = 200 behind the lens, inverted
// at scale -1. With a screen there, B = 0 and the exit plane itself is the image plane.
TEST_F(Paraxial, TwoFTwoFImage)
{
    source(0, 1);
    lens(200.0, 100.0);
    ParaxialData d = currentParaxialData();
    ASSERT_TRUE(d.image.has_value());
    EXPECT_FALSE(d.image->atExitPlane);
    EXPECT_NEAR(d.image->point.distance, 200.0, tight);
    EXPECT_NEAR(d.image->point.position, 400.0, tight);
    EXPECT_NEAR(d.image->magnification, -1.0, tight);

    screen(400.0);
    d = currentParaxialData();
    EXPECT_TRUE(d.image->atExitPlane);
    EXPECT_EQ(d.image->point.position, 400.0);
    EXPECT_NEAR(d.image->magnification, -1.0, tight);
}

// Cat's eye: lens f = 150 at 250 with a plane mirror in its focal plane at 400, a screen at 20,
// source at 100 running right. By hand: F(150) L F(300) L = [-1 150; 0 -1], then F(230) to the
// screen: [-1 -80; 0 -1]. Afocal, every bundle comes back reversed (D = -1); the source plane is
// imaged onto itself (d = -B/D = -80 before the screen, which the light leaves running left:
// bench 20 + 80 = 100). The light passes through that image on its way from the lens (at 250)
// to the screen: a real image.
TEST_F(Paraxial, CatsEyePathAndImage)
{
    source(100, 1);
    screen(20.0);
    lens(250.0, 150.0);
    planeMirror(400.0);
    ParaxialData d = currentParaxialData();
    EXPECT_EQ(d.passages, 4);
    EXPECT_EQ(d.reversals, 1);
    EXPECT_EQ(d.exitPlane, 20.0);
    EXPECT_EQ(d.exitDirection, -1);
    EXPECT_EQ(d.lastElement, bench().head);
    EXPECT_TRUE(d.afocal);
    EXPECT_NEAR(d.system.b, -80.0, 1e-9);
    EXPECT_NEAR(d.system.d, -1.0, tight);
    EXPECT_FALSE(d.image->isVirtual);
    EXPECT_NEAR(d.image->point.position, 100.0, 1e-9);
    EXPECT_NEAR(d.image->magnification, -1.0, tight);
}

TEST_F(Paraxial, NoElementInThePath)
{
    source(100, 1);
    lens(50.0, 100.0);  // behind the source
    ParaxialData d = currentParaxialData();
    EXPECT_EQ(d.outcome, PathOutcome::Ends);
    EXPECT_EQ(d.passages, 0);
    EXPECT_EQ(d.lastElement, nullptr);
    EXPECT_EQ(d.exitPlane, 100.0);
    EXPECT_TRUE(d.afocal);
}

struct Resonator {
    const char* what;
    std::function<void()> build;
    double g1, g2;   // NaN: no g-parameters
    double m;        // half trace
    Stability verdict;
};

// Two mirrors around the source at 100, light running right: the period starts at the right
// mirror (met first). Resonator theory: g = 1 - L/R (R > 0 concave), m = (A + D)/2 = 2 g1 g2 - 1,
// stable for 0 < g1 g2 < 1. Concave R 500 is R = -500 on the right, +500 on the left.
TEST_F(Paraxial, RoundTripOfTwoMirrors)
{
    const double none = std::nan("");
    const Resonator cases[] = {
        // L 400: g = 1 - 400/500 = 0.2, m = 2 * 0.04 - 1 = -0.92.
        {"concave R 500, L 400", [] { mirror(-100.0, 500.0); mirror(300.0, -500.0); }, 0.2, 0.2, -0.92,
         Stability::Stable},
        // L 1100: g = 1 - 2.2 = -1.2, g1 g2 = 1.44, m = 1.88.
        {"concave R 500, L 1100", [] { mirror(-500.0, 500.0); mirror(600.0, -500.0); }, -1.2, -1.2, 1.88,
         Stability::Unstable},
        // Confocal, L = R = 500: g = 0, m = -1 (1/500 has no exact binary form: within rounding).
        {"confocal", [] { mirror(-100.0, 500.0); mirror(400.0, -500.0); }, 0.0, 0.0, -1.0, Stability::Marginal},
        // Concentric, L = 2R: g = -1, m = 1. The mirrors' distance 165.76 - 10.36 and 2/77.7
        // are rounded, so m comes out a few units of the last place below 1.
        {"concentric", [] { mirror(10.36, 77.7); mirror(165.76, -77.7); }, -1.0, -1.0, 1.0, Stability::Marginal},
        // Two plane mirrors: g = 1, m = 1.
        {"plane-plane", [] { planeMirror(0.0); planeMirror(300.0); }, 1.0, 1.0, 1.0, Stability::Marginal},
        // A lens f = 100 midway between plane mirrors 400 apart: one way is F(s) L F(s) with
        // s = 200, [1 - s/f, 2s - s^2/f; -1/f, 1 - s/f] = [-1 0; -0.01 -1]; the way back is the
        // same, so the period is its square [1 0; 0.02 1]: m = 1. No g with a lens between.
        {"lens between plane mirrors", [] { planeMirror(-100.0); lens(100.0, 100.0); planeMirror(300.0); }, none, none,
         1.0, Stability::Marginal},
    };
    for (const Resonator& c : cases) {
        releaseAllElements();
        resetModel();
        source(100, 1);
        c.build();
        ParaxialData d = currentParaxialData();
        EXPECT_EQ(d.outcome, PathOutcome::Endless) << c.what;
        ASSERT_TRUE(d.roundTrip.has_value()) << c.what;
        const RoundTrip& t = *d.roundTrip;
        EXPECT_NEAR(t.halfTrace, c.m, 1e-12) << c.what;
        EXPECT_EQ(t.stable, c.verdict) << c.what;
        EXPECT_EQ(t.mirrorPair, !std::isnan(c.g1)) << c.what;
        if (t.mirrorPair) {
            EXPECT_NEAR(t.g1, c.g1, 1e-12) << c.what;
            EXPECT_NEAR(t.g2, c.g2, 1e-12) << c.what;
        }
        EXPECT_NEAR(t.matrix.a * t.matrix.d - t.matrix.b * t.matrix.c, 1.0, 1e-12) << c.what;
    }
}

// Concave R 500 at L 400, from the right mirror (c2 = c1 = -0.004): M1 F(L) M2 F(L) by hand
//   A = 1 + L c = -0.6, B = 2L + c L^2 = 160, C = c (1 + L c) + c = -0.0016,
//   D = c (2L + c L^2) + 1 + c L = -1.24.
TEST_F(Paraxial, RoundTripMatrixStartsAtTheFirstMirrorMet)
{
    source(200, 1);
    mirror(0.0, 500.0);
    Element* right = mirror(400.0, -500.0);
    ParaxialData d = currentParaxialData();
    ASSERT_TRUE(d.roundTrip.has_value());
    const RoundTrip& t = *d.roundTrip;
    EXPECT_EQ(t.start, right);
    EXPECT_EQ(t.other, bench().head);
    EXPECT_EQ(t.startPlane, 400.0);
    EXPECT_EQ(t.direction, -1);
    EXPECT_EQ(t.passages, 2);
    EXPECT_NEAR(t.length, 400.0, tight);
    EXPECT_NEAR(t.matrix.a, -0.6, 1e-12);
    EXPECT_NEAR(t.matrix.b, 160.0, 1e-9);
    EXPECT_NEAR(t.matrix.c, -0.0016, 1e-15);
    EXPECT_NEAR(t.matrix.d, -1.24, 1e-12);
    EXPECT_STREQ(stabilityName(t.stable), "stabil");
}

// The two-mirror beam expander: convex R 200 at 440 (met first from the source at 300), concave
// R 1000 (seen from the right) at 40; L = 400 = f1 + f2 = 500 - 100, a confocal unstable
// resonator: g1 = 1 - 400/(-200) = 3, g2 = 1 - 400/1000 = 0.6, m = 2 * 1.8 - 1 = 2.6.
TEST_F(Paraxial, UnstableBeamExpander)
{
    source(300, 1);
    mirror(40.0, 1000.0);
    mirror(440.0, 200.0);
    ParaxialData d = currentParaxialData();
    ASSERT_TRUE(d.roundTrip.has_value());
    EXPECT_NEAR(d.roundTrip->g1, 3.0, 1e-12);
    EXPECT_NEAR(d.roundTrip->g2, 0.6, 1e-12);
    EXPECT_NEAR(d.roundTrip->halfTrace, 2.6, 1e-12);
    EXPECT_EQ(d.roundTrip->stable, Stability::Unstable);
}

// Gains of 1e200 twice in a row leave the range of a double: no data is made up.
TEST_F(Paraxial, OverflowIsReported)
{
    source(0, 1);
    put(FreeMatrix, ElementMatrices{{1e200, 0, 0, 1e-200}, {1e200, 0, 0, 1e-200}}, 10.0);
    put(FreeMatrix, ElementMatrices{{1e200, 0, 0, 1e-200}, {1e200, 0, 0, 1e-200}}, 20.0);
    ParaxialData d = currentParaxialData();
    EXPECT_EQ(d.outcome, PathOutcome::Overflow);
    EXPECT_FALSE(d.image.has_value());
    EXPECT_FALSE(d.roundTrip.has_value());
}

} // namespace
