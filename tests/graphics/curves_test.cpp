#include "graphics/curves.h"

#include "graphics/drawing.h"
#include "platform/framebuffer.h"
#include "plotter/commands.h"
#include "graphics/picture_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::size_t countOf(const std::string& text, const std::string& what)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

TEST(Curves, FourPointsGiveThreePiecesAtTheRightMoments)
{
    openTestPicture();
    useWorldUnitsAsPixels();
    beginCurve(4);
    addCurvePoint(100, 100);
    EXPECT_EQ(curveStatistics().pieces, 0);
    addCurvePoint(140, 110);
    EXPECT_EQ(curveStatistics().pieces, 0);
    addCurvePoint(180, 100);  // the first piece, from the first to the second point
    EXPECT_EQ(curveStatistics().pieces, 1);
    addCurvePoint(220, 120);  // the second piece
    EXPECT_EQ(curveStatistics().pieces, 2);
    endCurve();               // the last one
    EXPECT_EQ(curveStatistics().pieces, 3);
}

struct StepCase {
    const char* description;
    double chord;         // pixels between consecutive points
    int screenSteps;      // trunc(chord / 4), at least 1
    int hpglSteps;        // three times as many
};

class CurveStepCounts : public testing::TestWithParam<StepCase> {};

TEST_P(CurveStepCounts, FollowTheChordLength)
{
    const StepCase& c = GetParam();
    openTestPicture();
    useWorldUnitsAsPixels();
    // Three points in a row: the first piece is drawn when the third arrives.
    beginCurve(4);
    addCurvePoint(100, 100);
    addCurvePoint(100 + c.chord, 100);
    addCurvePoint(100 + 2 * c.chord, 100);
    EXPECT_EQ(curveStatistics().lastPieceSteps, c.screenSteps) << c.description;
    endCurve();
    EXPECT_EQ(curveStatistics().lastPieceSteps, c.screenSteps) << c.description;

    PlotCapture capture = startPlotCapture(PlotterDialect::HpGl, PlotUnits::DialectDefault, false);
    beginCurve(4);
    addCurvePoint(100, 100);
    addCurvePoint(100 + c.chord, 100);
    addCurvePoint(100 + 2 * c.chord, 100);
    EXPECT_EQ(curveStatistics().lastPieceSteps, c.hpglSteps) << c.description;
    endCurve();
    const std::string plot = finishPlotCapture(capture);
    // Every step writes its start point as a pen-down vertex: two pieces.
    EXPECT_EQ(countOf(plot, ",PD "), 2u * c.hpglSteps) << c.description << "\n" << plot;
}

INSTANTIATE_TEST_SUITE_P(Chords, CurveStepCounts,
                         testing::Values(StepCase{"3 pixels", 3.0, 1, 3},
                                         StepCase{"40 pixels", 40.0, 10, 30},
                                         StepCase{"7.9 pixels", 7.9, 1, 3},
                                         StepCase{"8 pixels", 8.0, 2, 6}));

TEST(Curves, TwoPointsAreOneStraightLineOnTheScreen)
{
    openTestPicture();
    useWorldUnitsAsPixels();
    beginCurve(4);
    addCurvePoint(100, 50);
    addCurvePoint(110, 50);
    endCurve();
    for (int y = 0; y < framebufferHeight; ++y)
        for (int x = 0; x < framebufferWidth; ++x)
            EXPECT_EQ(pixelAt(x, y), (y == 50 && x >= 100 && x <= 110) ? 4 : 0)
                << "pixel " << x << "," << y;
}

TEST(Curves, TwoPointsAreOneStraightLineInHpGl)
{
    openTestPicture();
    PlotCapture capture = startPlotCapture(PlotterDialect::HpGl, PlotUnits::DialectDefault, false);
    // World (60, 71) is (65/650, 71/355) = (0.1, 0.2) of the window: plotter
    // (0.1 * 10040, 7680 - 0.2 * 7680) = (1004, 6144); (125, 71) gives (2008, 6144).
    beginCurve(4);
    addCurvePoint(60, 71);
    addCurvePoint(125, 71);
    endCurve();
    EXPECT_EQ(finishPlotCapture(capture), "SP 4;\r\nPA,PU, 1004,6144,PD 2008,6144,PU;\r\n");
}

TEST(Curves, OnePointIsOnlyAPenUpMoveInHpGl)
{
    openTestPicture();
    PlotCapture capture = startPlotCapture(PlotterDialect::HpGl, PlotUnits::DialectDefault, false);
    beginCurve(1);
    addCurvePoint(60, 71);
    endCurve();
    EXPECT_EQ(finishPlotCapture(capture), "PA,PU, 1004,6144,PU;\r\n");
    EXPECT_EQ(curveStatistics().pieces, 0);
}

