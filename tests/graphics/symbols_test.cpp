#include "graphics/symbols.h"

#include "graphics/curves.h"
#include "graphics/picture_support.h"
#include "platform/graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool hasLine(const std::string& plot, std::vector<long> line)
{
    const auto all = polylines(plot);
    return std::find(all.begin(), all.end(), line) != all.end();
}

std::vector<std::string> labels(const std::string& plot)
{
    std::vector<std::string> result;
    for (const std::string& line : crLfLines(plot))
        if (line.rfind("LA", 0) == 0)
            result.push_back(line.substr(2));
    return result;
}

TEST(Symbols, PictureCoordinatesAtTheDefaultScales)
{
    openTestPicture();
    EXPECT_EQ(pictureX(100), 100.0);
    EXPECT_EQ(pictureY(25), 150.0);
    EXPECT_EQ(pictureY(-25), 200.0);
    useMargins(-100, 540);
    ASSERT_TRUE(setYScale(10));
    EXPECT_EQ(pictureX(100), 200.0);
    EXPECT_EQ(pictureY(500), 125.0);
}

TEST(Symbols, ThePlottedApertureMarkerSpansTheAperture)
{
    openTestPicture();
    PlotCapture capture = startPlotCapture(PlotterDialect::EpsonHi80, PlotUnits::World, true);
    drawApertureMarker(100, 25);
    drawApertureMarker(300, 500);  // beyond the top: 5 ... 340
    const std::string plot = finishPlotCapture(capture);
    EXPECT_EQ(plot, "SP2\r\nVA0,100,150,100,200\r\nVA0,300,5,300,340\r\n");
}

TEST(Symbols, TheScreenApertureMarkerIsADotEveryTwentyHeightUnits)
{
    openTestPicture();
    drawApertureMarker(100, 25);
    // Dots at y = 175, 195, ... 335 and 175, 155, ... 15, whatever the half aperture.
    std::set<int> expected;
    for (int y = 15; y <= 335; y += 20)
        expected.insert(rowOf(y));
    std::set<int> drawn;
    for (int y = 0; y < framebufferHeight; ++y)
        for (int x = 0; x < framebufferWidth; ++x)
            if (pixelAt(x, y) != 0) {
                EXPECT_EQ(x, columnOf(100));
                EXPECT_EQ(pixelAt(x, y), 4);
                drawn.insert(y);
            }
    EXPECT_EQ(drawn, expected);
}

TEST(Symbols, TheMarkerDotsFollowAChangeOfTheYScale)
{
    struct Case {
        double yScale;
        int spacing, first, last;  // dot rows in picture units: 175 -+ 20 / yScale steps
    };
    // The return to the first scale draws its dots again, not those of the scale before.
    const Case cases[] = {{1, 20, 15, 335}, {2, 10, 5, 345}, {4, 5, 0, 350}, {1, 20, 15, 335}};
    openTestPicture();
    for (const Case& c : cases) {
        clearDevice();
        ASSERT_TRUE(setYScale(c.yScale));
        drawApertureMarker(100, 25);
        std::set<int> expected;
        for (int y = c.first; y <= c.last; y += c.spacing)
            expected.insert(rowOf(y));
        std::set<int> drawn;
        for (int y = 0; y < framebufferHeight; ++y)
            if (pixelAt(columnOf(100), y) != 0)
                drawn.insert(y);
        EXPECT_EQ(drawn, expected) << "y scale " << c.yScale;
    }
}

struct ThinLensCase {
    const char* description;
    double cForward;
    bool biconcave;
};

class ThinLensOutline : public testing::TestWithParam<ThinLensCase> {};

