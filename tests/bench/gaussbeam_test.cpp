// The Gaussian beam along the light path against textbook values worked out apart from the code:
// free propagation w(z) = w0·√(1 + (z/zR)²), R(z) = z·(1 + (zR/z)²), zR = π·w0²/λ; focusing by
// a thin lens (Self's waist transformation); a beam entering glass (q' = n·q: the same waist, zR
// n times longer); and two-mirror resonators from their g-parameters.
#include "bench/gaussbeam.h"

#include "bench/catalogue.h"
#include "bench/model.h"
#include "bench/placement.h"

#include "support/benches.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>

namespace {

constexpr double lambda = 0.000633;
constexpr double pi = std::numbers::pi;

class GaussBeam : public testing::Test {
protected:
    void SetUp() override
    {
        releaseAllElements();
        resetModel();
        resetGaussBeamSettings();
    }
    void TearDown() override
    {
        releaseAllElements();
        resetGaussBeamSettings();
    }
};

using namespace benches;

GaussianBeam beamFor(double w0, double waistDistance, bool eigenmode = false)
{
    EXPECT_TRUE(setInputWaist(w0, waistDistance));
    setEigenmodeInput(eigenmode);
    return currentGaussianBeam();
}

double relative(double value, double expected) { return std::fabs(value / expected - 1.0); }

// w0 = 0.5 at λ = 0.000633: zR = π·0.25/0.000633 = 1240.7554. A screen 1000 along the light
// from the source; the waist `waistDistance` behind the source, so the screen is z = 1000 -
// waistDistance behind the waist: w and R from the textbook formulas, worked out by hand
// (z = 1000: w 0.642178, R 2539.474; z = 500: w 0.539072, R 3578.948; z = 1300: w 0.724185,
// R 2484.211). The outgoing waist is the input waist itself, seen from the screen.
TEST_F(GaussBeam, FreePropagation)
{
    struct Case {
        const char* what;
        double sourceAt, screenAt;
        int direction;
        double waistDistance, w, r;
    } cases[] = {
        {"waist at the source", 0.0, 1000.0, 1, 0.0, 0.6421784, 2539.4739},
        {"waist 500 behind the source", 0.0, 1000.0, 1, 500.0, 0.5390717, 3578.9479},
        {"waist 300 before the source", 0.0, 1000.0, 1, -300.0, 0.7241853, 2484.2107},
        {"light running left", 1000.0, 0.0, -1, 0.0, 0.6421784, 2539.4739},
    };
    for (const Case& c : cases) {
        SetUp();
        source(c.sourceAt, c.direction);
        screen(c.screenAt);
        const GaussianBeam b = beamFor(0.5, c.waistDistance);
        ASSERT_EQ(b.outcome, BeamOutcome::Defined) << c.what;
        ASSERT_EQ(b.passages.size(), 1u) << c.what;
        const BeamPassage& p = b.passages[0];
        EXPECT_NEAR(p.entry.radius, c.w, 1e-6) << c.what;
        EXPECT_NEAR(p.entry.curvature, c.r, 1e-3) << c.what;
        EXPECT_NEAR(p.exit.radius, c.w, 1e-6) << c.what;  // a screen does nothing to the beam
        EXPECT_NEAR(b.input.radius, 0.5 * std::sqrt(1.0 + std::pow(c.waistDistance / 1240.7554, 2)), 1e-6) << c.what;
        ASSERT_TRUE(b.outgoingWaist) << c.what;
        EXPECT_NEAR(b.outgoingWaist->radius, 0.5, 1e-9) << c.what;
        EXPECT_NEAR(b.outgoingWaist->rayleighLength, 1240.7554, 1e-3) << c.what;
        EXPECT_NEAR(b.outgoingWaist->distance, c.waistDistance - 1000.0, 1e-9) << c.what;
        EXPECT_NEAR(b.outgoingWaist->position, c.sourceAt + c.direction * c.waistDistance, 1e-9) << c.what;
    }
}

// A waist w0 at distance s before a thin lens f is imaged (Self 1983) with magnification
// m = 1/√((1 - s/f)² + (zR/f)²) to w0' = m·w0 at s' = f + m²·(s - f) behind the lens.
//   w0 = 1 in the lens (s = 0), f = 200: zR = 4963.0216, m = 0.0402654, w0' = 0.0402654,
//     s' = 199.6757, zR' = m²·zR = 8.046539; the far-field limit λ·f/(π·w0) = 0.0402980 is within 0.1 %.
//   w0 = 0.2 at s = 300, f = 200: zR = 198.5209, m = 0.899747, w0' = 0.179949, s' = 280.9544,
//     zR' = m²·zR = 160.7114.
TEST_F(GaussBeam, FocusingByAThinLens)
{
    struct Case {
        double lensAt, w0, waistDistance, w0After, distanceAfter, rayleighAfter;
    } cases[] = {
        {100.0, 1.0, 100.0, 0.0402654, 199.6757, 8.046539},
        {300.0, 0.2, 0.0, 0.179949, 280.9544, 160.7114},
    };
    for (const Case& c : cases) {
        SetUp();
        lens(c.lensAt, 200.0);
        const GaussianBeam b = beamFor(c.w0, c.waistDistance);
        ASSERT_TRUE(b.outgoingWaist);
        EXPECT_LT(relative(b.outgoingWaist->radius, c.w0After), 2e-6) << c.lensAt;
        EXPECT_NEAR(b.outgoingWaist->distance, c.distanceAfter, 1e-3) << c.lensAt;
        EXPECT_NEAR(b.outgoingWaist->position, c.lensAt + c.distanceAfter, 1e-3) << c.lensAt;
        EXPECT_LT(relative(b.outgoingWaist->rayleighLength, c.rayleighAfter), 2e-6) << c.lensAt;
        // The lens keeps the radius and bends the wavefront: 1/R' = 1/R - 1/f.
        const BeamPassage& p = b.passages[0];
        EXPECT_DOUBLE_EQ(p.exit.radius, p.entry.radius);
        const double inverseR = std::isinf(p.entry.curvature) ? 0.0 : 1.0 / p.entry.curvature;
        EXPECT_NEAR(1.0 / p.exit.curvature, inverseR - 1.0 / 200.0, 1e-12);
    }
}

// Far field: w0 = 5 at the lens f = 100 has zR = π·25/λ = 124075.5 >> f; the focus lies in the
// focal plane and is w0' = λ·f/(π·w0) = 0.00402980 wide (the relative error is (f/zR)² ~ 6.5e-7).
TEST_F(GaussBeam, FarFieldLimitOfAFocusedBeam)
{
    lens(100.0, 100.0);
    const GaussianBeam b = beamFor(5.0, 100.0);
    ASSERT_TRUE(b.outgoingWaist);
    EXPECT_LT(relative(b.outgoingWaist->radius, 0.00402980), 1e-5);
    EXPECT_NEAR(b.outgoingWaist->position, 200.0, 1e-3);
}

// A plane interface from n = 1 to 1.5 at 100, a screen in the glass at 200. Inside the glass q is
// n times the q in air: with the waist w0 = 0.1 in the interface, the waist stays 0.1 and zR
// grows from π·0.01/λ = 49.6302 to 74.4453, so at the screen w = 0.1·√(1 + (100/74.4453)²) =
// 0.167462; with the waist at the source, 100 before the interface, the waist seen in the glass
// lies n·100 = 150 before it (bench -50), again 0.1 wide.
TEST_F(GaussBeam, ABeamEntersGlass)
{
    put(Refraction, refractionMatrices(1.0, 1.5), 100.0);
    screen(200.0);
    GaussianBeam b = beamFor(0.1, 100.0);
    ASSERT_EQ(b.passages.size(), 2u);
    EXPECT_DOUBLE_EQ(b.passages[0].entry.index, 1.0);
    EXPECT_NEAR(b.passages[0].exit.index, 1.5, 1e-12);
    EXPECT_NEAR(b.passages[0].exit.radius, 0.1, 1e-12);
    EXPECT_TRUE(std::isinf(b.passages[0].exit.curvature));
    EXPECT_NEAR(b.passages[1].entry.radius, 0.1674625, 1e-6);
    ASSERT_TRUE(b.outgoingWaist);
    EXPECT_NEAR(b.outgoingWaist->radius, 0.1, 1e-12);
    EXPECT_NEAR(b.outgoingWaist->rayleighLength, 74.44532, 1e-4);
    EXPECT_NEAR(b.outgoingWaist->position, 100.0, 1e-9);
    EXPECT_NEAR(b.outgoingWaist->index, 1.5, 1e-12);

    b = beamFor(0.1, 0.0);
    ASSERT_TRUE(b.outgoingWaist);
    EXPECT_NEAR(b.outgoingWaist->radius, 0.1, 1e-12);
    EXPECT_NEAR(b.outgoingWaist->rayleighLength, 74.44532, 1e-4);
    EXPECT_NEAR(b.outgoingWaist->position, -50.0, 1e-9);
}

// Two mirrors with nothing between them, L apart, g = 1 - L/R (textbook, λ = 0.000633):
//   w1² = (λL/π)·√(g2 / (g1·(1 - g1·g2))), w2 likewise with g1 and g2 exchanged;
//   the Gouy phase of a round trip 2·arccos(±√(g1·g2)) (the sign of g1).
// Symmetric, R = 1000, L = 500, g = 0.5: w0² = (λL/π)·√((1 + g)/(4·(1 - g))), w0 = 0.29538 in
// the middle, 0.34107 on the mirrors, zR = √(L·(2R - L))/2 = 433.0127, Gouy 120°.
// Half-symmetric, plane mirror and R = 1000 at L = 500 (g1 = 1, g2 = 0.5): the waist on the
// plane mirror, w0² = (λ/π)·√(L·(R - L)), w0 = 0.317404; on the curved one 0.448877; Gouy 90°.
TEST_F(GaussBeam, StableResonators)
{
    struct Case {
        const char* what;
        bool planeLeft;
        double waistAt, waist, onStart, onOther, gouyDegrees;
    } cases[] = {
        {"symmetric", false, 250.0, 0.29538, 0.34107, 0.34107, 120.0},
        {"half-symmetric", true, 0.0, 0.317404, 0.448877, 0.317404, 90.0},
    };
    for (const Case& c : cases) {
        SetUp();
        source(250.0, 1);
        if (c.planeLeft)
            planeMirror(0.0);
        else
            mirror(0.0, 1000.0);
        Element* right = mirror(500.0, -1000.0);
        const GaussianBeam b = beamFor(0.5, 0.0, true);
        ASSERT_TRUE(b.endless) << c.what;
        ASSERT_TRUE(b.resonator) << c.what;
        const ResonatorMode& m = *b.resonator;
        ASSERT_EQ(m.kind, EigenmodeKind::Exists) << c.what;
        ASSERT_EQ(m.waists.size(), 1u) << c.what;
        EXPECT_NEAR(m.waists[0].position, c.waistAt, 1e-6) << c.what;
        EXPECT_NEAR(m.waists[0].radius, c.waist, 5e-6) << c.what;
        EXPECT_EQ(m.mirrors[0].element, right) << c.what;  // the light meets the right mirror first
        EXPECT_NEAR(m.mirrors[0].radius, c.onStart, 5e-6) << c.what;
        EXPECT_NEAR(m.mirrors[1].radius, c.onOther, 5e-6) << c.what;
        EXPECT_NEAR(m.gouyPhase * 180.0 / pi, c.gouyDegrees, 1e-9) << c.what;
        // The table follows the mode once round: it ends where it started.
        ASSERT_TRUE(b.fromEigenmode) << c.what;
        ASSERT_EQ(b.passages.size(), 2u) << c.what;
        EXPECT_NEAR(std::abs(b.passages.back().exit.q - m.start.q), 0.0, 1e-9) << c.what;
    }
    // The symmetric mode's Rayleigh length.
    SetUp();
    source(250.0, 1);
    mirror(0.0, 1000.0);
    mirror(500.0, -1000.0);
    EXPECT_NEAR(beamFor(0.5, 0.0, true).resonator->waists[0].rayleighLength, 433.0127, 1e-4);
}

// Two plane mirrors 500 apart with a thin lens f = 200 in the middle (d = 250 each side): the
// half trip T(d)·L(f)·T(d) = [1 - d/f, 2d - d²/f; -1/f, 1 - d/f] = [-0.25 187.5; -0.005 -0.25]
// takes a plane wavefront q = i·zR on one mirror to one on the other when zR² = -B/C = 37500:
// zR = 193.6492, a waist w0 = √(λ·zR/π) = 0.197530 on each mirror, two waists in all. The
// Gouy phase of a round trip is twice that of the half trip, 2·arccos(A) = 2·104.4775°.
TEST_F(GaussBeam, AResonatorWithALensHasAWaistOnEachPlaneMirror)
{
    source(100.0, 1);
    planeMirror(0.0);
    lens(250.0, 200.0);
    planeMirror(500.0);
    const GaussianBeam b = beamFor(0.5, 0.0, true);
    ASSERT_TRUE(b.resonator);
    const ResonatorMode& m = *b.resonator;
    ASSERT_EQ(m.kind, EigenmodeKind::Exists);
    ASSERT_EQ(m.waists.size(), 2u);
    EXPECT_NEAR(m.waists[0].position, 500.0, 1e-6);
    EXPECT_NEAR(m.waists[1].position, 0.0, 1e-6);
    for (const BeamWaist& w : m.waists) {
        EXPECT_NEAR(w.radius, 0.197530, 1e-6);
        EXPECT_NEAR(w.rayleighLength, 193.6492, 1e-4);
    }
    EXPECT_NEAR(m.mirrors[0].radius, 0.197530, 1e-6);
    EXPECT_NEAR(m.mirrors[1].radius, 0.197530, 1e-6);
    EXPECT_NEAR(m.gouyPhase * 180.0 / pi, 2.0 * 104.4775, 1e-3);
}

// Resonators without an eigenmode: R = 1000 at L = 2500 (g = -1.5, g1·g2 = 2.25: unstable);
// plane mirrors (g1 = g2 = 1, marginal: the round trip [1 2L; 0 1]); the confocal one, R = L =
// 1000 (g = 0): the round trip is -I, so every beam comes back as it left.
TEST_F(GaussBeam, ResonatorsWithoutEigenmode)
{
    struct Case {
        const char* what;
        double left, right, length;
        EigenmodeKind kind;
    } cases[] = {
        {"unstable", 1000.0, -1000.0, 2500.0, EigenmodeKind::Unstable},
        {"plane mirrors", 0.0, 0.0, 500.0, EigenmodeKind::Marginal},
        {"confocal", 1000.0, -1000.0, 1000.0, EigenmodeKind::Identity},
    };
    for (const Case& c : cases) {
        SetUp();
        source(100.0, 1);
        c.left == 0.0 ? planeMirror(0.0) : mirror(0.0, c.left);
        c.right == 0.0 ? planeMirror(c.length) : mirror(c.length, c.right);
        GaussianBeam b = beamFor(0.5, 0.0, true);
        ASSERT_TRUE(b.resonator) << c.what;
        EXPECT_EQ(b.resonator->kind, c.kind) << c.what;
        EXPECT_EQ(b.outcome, BeamOutcome::NoEigenmode) << c.what;
        EXPECT_TRUE(b.passages.empty()) << c.what;
        // A given beam goes from the source once round: to the right mirror, the left one and
        // the right one again.
        b = beamFor(0.5, 0.0, false);
        EXPECT_EQ(b.outcome, BeamOutcome::Defined) << c.what;
        ASSERT_EQ(b.passages.size(), 3u) << c.what;
        EXPECT_FALSE(b.outgoingWaist) << c.what;
        if (c.kind == EigenmodeKind::Identity) {
            EXPECT_NEAR(std::abs(b.passages[2].exit.q - b.passages[0].exit.q), 0.0, 1e-9) << c.what;
        }
    }
}

// The eigenmode asked for on a path that ends: the given beam is taken.
TEST_F(GaussBeam, EigenmodeOnAPathThatEnds)
{
    screen(100.0);
    const GaussianBeam b = beamFor(0.5, 0.0, true);
    EXPECT_FALSE(b.endless);
    EXPECT_FALSE(b.fromEigenmode);
    EXPECT_FALSE(b.resonator);
    EXPECT_EQ(b.outcome, BeamOutcome::Defined);
    EXPECT_NEAR(b.passages[0].entry.radius, 0.5 * std::sqrt(1.0 + std::pow(100.0 / 1240.7554, 2)), 1e-6);
}

// No beam maps to a beam through a matrix with det M <= 0: the beam ends before that element.
// No element met: nothing at all.
TEST_F(GaussBeam, WhereTheBeamIsNotDefined)
{
    lens(50.0, 100.0);
    Element* flip = put(FreeMatrix, ElementMatrices{{1.0, 0.0, 0.0, -1.0}, {1.0, 0.0, 0.0, -1.0}}, 100.0);
    screen(200.0);
    GaussianBeam b = beamFor(0.5, 0.0);
    EXPECT_EQ(b.outcome, BeamOutcome::Undefined);
    EXPECT_EQ(b.failedAt, flip);
    EXPECT_EQ(b.passages.size(), 1u);
    EXPECT_FALSE(b.outgoingWaist);

    SetUp();
    lens(-50.0, 100.0);
    b = beamFor(0.5, 0.0);
    EXPECT_EQ(b.outcome, BeamOutcome::NoElement);
    EXPECT_TRUE(b.passages.empty());
}

TEST_F(GaussBeam, SettersRefuseWhatIsNoBeam)
{
    struct Case {
        double wavelength, radius, distance;
        bool accepted;
    } cases[] = {
        {0.000633, 0.5, 0.0, true},       {0.0, 0.5, 0.0, false},      {-1.0, 0.5, 0.0, false},
        {NAN, 0.5, 0.0, false},           {0.000633, 0.0, 0.0, false}, {0.000633, -0.1, 0.0, false},
        {0.000633, 0.5, HUGE_VAL, false}, {0.001, 2.0, -30.0, true},
    };
    for (const Case& c : cases) {
        resetGaussBeamSettings();
        GaussBeamSettings s;
        s.wavelength = c.wavelength;
        s.waistRadius = c.radius;
        s.waistDistance = c.distance;
        EXPECT_EQ(setGaussBeamSettings(s), c.accepted) << c.wavelength << " " << c.radius << " " << c.distance;
        const GaussBeamSettings expected = c.accepted ? s : GaussBeamSettings{};
        EXPECT_EQ(gaussBeamSettings().wavelength, expected.wavelength);
        EXPECT_EQ(gaussBeamSettings().waistRadius, expected.waistRadius);
        EXPECT_EQ(gaussBeamSettings().waistDistance, expected.waistDistance);
    }
}

}  // namespace
