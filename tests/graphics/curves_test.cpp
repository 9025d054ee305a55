#include "graphics/curves.h"

#include "graphics/drawing.h"
#include "graphics/picture.h"
#include "graphics/symbols.h"
#include "platform/framebuffer.h"
#include "platform/graph.h"
#include "plotter/commands.h"
#include "graphics/picture_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

// A curve through points given in pixels, drawn on a cleared screen with or without merging
// the steps of pieces that fall into one pixel column; its pixels.
std::vector<uint8_t> curvePixels(const std::vector<std::pair<double, double>>& points, bool merging,
                                 bool exclusiveOr)
{
    clearDevice();
    setCurveColumnMerging(merging);
    setExclusiveOrDrawing(exclusiveOr);
    beginCurve(4);
    for (const auto& [x, y] : points)
        addCurvePoint(x, y);
    endCurve();
    setExclusiveOrDrawing(false);
    setCurveColumnMerging(true);
    return framebufferCopy();
}

struct NarrowCurve {
    const char* description;
    std::vector<std::pair<double, double>> points;
    bool oneStepPerPiece;  // every piece provably within one column, rows running one way
    int fromPoints;        // pieces shown to be one vertical line from their points alone
};

// Curves narrower than a pixel (lens outlines of a long bench). Columns round half to even:
// 100.5 goes to 100. A piece is shown to be one line from its points when, with W the x range
// of the points so far, the band from W twice below to twice above that range (and a few
// 1e-10 of |x| more) rounds to one column, its height is at least 4 W, its neighbours' rows run
// the same way and its rows keep their rounding a few 1e-10 of |y| and 1e-9 of its height
// either way; pieces are drawn at the third point, the fourth and the end.
std::vector<NarrowCurve> narrowCurves()
{
    return {
        // W = 0.15: the band 99.9 ... 100.65 reaches column 101.
        {"a narrow arc inside column 100", {{100.2, 20}, {100.35, 80}, {100.35, 140}, {100.2, 200}}, true, 0},
        {"the same arc over the boundary of columns 100 and 101",
         {{100.45, 20}, {100.55, 80}, {100.55, 140}, {100.45, 200}},
         false, 0},
        {"upwards, a bulge to the left", {{300.4, 300}, {300.1, 200}, {300.1, 100}, {300.4, 10}}, true, 0},
        // W = 0: the band is 100.5 - 1e-7 give or take 3e-8, column 100; both pieces.
        {"straight, 10^-7 inside the boundary",
         {{100.5 - 1e-7, 20}, {100.5 - 1e-7, 90}, {100.5 - 1e-7, 160}},
         true,
         2},
        {"straight, 10^-12 inside the boundary",
         {{100.5 - 1e-12, 20}, {100.5 - 1e-12, 90}, {100.5 - 1e-12, 160}},
         false,
         0},
        {"straight, on the boundary", {{100.5, 20}, {100.5, 90}, {100.5, 160}}, false, 0},
        // 100.3 ... 100.5 alone would round to column 100; W = 0.2 widens it into 101.
        {"touching the boundary in its middle only", {{100.3, 20}, {100.5, 90}, {100.3, 160}}, false, 0},
        {"the left edge: column 0", {{-0.45, 20}, {-0.3, 90}, {-0.3, 160}, {-0.45, 230}}, true, 0},
        {"beyond the left edge: column -1", {{-0.7, 20}, {-0.6, 90}, {-0.6, 160}, {-0.7, 230}}, true, 0},
        {"the right edge: column 639", {{639.2, 20}, {639.4, 90}, {639.4, 160}, {639.2, 230}}, true, 0},
        {"beyond the right edge: column 640", {{639.6, 20}, {639.8, 90}, {639.8, 160}, {639.6, 230}}, true, 0},
        {"over the top and the bottom edge", {{200.1, -80}, {200.3, 100}, {200.3, 250}, {200.1, 420}}, true, 0},
        {"far beyond the 16-bit pixel range",
         {{200.1, -50000}, {200.3, 100}, {200.3, 250}, {200.1, 50000}},
         false,
         0},
        {"rows that turn back beyond the last point", {{150.2, 20}, {150.3, 200}, {150.3, 120}}, false, 0},
        // W = 0.02 keeps the band in column 150, but the rows turn back at the middle point:
        // neither piece follows from its points (the first is merged by its cubic, the second
        // overshoots row 200 in its steps).
        {"rows that turn back within a thin band", {{150.1, 20}, {150.12, 200}, {150.12, 120}}, false, 0},
        // The band 119.9 ... 120.4 is column 120, but 90.5 rounds to 90 and a little more to 91.
        {"ends on the rounding boundary of a row",
         {{120.1, 20.5}, {120.2, 90.5}, {120.2, 160.5}, {120.1, 230.5}},
         false,
         0},
        // W = 0.05: the band 100.0 ... 100.25, heights 60 >= 0.2: every piece.
        {"a thin arc inside column 100", {{100.1, 20}, {100.15, 80}, {100.15, 140}, {100.1, 200}}, true, 3},
        // W = 0.02, heights 1, 279, 1, all >= 0.08: a tangent next to a long chord is still no
        // longer than its own chord.
        {"uneven spacing: a long chord between two short ones",
         {{200.1, 20}, {200.12, 21}, {200.12, 300}, {200.1, 301}},
         true,
         3},
        // W = 0.05: the short chords are 0.1 < 4 W high, left to the cubic (which merges them:
        // its control points stay within 300.1 ... 300.15 and its rows one way).
        {"uneven spacing: short chords of 2 W beside a long one",
         {{300.1, 100}, {300.15, 100.1}, {300.15, 250}, {300.1, 250.1}},
         true,
         1},
        // W = 0.05 (a little more in binary): the band ends at 100.5 plus its slack, column 101;
        // the cubic's control points stay below 100.41.
        {"the band just beyond a column's right boundary",
         {{100.35, 20}, {100.4, 80}, {100.4, 140}, {100.35, 200}},
         true,
         0},
        // The band starts at 100.5 less its slack, column 100; the cubic keeps above 100.59.
        {"the band just beyond a column's left boundary",
         {{100.65, 20}, {100.6, 80}, {100.6, 140}, {100.65, 200}},
         true,
         0},
        // The first chord is flat (height 0): left to the cubic, whose rows do not run one way
        // there, so it is stepped, in one step; the next two pieces follow from their points.
        {"a flat first chord, then a thin line", {{100.1, 50}, {100.14, 50}, {100.14, 150}, {100.1, 250}}, true, 2},
        // The first piece follows from its points; the second, once x reaches 160, needs the
        // tangent at (100.12, 60) that the first left unworked.
        {"thin, then turning wide", {{100.1, 20}, {100.12, 60}, {100.1, 180}, {160, 250}, {220, 300}}, false, 1},
    };
}

