// The drawing screen's Gaussian beam (F4): where the envelope ±w stands for beams worked out by
// hand, F4 twice giving the picture back, the envelope following a live move without a trace,
// a resonator's eigenmode between its mirrors, and the picture of a focused beam as a golden image.
#include "graphics/beamenvelope.h"

#include "bench/gaussbeam.h"
#include "graphics/drawingscreen.h"
#include "graphics/raytrace.h"
#include "picture_support.h"
#include "platform/font.h"
#include "support/benches.h"
#include "support/script.h"
#include "support/session.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace benches;

constexpr int envelopeColour = 11;

int pixel(int column, int row) { return framebufferPixels()[row * framebufferWidth + column]; }
// The pixel at bench x (default margins: picture x = bench x) and bench height h under y scale
// `yScale` (picture y = 175 - h / yScale).
int pixelAt(double x, double h, double yScale) { return pixel(columnOf(x), rowOf(175.0 - h / yScale)); }

// The drawing of the bench that `setup` builds, then `keys` on the drawing screen; the script
// runs out there, with the picture on the screen.
void drawingOf(const std::function<void()>& setup, const std::string& keys)
{
    std::string error;
    ASSERT_TRUE(loadFonts(error)) << error;  // the labels' glyphs
    startScript(keys, {}, [&] {
        // The world window the program's start sets.
        setWorldWindow(-5, 645, 0, 355);
        mapWorldRectangle(-5, 645, 355, -5, -5, 645, 355, -5);
        setup();
    });
    EXPECT_FALSE(runScripted([] { showDrawing(); }));
}

// A thin lens f = 200 at 200, the beam's waist w0 = 0.5 at the source (0), λ = 0.000633; one
// parallel ray at height 0.3; y scale 0.005 (0.5 bench units are 100 picture units).
constexpr double focusScale = 0.005;
void focusedBeam()
{
    lens(200.0, 200.0);
    setYScale(focusScale);
    setVectorCount(1);
    setInitialVector(0, RayVector{0.3, 0.0});
}

// zR = π·0.25/λ = 1240.7554. At x = 100: w = 0.5·√(1 + (100/zR)²) = 0.501621. The waist 200
// before the lens, s = f: Self's magnification m = 1/√((1 - s/f)² + (zR/f)²) = f/zR = 0.161192,
// the new waist m·w0 = 0.080596 at s' = f + m²·(s - f) = f behind the lens (400); there the
// curves stand 16.12 picture units above and below the axis and the axis between them is dark.
// At 600, z = 200 behind that waist with zR' = m²·zR = 32.2384: w = 0.080596·√(1 + (200/32.2384)²)
// = 0.506469.
TEST(BeamEnvelope, StandsWhereTheBeamFormulasPutIt)
{
    drawingOf(focusedBeam, "<F4>");
    EXPECT_TRUE(beamEnvelopeOn());
    struct Point {
        double x, w;
    } points[] = {{100.0, 0.501621}, {400.0, 0.080596}, {600.0, 0.506469}};
    for (const Point& p : points) {
        EXPECT_EQ(pixelAt(p.x, p.w, focusScale), envelopeColour) << p.x;
        EXPECT_EQ(pixelAt(p.x, -p.w, focusScale), envelopeColour) << p.x;
        EXPECT_EQ(pixelAt(p.x, 0.8 * p.w, focusScale), 0) << p.x;
        EXPECT_EQ(pixelAt(p.x, 1.2 * p.w, focusScale), 0) << p.x;
    }
    expectGoldenPicture("beam-focused");
}

TEST(BeamEnvelope, F4TwiceGivesThePictureBack)
{
    drawingOf(focusedBeam, "");
    const std::vector<uint8_t> plain = framebufferCopy();
    drawingOf(focusedBeam, "<F4><F4>");
    EXPECT_FALSE(beamEnvelopeOn());
    EXPECT_TRUE(framebufferCopy() == plain);
    // F4 does not leave the drawing screen: the next key still moves the cursor.
    drawingOf(focusedBeam, "6");
    const std::string readout = drawingScreenReadout();
    drawingOf(focusedBeam, "<F4>6");
    EXPECT_EQ(drawingScreenReadout(), readout);
}