TEST_P(ThinLensOutline, FollowsTheSignOfC)
{
    const ThinLensCase& c = GetParam();
    openTestPicture();
    const Element* lens = placeElement(ThinLens, 100, 25, 0, c.cForward, c.cForward);
    PlotCapture capture = startPlotCapture(PlotterDialect::EpsonHi80, PlotUnits::World, true);
    drawThinLens(*lens);
    const std::string plot = finishPlotCapture(capture);
    const auto all = polylines(plot);
    // Two arcs of four points each, and the plotted aperture marker.
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](auto& p) { return p.size() == 8; }), 2)
        << c.description << "\n" << plot;
    EXPECT_TRUE(hasLine(plot, {100, 150, 100, 200})) << c.description;
    // The biconcave outline closes with lines over 20 bench units at the aperture's edges.
    EXPECT_EQ(hasLine(plot, {90, 150, 110, 150}), c.biconcave) << c.description << "\n" << plot;
    EXPECT_EQ(hasLine(plot, {110, 200, 90, 200}), c.biconcave) << c.description;
    if (!c.biconcave) {
        // Both arcs of the biconvex outline end at (P, +h) and (P, -h).
        for (const auto& p : all)
            if (p.size() == 8) {
                EXPECT_EQ(std::min(p[1], p[7]), 150) << c.description;
                EXPECT_EQ(std::max(p[1], p[7]), 200) << c.description;
                EXPECT_EQ(p[0], 100);
                EXPECT_EQ(p[6], 100);
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Signs, ThinLensOutline,
                         testing::Values(ThinLensCase{"converging, C < 0", -0.01, false},
                                         ThinLensCase{"diverging, C > 0", 0.01, true},
                                         ThinLensCase{"C exactly 0", 0.0, true}));

// The points of all arcs in a plot (x, y pairs of its four-point polylines), sorted.
std::vector<std::pair<long, long>> arcPoints(const std::string& plot)
{
    std::vector<std::pair<long, long>> points;
    for (const auto& p : polylines(plot))
        if (p.size() == 8)
            for (std::size_t k = 0; k < 8; k += 2)
                points.emplace_back(p[k], p[k + 1]);
    std::sort(points.begin(), points.end());
    return points;
}

// The same lens drawn again after the x or the y scale changed gets arcs of the new scales, not
// those of the lens before. An arc of half height h and bulge a (picture units) lies on a circle
// of radius rho = (h^2 + a^2) / 2a whose centre is rho - a behind the chord; its middle points
// at a third of phi = atan(h / (rho - a)) lie rho cos(phi / 3) - (rho - a) beside the chord
// and rho sin(phi / 3) from the axis at 175. h = 40, a = 5: 4.44 and 13.46; h = 40, a = 2.5
// (x scale 2, the lens at 50): 2.22 and 13.36; h = 20 (y scale 2), a = 5: 4.43 and 6.91.
TEST(Symbols, ALensDrawnAgainFollowsAChangeOfTheScales)
{
    struct Case {
        const char* description;
        double right, yScale;
        long x, dx, top, middleTop, middleBottom, bottom;
    };
    const Case cases[] = {
        {"the default scales", 640, 1, 100, 4, 135, 162, 188, 215},
        {"y scale 2", 640, 2, 100, 4, 155, 168, 182, 195},
        {"x scale 2", 1280, 1, 50, 2, 135, 162, 188, 215},
        {"the default scales again", 640, 1, 100, 4, 135, 162, 188, 215},
    };
    openTestPicture();
    const Element* lens = placeElement(ThinLens, 100, 40, 0, -0.01, -0.01);
    for (const Case& c : cases) {
        useMargins(0, c.right);
        ASSERT_TRUE(setYScale(c.yScale));
        PlotCapture capture = startPlotCapture(PlotterDialect::EpsonHi80, PlotUnits::World, true);
        drawThinLens(*lens);
        const std::string plot = finishPlotCapture(capture);
        // Two arcs from (x, top) to (x, bottom), bulging to either side.
        std::vector<std::pair<long, long>> expected = {
            {c.x, c.top}, {c.x, c.top}, {c.x, c.bottom}, {c.x, c.bottom}, {c.x - c.dx, c.middleTop},
            {c.x - c.dx, c.middleBottom}, {c.x + c.dx, c.middleTop}, {c.x + c.dx, c.middleBottom}};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(arcPoints(plot), expected) << c.description << "\n" << plot;
    }
}

struct PlaneCase {
    const char* description;
    int16_t kind;
    double yScale;
    std::vector<long> line;
};

class FullHeightSymbols : public testing::TestWithParam<PlaneCase> {};

TEST_P(FullHeightSymbols, SpanThePictureOrTheAperture)
{
    const PlaneCase& c = GetParam();
    openTestPicture();
    ASSERT_TRUE(setYScale(c.yScale));
    const Element* element = placeElement(c.kind, 200, 500);
    PlotCapture capture = startPlotCapture(PlotterDialect::EpsonHi80, PlotUnits::World, false);
    drawPlaneSymbol(*element);
    const std::string plot = finishPlotCapture(capture);
    const auto all = polylines(plot);
    ASSERT_EQ(all.size(), 1u) << c.description << "\n" << plot;
    // Drawn from the top end down: (P, h) to (P, -h), or (P, 5) to (P, 340).
    EXPECT_EQ(all[0], c.line) << c.description;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FullHeightSymbols,
    testing::Values(PlaneCase{"refraction, y scale 1", Refraction, 1.0, {200, 5, 200, 340}},
                    PlaneCase{"screen, y scale 1", Screen, 1.0, {200, 5, 200, 340}},
                    PlaneCase{"refraction, y scale 10", Refraction, 10.0, {200, 125, 200, 225}},
                    PlaneCase{"screen, y scale 10", Screen, 10.0, {200, 125, 200, 225}}));

TEST(Symbols, AStopIsTwoBarsFromTheEdgesToItsOpening)
{
    openTestPicture();
    const Element* stop = placeElement(Stop, 100, 25);
    PlotCapture capture = startPlotCapture(PlotterDialect::EpsonHi80, PlotUnits::World, false);
    drawStop(*stop);
    const std::string plot = finishPlotCapture(capture);
    EXPECT_EQ(plot, "SP4\r\nVA0,100,5,100,150\r\nVA0,100,340,100,200\r\n");
}

TEST(Symbols, AFreeMatrixOfThicknessZeroIsOneVerticalLine)
{
    openTestPicture();
    const Element* matrix = placeElement(FreeMatrix, 100, 40);
    drawBox(*matrix);
    int drawn = 0;
    for (int y = 0; y < framebufferHeight; ++y)
        for (int x = 0; x < framebufferWidth; ++x)
            if (pixelAt(x, y) != 0) {
                EXPECT_EQ(x, columnOf(100)) << "row " << y;
                ++drawn;
            }
    // From y = 135 to 215.
    EXPECT_EQ(drawn, rowOf(215) - rowOf(135) + 1);
}

TEST(Symbols, ASphericalMirrorOfRadius400HasNinePointsPerHalf)
{
    openTestPicture();
    // R = 2 / C_f.
    const Element* mirror = placeElement(SphericalMirror, 100, 25, 0, 2.0 / 400.0, 2.0 / 400.0);
    PlotCapture capture = startPlotCapture(PlotterDialect::EpsonHi80, PlotUnits::HundredthWorld, true);
    drawSphericalSurface(*mirror, 400);
    const std::string plot = finishPlotCapture(capture);
    const auto all = polylines(plot);
    ASSERT_EQ(all.size(), 3u) << plot;  // two halves and the marker
    for (int half = 0; half < 2; ++half) {
        const auto& p = all[half];
        ASSERT_EQ(p.size(), 18u) << "half " << half;  // y = 0, 3, ... 24
        EXPECT_EQ(p[0], 10000);  // the vertex (100, 175)
        EXPECT_EQ(p[1], 17500);
        // Outermost: 400 - sqrt(400^2 - 24^2) = 0.7206 right of P, at y = 175 -+ 24.
        EXPECT_EQ(p[16], 10072);
        EXPECT_EQ(p[17], half == 0 ? 15100 : 19900);
    }
    EXPECT_EQ(all[2], (std::vector<long>{10000, 15000, 10000, 20000}));
}

TEST(Symbols, LabelsArePositionsOnTheScreenAndShortNamesOnThePlotter)
{
    openTestPicture();
    const Element* lens = placeElement(ThinLens, 100, 25, 0, -0.01, -0.01, "DuennL");
    const Element* plate = placeElement(PlaneParallelPlate, 250.4, 25, 10, 0, 0, "Platte");
    PlotCapture screenLabels = startPlotCapture(PlotterDialect::EpsonHi80, PlotUnits::World, false);
    drawAllElements();
    const std::string onScreen = finishPlotCapture(screenLabels);
    EXPECT_EQ(labels(onScreen), (std::vector<std::string>{"100", "250"}));
    EXPECT_NE(onScreen.find("SP2\r\nMA 100,350\r\nLA100\r\n"), std::string::npos) << onScreen;

    PlotCapture plotted = startPlotCapture(PlotterDialect::EpsonHi80, PlotUnits::World, true);
    drawElementSymbol(*lens);
    drawElementSymbol(*plate);
    const std::string onPlotter = finishPlotCapture(plotted);
    EXPECT_EQ(labels(onPlotter), (std::vector<std::string>{"DuennL", "Platte"}));
    EXPECT_EQ(onPlotter.rfind("SP4\r\nMA 100,350\r\nLADuennL\r\n", 0), 0u) << onPlotter;
}

TEST(Symbols, ScreenLabelsAreThePositionsRoundedToWholeUnits)
{
    struct Case {
        double position;
        const char* label;
    };
    const Case cases[] = {
        {0, "0"},
        {-0.4, "0"},            // rounds to -0, shown as 0
        {-250, "-250"},
        {12.5, "13"},           // a half away from zero
        {-12.5, "-13"},
        {999999999, "999999999"},
        {1e9, "1000000000"},    // ten characters still fit
        {-1e9, "-1.000e+09"},   // eleven do not: the exponent form
        {12345678901, "1.235e+10"},
    };
    for (const Case& c : cases) {
        openTestPicture();
        useMargins(c.position - 320, c.position + 320);  // the lens in the middle of the picture
        ASSERT_NE(placeElement(ThinLens, c.position, 25, 0, -0.01, -0.01, "L"), nullptr) << c.position;
        PlotCapture capture = startPlotCapture(PlotterDialect::EpsonHi80, PlotUnits::World, false);
        drawAllElements();
        EXPECT_EQ(labels(finishPlotCapture(capture)), std::vector<std::string>{c.label}) << c.position;
    }
}

TEST(Symbols, AnUnknownKindShowsItsLabelOnly)
{
    openTestPicture();
    const Element* odd = placeElement(5, 100, 25);
    PlotCapture capture = startPlotCapture(PlotterDialect::EpsonHi80, PlotUnits::World, false);
    drawElementSymbol(*odd);
    EXPECT_EQ(finishPlotCapture(capture), "SP2\r\nMA 100,350\r\nLA100\r\n");
}

TEST(Symbols, ALensArcWhoseBulgeEqualsItsHalfHeightIsAHalfCircle)
{
    openTestPicture();
    PlotCapture capture = startPlotCapture(PlotterDialect::EpsonHi80, PlotUnits::HundredthWorld, false);
    drawLensArc(100, 5, 5);
    const std::string plot = finishPlotCapture(capture);
    const auto all = polylines(plot);
    ASSERT_EQ(all.size(), 1u) << plot;
    // Radius 5 round (100, 175) from the lower end through -30 and +30 degrees to the upper:
    // (100, 180), (104.33, 177.5), (104.33, 172.5), (100, 170).
    EXPECT_EQ(all[0], (std::vector<long>{10000, 18000, 10433, 17750, 10433, 17250, 10000, 17000}));
}

TEST(Symbols, ASphericalInterfaceBetweenEqualIndicesIsDrawnFlat)
{
    openTestPicture();
    // Equal indices: both C entries 0, the radius is undefined.
    const Element* flat = placeElement(SphericalInterface, 100, 25, 0, 0.0, 0.0);
    PlotCapture capture = startPlotCapture(PlotterDialect::EpsonHi80, PlotUnits::World, true);
    drawElementSymbol(*flat);
    const std::string plot = finishPlotCapture(capture);
    EXPECT_EQ(polylines(plot),
              (std::vector<std::vector<long>>{{100, 150, 100, 200}, {100, 150, 100, 200}}))
        << plot;
}

TEST(Symbols, AnApertureWiderThanTheSphereEndsAtItsRim)
{
    openTestPicture();
    // Radius 10 (C_f = 0.2), half aperture 25: heights 0 ... 9, then the rim at 10.
    const Element* mirror = placeElement(SphericalMirror, 100, 25, 0, 0.2, 0.2);
    PlotCapture capture = startPlotCapture(PlotterDialect::EpsonHi80, PlotUnits::HundredthWorld, true);
    drawElementSymbol(*mirror);
    const std::string plot = finishPlotCapture(capture);
    const auto all = polylines(plot);
    ASSERT_EQ(all.size(), 3u) << plot;
    for (int half = 0; half < 2; ++half) {
        const auto& p = all[half];
        ASSERT_EQ(p.size(), 10u) << plot;  // y = 0, 3, 6, 9, 10
        EXPECT_EQ(p[8], 11000);            // the rim: x = P + R
        EXPECT_EQ(p[9], half == 0 ? 16500 : 18500);
    }
}

TEST(Symbols, AHugeYScaleKeepsTheMarkerDotsBounded)
{
    openTestPicture();
    ASSERT_TRUE(setYScale(1e9));
    drawApertureMarker(100, 25);
    // The dots are closer than a pixel: the column from y = 0 to 350 is drawn, once per pixel.
    for (int y = 0; y <= rowOf(350); ++y)
        EXPECT_EQ(pixelAt(columnOf(100), y), 4) << "row " << y;
}

TEST(Symbols, AHugeSurfaceStaysBounded)
{
    openTestPicture();
    // Radius 2e12, half aperture 1e12: 3.3e11 heights in steps of 3.
    const Element* mirror = placeElement(SphericalMirror, 100, 1e12, 0, 1e-12, 1e-12);
    PlotCapture capture = startPlotCapture(PlotterDialect::EpsonHi80, PlotUnits::World, true);
    drawElementSymbol(*mirror);
    const std::string plot = finishPlotCapture(capture);
    EXPECT_LT(plot.size(), 200000u);
    // The upper half still runs from the vertex up and out of the picture.
    const auto all = polylines(plot);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0][0], 100);
    EXPECT_EQ(all[0][1], 175);
    EXPECT_LT(all[0].back(), 0);
}