// Whether their pieces are drawn in steps or as the one vertical line the steps make, the
// pixels are the same; in exclusive-or the steps' shared ends cancel, so there they stay steps.
// A curve that comes closer to a rounding boundary than the evaluation of its cubic can be
// trusted is drawn in steps.
TEST(Curves, PiecesWithinOneColumnSetTheSamePixelsAsTheirSteps)
{
    const std::vector<NarrowCurve> cases = narrowCurves();
    openTestPicture();
    useWorldUnitsAsPixels();
    for (const NarrowCurve& c : cases) {
        SCOPED_TRACE(c.description);
        for (bool exclusiveOr : {true, false}) {
            const std::vector<uint8_t> stepped = curvePixels(c.points, false, exclusiveOr);
            const std::vector<uint8_t> merged = curvePixels(c.points, true, exclusiveOr);
            EXPECT_TRUE(merged == stepped) << (exclusiveOr ? "exclusive-or" : "copy");
        }
        // The curve was drawn last in copy mode, merged where that is exact.
        const CurveStatistics& drawn = curveStatistics();
        EXPECT_EQ(drawn.steps == drawn.pieces, c.oneStepPerPiece) << drawn.steps << " steps";
    }
}

// What a curve draws, records and counts.
struct DrawnCurve {
    std::vector<uint8_t> pixels;
    std::string svg;
    CurveStatistics statistics;
};

enum class Handing { PointsWithoutQuickTest, PointByPoint, AllAtOnce };

