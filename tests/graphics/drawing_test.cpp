#include "graphics/drawing.h"

#include "app/reset.h"
#include "graphics/curves.h"
#include "graphics/device.h"
#include "platform/font.h"
#include "platform/keyboard.h"
#include "platform/framebuffer.h"
#include "platform/graph.h"
#include "plotter/commands.h"
#include "support/pixels.h"
#include "support/plotfile.h"
#include "ui/screen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Every test starts like the program; plotter output, when switched on, goes to a file in a
// fresh directory through BRELUX_LPT1.
class Drawing : public PlotFileTest {
protected:
    void SetUp() override
    {
        unsetenv("BRELUX_GRAPHICS_FAIL");
        PlotFileTest::SetUp();
    }
    void TearDown() override
    {
        PlotFileTest::TearDown();
        unsetenv("BRELUX_GRAPHICS_FAIL");
    }
    void startUpWindow()
    {
        setWorldWindow(-5, 645, 0, 355);
        mapWorldRectangle(-5, 645, 355, -5, -5, 645, 355, -5);
    }
};

void expectMap(const AffineMap& m, const AffineMap& e)
{
    EXPECT_DOUBLE_EQ(m.offset1, e.offset1);
    EXPECT_DOUBLE_EQ(m.fx1, e.fx1);
    EXPECT_DOUBLE_EQ(m.fy1, e.fy1);
    EXPECT_DOUBLE_EQ(m.offset2, e.offset2);
    EXPECT_DOUBLE_EQ(m.fx2, e.fx2);
    EXPECT_DOUBLE_EQ(m.fy2, e.fy2);
}

TEST_F(Drawing, TheStartUpWindowSpansTheScreen)
{
    startUpWindow();
    expectMap(rectangleMap(), AffineMap{});
    EXPECT_EQ(worldWindow().x1, -5);
    EXPECT_EQ(worldWindow().x2, 645);
    EXPECT_EQ(worldWindow().y1, 355);
    EXPECT_EQ(worldWindow().y2, -5);
    // 639/650 of a pixel per world unit in x, 349/355 in y.
    EXPECT_NEAR(screenMap().fx1, 639.0 / 650.0, 1e-12);
    EXPECT_NEAR(screenMap().fy2, 349.0 / 355.0, 1e-12);
    for (int pass = 0; pass < 2; ++pass) {  // before and after the graphics mode starts
        double x = -5, y = 0;
        worldToScreen(x, y);
        EXPECT_NEAR(x, 0.0, 1e-9);
        EXPECT_NEAR(y, 0.0, 1e-9);
        x = 645;
        y = 355;
        worldToScreen(x, y);
        EXPECT_NEAR(x, 639.0, 1e-9);
        EXPECT_NEAR(y, 349.0, 1e-9);
        double wx, wy;
        screenToWorld(639.0, 349.0, wx, wy);
        EXPECT_NEAR(wx, 645.0, 1e-9);
        EXPECT_NEAR(wy, 355.0, 1e-9);
        openGraphics();
        ASSERT_FALSE(textMode());
    }
}

TEST_F(Drawing, CompositionMayWriteIntoAnOperand)
{
    // A = rows (1,2,3), (4,5,6); B = rows (7,8,9), (10,11,12). A after B by hand:
    // offset1 1+2*7+3*10 = 45, fx1 2*8+3*11 = 49, fy1 2*9+3*12 = 54,
    // offset2 4+5*7+6*10 = 99, fx2 5*8+6*11 = 106, fy2 5*9+6*12 = 117.
    const AffineMap a{1, 2, 3, 4, 5, 6};
    const AffineMap b{7, 8, 9, 10, 11, 12};
    const AffineMap expected{45, 49, 54, 99, 106, 117};
    AffineMap separate;
    composeMaps(a, b, separate);
    expectMap(separate, expected);
    AffineMap intoB = b;
    composeMaps(a, intoB, intoB);
    expectMap(intoB, expected);
    AffineMap intoA = a;
    composeMaps(intoA, b, intoA);
    expectMap(intoA, expected);
}

TEST_F(Drawing, RoundingTakesAHalfToTheEvenNeighbour)
{
    const std::pair<double, int> table[] = {
        {0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2}, {3.4999, 3},
        {3.5001, 4}, {40000.0, 32767}, {-40000.0, -32768}, {std::nan(""), 0},
    };
    for (const auto& [value, expected] : table)
        EXPECT_EQ(roundHalfEven(value), expected) << value;
}

