// The drawing screen's paraxial marks (F2): where the dashes and the image stand for a bench
// worked out by hand, F2 twice giving the picture back, the marks following a live move, the
// marks in a plot, and the pictures of two example benches as golden images.
#include "graphics/paraxialmarks.h"

#include "graphics/drawingscreen.h"
#include "graphics/raytrace.h"
#include "picture_support.h"
#include "platform/font.h"
#include "support/session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int markColour = 13;
constexpr int imageColour = 10;

// A thin lens f = 100 at 200 (the defaults of its dialog but the position), ray 1 at height 20
// and parallel, then "Zeichnen".
const std::string lensAt200 = "<Enter><Down><Enter><Enter><Enter><Enter>200<Enter><Esc>"
                              "<Down><Down><Down><Enter><Enter>20<Enter><Esc>"
                              "<Down><Enter>";

int pixel(int column, int row) { return framebufferPixels()[row * framebufferWidth + column]; }
// The pixel of a dash at bench x (default margins: picture x = bench x), 3 units above the axis.
int dashPixel(double x) { return pixel(columnOf(x), rowOf(172.0)); }

// The source plane at 0 is 2f before the lens: F at 100, F' at 300, H = H' in the lens at 200,
// and the image at 2f behind it (400), inverted: ray 1's height 20 becomes -20, picture y
// 175 + 20 = 195, where the image line ends in a tick.
TEST(ParaxialMarks, StandWhereTheLensFormulaPutsThem)
{
    runSession(lensAt200 + "<F2>");
    EXPECT_TRUE(paraxialMarksOn());
    EXPECT_EQ(dashPixel(100.0), markColour);
    EXPECT_EQ(dashPixel(300.0), markColour);
    EXPECT_EQ(dashPixel(400.0), imageColour);
    EXPECT_EQ(pixel(columnOf(400.0), rowOf(190.0)), imageColour);  // the line down to the image
    EXPECT_EQ(pixel(columnOf(398.0), rowOf(195.0)), imageColour);  // its tick
    EXPECT_EQ(pixel(columnOf(400.0), rowOf(160.0)), 0);            // nothing above the axis
    EXPECT_EQ(dashPixel(250.0), 0);
}

TEST(ParaxialMarks, F2TwiceGivesThePictureBack)
{
    runSession(lensAt200);
    const std::vector<uint8_t> plain = framebufferCopy();
    runSession(lensAt200 + "<F2><F2>");
    EXPECT_FALSE(paraxialMarksOn());
    EXPECT_TRUE(framebufferCopy() == plain);
    // F2 does not leave the drawing screen: the next key still moves the cursor.
    runSession(lensAt200 + "<F2>6");
    EXPECT_EQ(drawingScreenReadout(), "1.00 , 175.00");
}

// "0" picks the lens for a live move, five steps of "6" move it to 205: F and F' follow to
// 105 and 305, and nothing of them is left at 100 and 300.
TEST(ParaxialMarks, FollowALiveMove)
{
    runSession(lensAt200 + "<F2>0" + repeatKeys("6", 5));
    EXPECT_EQ(dashPixel(105.0), markColour);
    EXPECT_EQ(dashPixel(305.0), markColour);
    EXPECT_EQ(dashPixel(100.0), 0);
    EXPECT_EQ(dashPixel(300.0), 0);
}

// While plotting, marks that are on are plotted with their labels; marks that are off are not.
TEST(ParaxialMarks, ArePlottedWhenOn)
{
    for (bool on : {true, false}) {
        openTestPicture();
        placeElement(ThinLens, 200.0, 25.0, 0.0, -0.01, -0.01, "Linse");
        setParaxialMarksOn(on);
        PlotCapture capture = startPlotCapture(PlotterDialect::EpsonHi80, PlotUnits::World, true);
        traceRays(RayDrawing::WithScene, 7);
        const std::string plot = finishPlotCapture(capture);
        for (const char* label : {"LAF\r\n", "LAF'\r\n", "LAH\r\n", "LAH'\r\n", "LAB\r\n"})
            EXPECT_EQ(plot.find(label) != std::string::npos, on) << label << (on ? " missing" : " plotted");
    }
}

class MarksPicture : public testing::TestWithParam<const char*> {};

// DICKLINS: all four cardinal points and the image on the screen, where the rays meet.
// KATZAUGE: afocal (no F, no H); the image of the source plane on the source plane itself,
// inverted, on the light's way back.
TEST_P(MarksPicture, OfAnExampleBench)
{
    const std::string name = GetParam();
    std::string error;
    ASSERT_TRUE(loadFonts(error)) << error;  // the labels' glyphs
    const ScratchDirectory work("marks", true);
    ASSERT_FALSE(work.path.empty());
    fs::copy_file(fs::path(BRELUX_SOURCE_DIR) / "examples" / (name + ".ODT"), work.path / (name + ".ODT"));
    runSession("<Enter>" + repeatKeys("<Down>", 13) + "<Enter>" + name + "<Enter>" + repeatKeys("<Up>", 8) +
               "<Enter><F2>");
    expectGoldenPicture("marks-" + name);
}

INSTANTIATE_TEST_SUITE_P(Examples, MarksPicture, testing::Values("DICKLINS", "KATZAUGE"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