DrawnCurve drawnCurve(const std::vector<std::pair<double, double>>& points, Handing handing)
{
    clearDevice();
    setCurvePointProof(handing != Handing::PointsWithoutQuickTest);
    if (handing == Handing::AllAtOnce) {
        std::vector<double> xs, ys;
        for (const auto& [x, y] : points) {
            xs.push_back(x);
            ys.push_back(y);
        }
        drawCurve(4, xs.data(), ys.data(), static_cast<int>(points.size()));
    } else {
        beginCurve(4);
        for (const auto& [x, y] : points)
            addCurvePoint(x, y);
        endCurve();
    }
    setCurvePointProof(true);
    return {framebufferCopy(), pictureSvg(false), curveStatistics()};
}

// The quick test on a piece's points only ever claims what the test on its cubic claims, and
// a curve handed over at once is drawn as its points one by one: the same pixels, the same
// recorded picture, the same pieces and steps in every way.
TEST(Curves, PiecesShownFromTheirPointsAreDrawnAndRecordedAsFromTheirCubics)
{
    openTestPicture();
    useWorldUnitsAsPixels();
    for (const NarrowCurve& c : narrowCurves()) {
        SCOPED_TRACE(c.description);
        const DrawnCurve cubic = drawnCurve(c.points, Handing::PointsWithoutQuickTest);
        EXPECT_EQ(cubic.statistics.provenFromPoints, 0);
        for (Handing handing : {Handing::PointByPoint, Handing::AllAtOnce}) {
            SCOPED_TRACE(handing == Handing::AllAtOnce ? "all at once" : "point by point");
            const DrawnCurve quick = drawnCurve(c.points, handing);
            EXPECT_TRUE(quick.pixels == cubic.pixels);
            EXPECT_EQ(quick.svg, cubic.svg);
            EXPECT_EQ(quick.statistics.pieces, cubic.statistics.pieces);
            EXPECT_EQ(quick.statistics.steps, cubic.statistics.steps);
            EXPECT_EQ(quick.statistics.lastStepEndX, cubic.statistics.lastStepEndX);
            EXPECT_EQ(quick.statistics.lastStepEndY, cubic.statistics.lastStepEndY);
            EXPECT_EQ(quick.statistics.provenFromPoints, c.fromPoints);
        }
    }
}

// The recorded picture of a curve within one column: one path along the same pixels, from
// piece end to piece end. Points (100.2, 20), (100.35, 80), (100.35, 140), (100.2, 200) in
// pixels round to column 100 and rows 20, 80, 140, 200. Drawn once more in exclusive-or (as a
// live move takes the moved element's symbol away) it is gone from the record as well.
TEST(Curves, ACurveWithinOneColumnIsRecordedFromPieceEndToPieceEnd)
{
    openTestPicture();
    useWorldUnitsAsPixels();
    const auto drawArc = [] {
        beginCurve(14);
        for (const auto& [x, y] : std::vector<std::pair<double, double>>{{100.2, 20}, {100.35, 80}, {100.35, 140},
                                                                        {100.2, 200}})
            addCurvePoint(x, y);
        endCurve();
    };
    clearDevice();
    drawArc();
    const std::string svg = pictureSvg(false);
    EXPECT_NE(svg.find(R"(<path d="M100.5 20.5 L100.5 80.5 L100.5 140.5 L100.5 200.5" stroke="#FFFF55"/>)"),
              std::string::npos)
        << svg;
    setExclusiveOrDrawing(true);
    drawArc();
    setExclusiveOrDrawing(false);
    EXPECT_EQ(pictureSvg(false).find("<path"), std::string::npos) << pictureSvg(false);
}

// A long bench with every lens on the screen: outlines a small fraction of a pixel wide, many
// to a column, biconvex (two arcs at P) and biconcave (arcs at P -+ 10 and lines between),
// apertures within the picture and beyond its top and bottom; the margins put the first and
// last lenses near the screen's side edges. Drawn with and without merging: the same pixels.
TEST(Curves, TheLensesOfALongBenchLookAsWhenDrawnInSteps)
{
    struct Layout {
        const char* name;
        double left, right;
    };
    const Layout layouts[] = {
        {"3,000 lenses on the screen", 0.0, 30010.0},
        {"shifted by a third of a column", 15.6, 30025.6},
        {"wider outlines, about a pixel", 0.0, 3010.0},
    };
    const double apertures[] = {40.0, 120.0, 400.0};
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        openTestPicture();
        for (int i = 0; i < 3000; ++i)
            placeElement(ThinLens, 10.0 * (i + 1), apertures[i % 3], 0.0, i % 2 == 0 ? -0.01 : 0.01,
                         i % 2 == 0 ? -0.01 : 0.01);
        useMargins(layout.left, layout.right);
        for (bool exclusiveOr : {false, true}) {
            clearDevice();
            setExclusiveOrDrawing(exclusiveOr);
            setCurveColumnMerging(false);
            drawAllElements();
            const std::vector<uint8_t> stepped = framebufferCopy();
            clearDevice();
            setCurveColumnMerging(true);
            drawAllElements();
            setExclusiveOrDrawing(false);
            EXPECT_TRUE(framebufferCopy() == stepped) << (exclusiveOr ? "exclusive-or" : "copy");
            EXPECT_GT(std::count(stepped.begin(), stepped.end(), 4), 10000);
        }
        // Without the quick test on the points: the same pixels and the same recorded picture.
        clearDevice();
        setCurvePointProof(false);
        drawAllElements();
        setCurvePointProof(true);
        const std::vector<uint8_t> fromCubics = framebufferCopy();
        const std::string recordedFromCubics = pictureSvg(false);
        clearDevice();
        drawAllElements();
        EXPECT_TRUE(framebufferCopy() == fromCubics);
        EXPECT_TRUE(pictureSvg(false) == recordedFromCubics);
    }
}