TEST(Curves, TheLastStepEndsExactlyAtTheEndPoint)
{
    openTestPicture();
    // Points whose cubic does not land on the end point by itself in floating point.
    const double xs[] = {13.1, 57.3, 101.7, 163.9};
    const double ys[] = {201.3, 97.1, 233.3, 120.7};
    beginCurve(4);
    for (int i = 0; i < 4; ++i) {
        addCurvePoint(xs[i], ys[i]);
        if (i >= 2) {
            // The piece just drawn ends at the point before the newest one.
            double x = xs[i - 1], y = ys[i - 1];
            worldToScreen(x, y);
            EXPECT_EQ(curveStatistics().lastStepEndX, x);
            EXPECT_EQ(curveStatistics().lastStepEndY, y);
        }
    }
    endCurve();
    double x = xs[3], y = ys[3];
    worldToScreen(x, y);
    EXPECT_EQ(curveStatistics().lastStepEndX, x);
    EXPECT_EQ(curveStatistics().lastStepEndY, y);
}

TEST(Curves, ARepeatedPointChangesNothingOnTheScreen)
{
    openTestPicture();
    beginCurve(4);
    addCurvePoint(60, 71);
    addCurvePoint(125, 142);
    addCurvePoint(190, 213);
    addCurvePoint(300, 100);
    endCurve();
    const std::vector<uint8_t> once = framebufferCopy();
    const CurveStatistics statsOnce = curveStatistics();

    clearFramebuffer();
    beginCurve(4);
    addCurvePoint(60, 71);
    addCurvePoint(125, 142);
    addCurvePoint(125, 142);
    addCurvePoint(190, 213);
    addCurvePoint(300, 100);
    addCurvePoint(300, 100);
    endCurve();
    EXPECT_EQ(framebufferCopy(), once);
    EXPECT_EQ(curveStatistics().pieces, statsOnce.pieces);
    EXPECT_EQ(curveStatistics().steps, statsOnce.steps);
    EXPECT_GT(std::count(once.begin(), once.end(), 4), 100);
}

TEST(Curves, ARepeatedPointReachesTheEpsonPlotterTwice)
{
    openTestPicture();
    PlotCapture capture = startPlotCapture(PlotterDialect::EpsonHi80, PlotUnits::DialectDefault, false);
    // Window fractions (0.1, 0.2), (0.2, 0.4), (0.3, 0.6) on the 2510 x 1920 plot area.
    beginCurve(4);
    addCurvePoint(60, 71);
    addCurvePoint(125, 142);
    addCurvePoint(125, 142);
    addCurvePoint(190, 213);
    endCurve();
    EXPECT_EQ(finishPlotCapture(capture), "SP4\r\nVA0,251,1536,502,1152,502,1152,753,768\r\n");
}

TEST(Curves, ARepeatedPointChangesNothingInHpGl)
{
    openTestPicture();
    PlotCapture first = startPlotCapture(PlotterDialect::HpGl, PlotUnits::DialectDefault, false);
    beginCurve(4);
    addCurvePoint(60, 71);
    addCurvePoint(125, 142);
    addCurvePoint(190, 213);
    endCurve();
    const std::string once = finishPlotCapture(first);
    PlotCapture second = startPlotCapture(PlotterDialect::HpGl, PlotUnits::DialectDefault, false);
    beginCurve(4);
    addCurvePoint(60, 71);
    addCurvePoint(60, 71);
    addCurvePoint(125, 142);
    addCurvePoint(190, 213);
    addCurvePoint(190, 213);
    endCurve();
    EXPECT_EQ(finishPlotCapture(second), once);
    EXPECT_EQ(once.find("PA,PU, 1004,6144,PD "), std::string("SP 4;\r\n").size()) << once;
    EXPECT_NE(once.find(",PD 3012,3072,PU;\r\n"), std::string::npos) << once;  // (0.3, 0.6)
}

TEST(Curves, AChordFarBeyondTheScreenTakesBoundedSteps)
{
    openTestPicture();
    beginCurve(4);
    addCurvePoint(0, 0);
    addCurvePoint(1e12, 0);
    addCurvePoint(2e12, 1e12);
    endCurve();
    EXPECT_EQ(curveStatistics().pieces, 2);
    EXPECT_LE(curveStatistics().steps, 2 * 16384);
}

TEST(Curves, NothingIsDrawnWhileNoGraphicsModeIsOpen)
{
    openTestPicture();
    closeGraphics();
    clearFramebuffer();
    beginCurve(4);
    addCurvePoint(60, 71);
    addCurvePoint(125, 142);
    addCurvePoint(190, 213);
    endCurve();
    const std::vector<uint8_t> pixels = framebufferCopy();
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0), framebufferWidth * framebufferHeight);
}

} // namespace