// Symbols beyond the screen's sides are skipped on the screen: whatever the margins, scales,
// kinds and sizes, the framebuffer must come out as if every symbol had been drawn in full.
struct Layout {
    const char* name;
    double left, right, yScale;
};

class OffScreenSymbols : public testing::TestWithParam<Layout> {};

struct Shape {
    int16_t kind;
    double halfAperture, thickness, cForward, cBackward;
};

TEST_P(OffScreenSymbols, SkippingChangesNoPixel)
{
    const Layout& layout = GetParam();
    openTestPicture();
    useMargins(layout.left, layout.right);
    ASSERT_TRUE(setYScale(layout.yScale));
    const Shape shapes[] = {
        {ThinLens, 25, 0, -0.01, -0.01},   {ThinLens, 150, 0, 0.01, 0.01},
        {ThinLens, 3000, 0, -0.01, -0.01}, {ThickLens, 40, 30, -0.01, -0.01},
        {ThickLens, 90, 12, 0.02, 0.02},   {PlaneParallelPlate, 40, 45, 0, 0},
        {ThermalLens, 60, 20, 0.001, 0.001}, {FreeMatrix, 30, 0, 0.3, 0.3},
        {FreeMatrix, 30, 25, 0.3, 0.3},    {Refraction, 50, 0, 0, 0},
        {Screen, 50, 0, 0, 0},             {PlaneMirror, 500, 0, 0, 0},
        {Stop, 20, 0, 0, 0},               {SphericalInterface, 80, 0, 0.01, -0.02},
        {SphericalInterface, 80, 0, -0.004, 0.002}, {SphericalMirror, 60, 0, 2.0 / 400.0, 0},
        {SphericalMirror, 200, 0, -2.0 / 150.0, 0}, {SphericalMirror, 25, 0, 2.0 / 5.0, 0},
        {SphericalMirror, 25, 0, -2.0 / 8.0, 0},    {5, 25, 0, 0, 0},
    };
    // Pixels from each screen edge: far beyond, where the label or a wide outline still
    // reaches in, at the edge and inside.
    const double offsets[] = {-400, -170, -90,  -66,  -45,  -31,  -20.3, -15.2, -9.7, -5.1,
                              -2.4, -0.6, 0.2,  1.1,  3.3,  7.9,  14.8,  25,    60,   150,
                              310};
    for (const Shape& shape : shapes)
        for (double edge : {0.0, 640.0})
            for (double offset : offsets) {
                releaseAllElements();
                const double position = scene().leftMargin + (edge + offset) * scene().xScale;
                const Element* element = placeElement(shape.kind, position, shape.halfAperture,
                                                shape.thickness, shape.cForward, shape.cBackward);
                ASSERT_NE(element, nullptr);
                clearDevice();
                setOffScreenSymbolSkipping(true);
                drawElementSymbol(*element);
                const std::vector<uint8_t> skipping = framebufferCopy();
                clearDevice();
                setOffScreenSymbolSkipping(false);
                drawElementSymbol(*element);
                setOffScreenSymbolSkipping(true);
                ASSERT_TRUE(skipping == framebufferCopy())
                    << layout.name << ": kind " << shape.kind << " at " << position << " ("
                    << offset << " px from column " << edge << ")";
            }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OffScreenSymbols,
    testing::Values(Layout{"Default", 0.0, 640.0, 1.0}, Layout{"Narrow", 103.7, 151.3, 1.0},
                    Layout{"Wide", -2500.0, 9000.0, 12.0}, Layout{"Reversed", 640.0, -30.0, 1.0},
                    Layout{"FarLeft", -12345678.0, -12345000.0, 0.05},
                    Layout{"Huge", 3.0e9, 3.0e9 + 6400.0, 1.0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