// A curve handed over at once after an earlier one of the same heights (the arcs of a long
// bench's lenses, one shape at every column) takes up the rows kept from it only where the
// full test would draw it as one vertical line in the same rows: the same pixels, recorded
// picture and counts as when every curve is tested in full. World units are pixels here.
struct RepeatedHeights {
    const char* description;
    std::vector<std::pair<double, double>> first, second;
    bool mapChangesBetween;  // the screen's height mapping doubles before the second curve
    bool takenUp;            // the second curve is drawn in the rows kept from the first
    int secondFromPoints;    // its pieces drawn as one vertical line, however they were shown
};

std::vector<RepeatedHeights> repeatedHeights()
{
    const double nan = std::nan("");
    // W = 0.05, the band 100.0 ... 100.25 in column 100, and two hundred columns on.
    const std::vector<std::pair<double, double>> thinArc = {{100.1, 20}, {100.15, 80}, {100.15, 140}, {100.1, 200}};
    const std::vector<std::pair<double, double>> thinArcFurtherOn = {
        {300.1, 20}, {300.15, 80}, {300.15, 140}, {300.1, 200}};
    return {
        // W = 0.05 at both places: the bands 100.0 ... 100.25 and 300.0 ... 300.25 lie in
        // columns 100 and 300, each chord is 60 >= 4 W high.
        {"a thin arc again two hundred columns on", thinArc, thinArcFurtherOn, false, true, 3},
        // The band 100.3 ... 100.55 reaches over the boundary 100.5 into column 101: the
        // curve is drawn from its cubics.
        {"the arc again over a column boundary",
         thinArc,
         {{100.4, 20}, {100.45, 80}, {100.45, 140}, {100.4, 200}},
         false, false, 0},
        // Chords 0.3 high: W = 0.02 first (4 W = 0.08), then W = 0.1 (4 W = 0.4 > 0.3) with the
        // band 299.8 ... 300.3 still in column 300.
        {"a flat arc again, wider than a quarter of its chords",
         {{100.1, 20.0}, {100.12, 20.3}, {100.12, 20.6}, {100.1, 20.9}},
         {{300.0, 20.0}, {300.1, 20.3}, {300.1, 20.6}, {300.0, 20.9}},
         false, false, 0},
        // The same heights mapped to twice the rows (40 ... 400): tested in full, and drawn
        // as one line all the same.
        {"the same arc after the height mapping changed", thinArc, thinArcFurtherOn, true, false, 3},
        // A row 2.418e-7 below the boundary 80.5. The whole curve's rows' slack is
        // 3e-10 * 200 + 3e-9 * (60.5 + W): 2.4165e-7 keeps the row in 80 for W = 0.05, not
        // 2.4195e-7 for W = 0.15 (nor 2.9e-7 for the quarter of the lowest chord, W =
        // 14.875: the rows are not kept for other bands). So the second arc (W = 0.15, band
        // 299.7 ... 300.45) is tested in full; each of its pieces still follows from its
        // points (slack 3e-10 * 80.5 + 3e-9 * (60.5 + W) = 2.06e-7 for the first).
        {"a row that holds for narrow bands only",
         {{100.1, 20}, {100.15, 80.5 - 2.418e-7}, {100.15, 140}, {100.1, 200}},
         {{300.0, 20}, {300.15, 80.5 - 2.418e-7}, {300.15, 140}, {300.0, 200}},
         false, false, 3},
        // A point that cannot be drawn is dropped: the three others make the curve.
        {"a point of the second arc at no x",
         thinArc,
         {{300.1, 20}, {nan, 80}, {300.15, 140}, {300.1, 200}},
         false, false, 2},
    };
}