TEST_F(Drawing, WorldToPlotterUsesTheWholeMapAndRoundsHalfToEven)
{
    startPlot(PlotterDialect::HpGl);
    setWorldWindow(0, 1, 0, 1);  // world = unit square exactly
    plotterMap() = AffineMap{0, 1, 0, 0, 0, 1};
    recomposePlotterMap();
    int16_t px, py;
    worldToPlotter(2.5, -3.5, px, py);
    EXPECT_EQ(px, 2);
    EXPECT_EQ(py, -4);
    worldToPlotter(1.5, 0.5, px, py);
    EXPECT_EQ(px, 2);
    EXPECT_EQ(py, 0);
    // A turned plot: x and y exchanged, offsets 10 and 20: (3, 7) -> (10+7, 20+3).
    plotterMap() = AffineMap{10, 0, 1, 20, 1, 0};
    recomposePlotterMap();
    worldToPlotter(3, 7, px, py);
    EXPECT_EQ(px, 17);
    EXPECT_EQ(py, 23);
}

TEST_F(Drawing, TheCrossTakesItsDefaultSizeFromTheWindow)
{
    startPlot(PlotterDialect::HpGl);
    startUpWindow();
    // Plotter units = 100 world units counted from the window's corner (-5, 0).
    plotterMap() = AffineMap{0, 65000, 0, 0, 0, 35500};
    recomposePlotterMap();
    drawCross(100, 100, 0, 0, 1);
    // Half sizes 650/200 = 3.25 and 360/200 = 1.8: x 96.75..103.25, y 98.2..101.8.
    EXPECT_EQ(plotted(),
              "PA,PU 10175,10000,PA,PD 10175,10000,10825,10000; PU ;\r\n"
              "PA,PU 10500,9820,PA,PD 10500,9820,10500,10180; PU ;\r\n");
}

TEST_F(Drawing, AColourAboveTheCountIsSelectedBeforeEveryPrimitive)
{
    struct Case {
        PlotterDialect dialect;
        const char* expected;
    };
    // Colour 20: screen ((20-1) mod 16)+1 = 4; pen (19 mod 6)+1 = 2, (19 mod 4)+1 = 4.
    const Case cases[] = {
        {PlotterDialect::HpGl,
         "SP 2;\r\nPA,PU 0,0;\r\nPA,PD 0,0;\r\nPR 1,1;PU ;\r\n"
         "SP 2;\r\nPA,PU 0,0,PA,PD 0,0,1,0; PU ;\r\n"
         "IN; SP;\r\n"},
        {PlotterDialect::EpsonHi80,
         "SP4\r\nMA 0,0\r\nDR 1,1\r\n"
         "SP4\r\nVA0,0,0,1,0\r\n"
         "DF\r\nCH\r\n"},
    };
    for (const Case& c : cases) {
        resetProgramState();
        openGraphics();
        ASSERT_FALSE(textMode());
        startPlot(c.dialect);
        setWorldWindow(0, 1, 0, 1);
        plotterMap() = AffineMap{0, 1, 0, 0, 0, 1};
        recomposePlotterMap();
        drawPoint(0, 0, 20);
        EXPECT_EQ(currentColour(), 4);
        drawLine(0, 0, 1, 0, 20);
        endPlot();
        EXPECT_EQ(plotted(), c.expected);
        EXPECT_EQ(pixelAt(0, 0), 4);
        EXPECT_EQ(pixelAt(639, 0), 4);
    }
}

TEST_F(Drawing, ColourZeroIsBlackOnTheScreenAndPenFour)
{
    for (PlotterDialect dialect : {PlotterDialect::HpGl, PlotterDialect::EpsonHi80}) {
        resetProgramState();
        startPlot(dialect);
        selectColour(0);
        EXPECT_EQ(currentColour(), 0);
        endPlot();
        EXPECT_EQ(plotted(), dialect == PlotterDialect::HpGl ? "SP 4;\r\nIN; SP;\r\n" : "SP4\r\nDF\r\nCH\r\n");
    }
}

TEST_F(Drawing, TheSameColourIsNotSelectedAgain)
{
    startPlot(PlotterDialect::EpsonHi80);
    setWorldWindow(0, 1, 0, 1);
    plotterMap() = AffineMap{0, 1, 0, 0, 0, 1};
    recomposePlotterMap();
    drawPoint(0, 0, 3);
    drawPoint(1, 1, 3);
    EXPECT_EQ(plotted(), "SP3\r\nMA 0,0\r\nDR 1,1\r\nMA 1,1\r\nDR 1,1\r\n");
}

TEST_F(Drawing, ATextHasItsBottomLeftCornerAtTheRoundedPoint)
{
    openGraphics();
    setWorldWindow(0, 639, 0, 349);  // world = screen pixels
    drawText(100.4, 49.6, "A", 15);  // rounds to (100, 50)
    const uint8_t* glyph = graphicsGlyph('A');
    std::set<Pixel> expected;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            if (glyph[r] & (0x80 >> c))
                expected.insert({100 + c, 43 + r});
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(setPixels(), expected);
}