// "0" picks the lens for a live move: five steps of "6" take it to 205, where the new waist lies
// at s' = f + m²·(s - f) = 200.13 behind it (405.13), and five steps back leave exactly the
// picture of the moment the lens was picked: every envelope drawn on the way was taken away.
TEST(BeamEnvelope, FollowsALiveMoveWithoutATrace)
{
    drawingOf(focusedBeam, "<F4>" + repeatKeys("6", 200) + "0");
    const std::vector<uint8_t> picked = framebufferCopy();
    drawingOf(focusedBeam, "<F4>" + repeatKeys("6", 200) + "0" + repeatKeys("6", 5));
    EXPECT_EQ(pixelAt(405.0, 0.080596, focusScale), envelopeColour);
    EXPECT_EQ(pixelAt(405.0, -0.080596, focusScale), envelopeColour);
    drawingOf(focusedBeam, "<F4>" + repeatKeys("6", 200) + "0" + repeatKeys("6", 5) + repeatKeys("4", 5));
    EXPECT_TRUE(framebufferCopy() == picked);
}

// The symmetric resonator R = 1000, L = 500 (mirrors at 70 and 570, the source between) with
// its eigenmode chosen: w0 = 0.29538 in the middle (320), zR = √(L·(2R - L))/2 = 433.0127, so
// 10 from the middle (beside the light source's mark) w = 0.29546 and 5 before each mirror
// w = 0.29538·√(1 + (245/433.0127)²) = 0.33939 (0.34107 on the mirror itself); drawn only
// between the mirrors, nothing beyond them.
TEST(BeamEnvelope, EigenmodeBetweenTheMirrors)
{
    constexpr double scale = 0.004;
    drawingOf(
        [] {
            source(320.0, 1);
            mirror(70.0, 1000.0);
            mirror(570.0, -1000.0);
            setYScale(scale);
            setVectorCount(1);
            setInitialVector(0, RayVector{0.0, 0.0});
            setEigenmodeInput(true);
        },
        "<F4>");
    EXPECT_EQ(pixelAt(330.0, 0.29546, scale), envelopeColour);
    EXPECT_EQ(pixelAt(330.0, -0.29546, scale), envelopeColour);
    EXPECT_EQ(pixelAt(75.0, 0.33939, scale), envelopeColour);
    EXPECT_EQ(pixelAt(565.0, -0.33939, scale), envelopeColour);
    EXPECT_EQ(pixelAt(40.0, 0.34107, scale), 0);
    EXPECT_EQ(pixelAt(600.0, 0.34107, scale), 0);
}

// While plotting, an envelope that is on is plotted, through the waist 16.12 units off the axis
// at 400 (picture y 158.88 or 191.12); one that is off is not.
TEST(BeamEnvelope, IsPlottedWhenOn)
{
    for (bool on : {true, false}) {
        openTestPicture();
        focusedBeam();
        setBeamEnvelopeOn(on);
        PlotCapture capture = startPlotCapture(PlotterDialect::EpsonHi80, PlotUnits::World, true);
        traceRays(RayDrawing::WithScene, 7);
        const std::string plot = finishPlotCapture(capture);
        bool nearWaist = false;
        for (const std::vector<long>& line : polylines(plot))
            for (std::size_t i = 0; i + 1 < line.size(); i += 2)
                nearWaist = nearWaist || (std::abs(line[i] - 400) <= 2 &&
                                          (std::abs(line[i + 1] - 159) <= 1 || std::abs(line[i + 1] - 191) <= 1));
        EXPECT_EQ(nearWaist, on);
    }
}

}  // namespace