void drawAtOnce(const std::vector<std::pair<double, double>>& points)
{
    std::vector<double> xs, ys;
    for (const auto& [x, y] : points) {
        xs.push_back(x);
        ys.push_back(y);
    }
    drawCurve(4, xs.data(), ys.data(), static_cast<int>(points.size()));
}

// Both curves of a case in a fresh picture; what the second drew on its own.
DrawnCurve drawnAfterItsHeights(const RepeatedHeights& c, bool reuse)
{
    openTestPicture();
    useWorldUnitsAsPixels();
    setCurveRowReuse(reuse);
    drawAtOnce(c.first);
    if (c.mapChangesBetween)
        setWorldWindow(0, 512, 0, 128);
    clearDevice();
    drawAtOnce(c.second);
    setCurveRowReuse(true);
    return {framebufferCopy(), pictureSvg(false), curveStatistics()};
}

TEST(Curves, ACurveTakesUpKeptRowsOnlyWhereItsFullTestWouldDrawThem)
{
    for (const RepeatedHeights& c : repeatedHeights()) {
        SCOPED_TRACE(c.description);
        const DrawnCurve tested = drawnAfterItsHeights(c, false);
        const DrawnCurve kept = drawnAfterItsHeights(c, true);
        EXPECT_FALSE(tested.statistics.fromKeptRows);
        EXPECT_EQ(kept.statistics.fromKeptRows, c.takenUp);
        EXPECT_TRUE(kept.pixels == tested.pixels);
        EXPECT_EQ(kept.svg, tested.svg);
        EXPECT_NE(kept.svg.find("<path"), std::string::npos);
        EXPECT_EQ(kept.statistics.pieces, tested.statistics.pieces);
        EXPECT_EQ(kept.statistics.steps, tested.statistics.steps);
        EXPECT_EQ(kept.statistics.lastStepEndX, tested.statistics.lastStepEndX);
        EXPECT_EQ(kept.statistics.lastStepEndY, tested.statistics.lastStepEndY);
        EXPECT_EQ(kept.statistics.provenFromPoints, c.secondFromPoints);
        EXPECT_EQ(tested.statistics.provenFromPoints, c.secondFromPoints);
    }
}

// A long bench of lenses in three apertures, both kinds of outline, every lens on the screen:
// its arcs take up the rows of the lens before of the same shape, and the picture and its
// record come out as with every arc tested in full.
TEST(Curves, TheLensesOfALongBenchTakeUpKeptRowsUnseen)
{
    const double apertures[] = {40.0, 120.0, 400.0};
    openTestPicture();
    for (int i = 0; i < 3000; ++i)
        placeElement(ThinLens, 10.0 * (i + 1), apertures[i % 3], 0.0, i % 2 == 0 ? -0.01 : 0.01,
                     i % 2 == 0 ? -0.01 : 0.01);
    useMargins(0.0, 30010.0);
    clearDevice();
    setCurveRowReuse(false);
    drawAllElements();
    setCurveRowReuse(true);
    EXPECT_FALSE(curveStatistics().fromKeptRows);
    const std::vector<uint8_t> tested = framebufferCopy();
    const std::string testedRecord = pictureSvg(false);
    clearDevice();
    drawAllElements();
    EXPECT_TRUE(curveStatistics().fromKeptRows);
    EXPECT_TRUE(framebufferCopy() == tested);
    EXPECT_TRUE(pictureSvg(false) == testedRecord);
    EXPECT_GT(std::count(tested.begin(), tested.end(), 4), 10000);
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