namespace {

// The pixels the library's sink is told of, one "x,y colour;" each.
std::string pixelCalls;

const GraphSink pixelWatcher{nullptr,
                             [](int x, int y, int colour) {
                                 pixelCalls += std::to_string(x) + "," + std::to_string(y) + " " +
                                               std::to_string(colour) + ";";
                             },
                             nullptr, nullptr};

} // namespace

// The points of one column drawn at once set the same pixels and tell the sink the same, in the
// same order, as the points drawn one by one: rows that round a half to the even neighbour,
// rows beyond the screen's edges, too far off for the library's integers (beyond 10^9 pixels)
// or not a number, more points than one batch of 64 with a far-off one inside the second;
// columns on, beside and beyond the screen. World units are screen pixels here, so the first
// rows are known: 10.5 -> 10, 11.5 -> 12, -0.5 -> 0 (a half to the even neighbour).
TEST_F(Drawing, PointsOfAColumnDrawAsThePointsOneByOne)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    std::vector<double> ys = {10.5,   11.5,  -0.5, -0.6, 349.5, 350.5, 0.49999999999999994, 2.5, 1e9, -1e9,
                              1.0000001e9, nan, inf, -inf,  1e300, -0.0,  175.0};
    for (int k = 0; k < 100; ++k)
        ys.push_back(k == 53 ? nan : k * 3.7 - 20.0);
    openGraphics();
    setWorldWindow(0, 639, 0, 349);
    setGraphSink(&pixelWatcher);
    for (double x : {100.0, 100.5, 101.5, -0.5, -0.6, 639.4, 639.5, 1e9, 1e10, nan}) {
        std::vector<uint8_t> shots[2];
        std::string calls[2];
        for (int oneByOne = 0; oneByOne < 2; ++oneByOne) {
            clearDevice();
            pixelCalls.clear();
            if (oneByOne)
                for (double y : ys)
                    drawPoint(x, y, 3);
            else
                drawPointsAtX(x, ys.data(), ys.size(), 3);
            shots[oneByOne].assign(framebufferPixels(), framebufferPixels() + framebufferWidth * framebufferHeight);
            calls[oneByOne] = pixelCalls;
        }
        EXPECT_TRUE(shots[0] == shots[1]) << "column " << x;
        EXPECT_EQ(calls[0], calls[1]) << "column " << x;
        if (x == 100.0) {
            EXPECT_EQ(calls[0].substr(0, 30), "100,10 3;100,12 3;100,0 3;100,");
        }
    }
    setGraphSink(nullptr);
}

TEST_F(Drawing, ExclusiveOrLinesEraseThemselvesWhileTextsStay)
{
    openGraphics();
    startUpWindow();
    drawText(100, 100, "Linse", 8);
    std::set<Pixel> text = setPixels();
    setExclusiveOrDrawing(true);
    drawCross(100, 100, 0, 0, 14);  // over the text
    drawLine(-5, 0, 645, 355, 14);
    EXPECT_NE(setPixels(), text);
    drawLine(-5, 0, 645, 355, 14);
    drawCross(100, 100, 0, 0, 14);
    EXPECT_EQ(setPixels(), text);
    drawText(100, 100, "Linse", 8);  // drawn normally: still there
    EXPECT_EQ(setPixels(), text);
    setExclusiveOrDrawing(false);
    drawLine(-5, 0, 645, 355, 14);
    drawLine(-5, 0, 645, 355, 14);
    EXPECT_EQ(pixelAt(0, 0), 14);
}

TEST_F(Drawing, FarOffLinesKeepTheirVisiblePartAndNonNumbersDrawNothing)
{
    openGraphics();
    setWorldWindow(0, 639, 0, 349);
    drawLine(0, 175, 1e15, 175, 2);
    EXPECT_EQ(setPixels().size(), 640u);
    clearDevice();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    drawLine(nan, 0, 10, 10, 2);
    drawPoint(nan, 3, 2);
    drawText(1e300, 3, "A", 2);
    EXPECT_TRUE(setPixels().empty());
}

// The plot area is the start-up window, x -5 ... 645, y -5 ... 355, on the Epson HI-80's
// default sheet: px = 2510 (x + 5) / 650, py = 1920 - 1920 y / 355, rounded half to even.
// Ends inside the area: (100, 165) -> (405.46, 1027.6) = (405, 1028); (100, 175) -> (405,
// 974) (973.52); (200, 175) -> (791.5, 974) = (792, 974).
struct PlotCase {
    const char* description;
    void (*draw)();
    const char* plotted;
};

TEST_F(Drawing, ThePlotterGetsWhatLiesInThePlotArea)
{
    const PlotCase cases[] = {
        // A ray after a lens of f = 0.01 falls 100000 on 100: it leaves the bottom edge y = 355
        // at x = 100 + 100 (355 - 165) / 100000 = 100.19 -> px 406.2; clamping its far end to
        // the 16-bit range instead would have bent it to (792, -32768).
        {"a steep line is cut at the edge it leaves by", [] { drawLine(100, 165, 200, 100165, 1); },
         "VA0,405,1028,406,0\r\n"},
        {"a line inside stays as it is", [] { drawLine(100, 165, 200, 175, 1); }, "VA0,405,1028,792,974\r\n"},
        // From far left to far right on the axis: the area's width, px 0 ... 2510.
        {"a far-off line keeps its part across the area", [] { drawLine(-1e300, 175, 1e300, 175, 1); },
         "VA0,0,974,2510,974\r\n"},
        {"a line beyond the right edge is left out", [] { drawLine(700, 100, 2e104, 200, 1); }, ""},
        {"a line above the area is left out", [] { drawLine(0, -10, 600, -6, 1); }, ""},
        {"a point inside", [] { drawPoint(100, 175, 1); }, "MA 405,974\r\nDR 1,1\r\n"},
        {"a point outside is left out", [] { drawPoint(100, 356, 1); }, ""},
        // A label may start left of the area and still reach into it: (-100, 175) -> px
        // 2510 (-95) / 650 = -366.8; one more than the area's width off, it cannot.
        {"a label just left of the area", [] { drawText(-100, 175, "Text", 1); }, "MA -367,974\r\nLAText\r\n"},
        {"a label far off is left out", [] { drawText(-700, 175, "Text", 1); drawText(3e5, 175, "Text", 1); }, ""},
        // A curve through (100, 175), (100, 1000), (200, 175) in given points: it leaves at
        // (100, 355) and comes back where its second piece crosses y = 355, x = 100 + 100 (1000 -
        // 355) / 825 = 178.18 -> px 2510 183.18 / 650 = 707.4.
        {"a curve is cut into the pieces inside",
         [] {
             beginCurve(1);
             addCurvePoint(100, 175);
             addCurvePoint(100, 1000);
             addCurvePoint(200, 175);
             endCurve();
         },
         "VA0,405,974,405,0\r\nVA0,707,0,792,974\r\n"},
        {"a curve wholly outside writes nothing",
         [] {
             beginCurve(1);
             addCurvePoint(1e9, 175);
             addCurvePoint(2e9, 175);
             endCurve();
         },
         ""},
    };
    for (const PlotCase& c : cases) {
        SCOPED_TRACE(c.description);
        resetProgramState();
        startPlot(PlotterDialect::EpsonHi80);
        startUpWindow();
        selectColour(1);
        const std::string before = plotted();
        c.draw();
        EXPECT_EQ(plotted().substr(before.size()), c.plotted);
        endPlot();
    }
}

TEST_F(Drawing, ThePlotNeverDrawsAFigureTwiceInOnePen)
{
    startPlot(PlotterDialect::EpsonHi80);
    startUpWindow();
    plotStart();
    selectColour(1);
    drawLine(100, 165, 200, 175, 1);
    drawLine(200, 175, 100, 165, 1);  // the same line the other way
    drawPoint(100, 175, 1);
    drawPoint(100, 175, 1);
    selectColour(2);                  // another pen draws it again, once
    drawLine(100, 165, 200, 175, 2);
    drawLine(100, 165, 200, 175, 2);
    EXPECT_EQ(plotted(), "DF\r\nSP1\r\nVA0,405,1028,792,974\r\nMA 405,974\r\nDR 1,1\r\n"
                         "SP2\r\nVA0,405,1028,792,974\r\n");
    // The next plot starts with nothing drawn.
    endPlot();
    startPlot(PlotterDialect::EpsonHi80);
    startUpWindow();
    plotStart();
    selectColour(1);
    drawLine(100, 165, 200, 175, 1);
    EXPECT_EQ(plotted(), "DF\r\nSP1\r\nVA0,405,1028,792,974\r\n");
}

TEST_F(Drawing, WithoutAGraphicsModeOnlyThePlotterIsDrawnOn)
{
    setenv("BRELUX_GRAPHICS_FAIL", "-2", 1);
    pushKey('\r');  // the failed start waits for Enter
    openGraphics();
    ASSERT_TRUE(textMode());
    startPlot(PlotterDialect::EpsonHi80);
    setWorldWindow(0, 639, 0, 349);
    plotterMap() = AffineMap{0, 639, 0, 0, 0, 349};
    recomposePlotterMap();
    drawLine(0, 0, 100, 100, 1);
    drawPoint(5, 5, 1);
    drawText(10, 10, "Text", 1);
    drawCross(50, 50, 0, 0, 1);
    EXPECT_TRUE(setPixels().empty());
    EXPECT_EQ(plotted().substr(0, 16), "VA0,0,0,100,100\r");
}

} // namespace
