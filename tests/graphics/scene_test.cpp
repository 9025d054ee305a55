#include "graphics/scene.h"

#include "graphics/picture_support.h"
#include "graphics/symbols.h"
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The Epson HI-80 labels of a plot with the position moved to before each ("MA x,y" "LA...").
struct PlottedLabel {
    long x = 0, y = 0;
    std::string text;
    bool operator==(const PlottedLabel&) const = default;
};

std::vector<PlottedLabel> plottedLabels(const std::string& plot)
{
    std::vector<PlottedLabel> labels;
    std::vector<long> at;
    for (const std::string& line : crLfLines(plot)) {
        if (line.rfind("MA ", 0) == 0)
            at = numbersOf(line, "MA ");
        else if (line.rfind("LA", 0) == 0 && at.size() == 2)
            labels.push_back({at[0], at[1], line.substr(2)});
    }
    return labels;
}

// The columns of axis row y = 175 that hold colour `colour`.
std::set<int> axisRowColumns(int colour)
{
    std::set<int> columns;
    for (int x = 0; x < framebufferWidth; ++x)
        if (pixelAt(x, rowOf(175)) == colour)
            columns.insert(x);
    return columns;
}

std::set<int> columnsOfPictureX(int from, int to)
{
    std::set<int> columns;
    for (int x = from; x <= to; x += 20)
        columns.insert(columnOf(x));
    return columns;
}

int nonZeroPixels()
{
    const uint8_t* p = framebufferPixels();
    return static_cast<int>(framebufferWidth * framebufferHeight -
                            std::count(p, p + framebufferWidth * framebufferHeight, 0));
}

// One element of every kind (and both outlines of the lenses) between 0 and 640.
void buildEveryKindBench()
{
    placeElement(ThinLens, 30, 30, 0, -0.01, -0.01, "DuennL");
    placeElement(ThinLens, 65, 20, 0, 0.01, 0.01, "DuennL");
    placeElement(ThickLens, 100, 30, 20, -0.008, -0.008, "DickeL");
    placeElement(ThickLens, 150, 25, 10, 0.008, 0.008, "DickeL");
    placeElement(PlaneParallelPlate, 190, 25, 15, 0, 0, "Platte");
    placeElement(Refraction, 230, 500, 0, 0, 0, "Brechg");
    placeElement(Stop, 255, 15, 0, 0, 0, "Blende");
    // n1 = 1, n2 = 1.5, R = 200: C_f = (1 - 1.5) / (1.5 * 200) = -1/600, C_b = -1/400, and
    // (C_f - C_b) / (C_f C_b) = (1/1200) / (1/240000) = 200.
    placeElement(SphericalInterface, 290, 25, 0, -1.0 / 600.0, -1.0 / 400.0, "SphUeb");
    placeElement(ThermalLens, 325, 25, 20, -0.002, -0.002, "ThermL");
    placeElement(SphericalMirror, 390, 40, 0, 2.0 / -150.0, 2.0 / -150.0, "SphSpg");  // R = -150
    placeElement(PlaneMirror, 430, 35, 0, 0, 0, "EbSpg");
    placeElement(FreeMatrix, 470, 40, 10, 0.001, 0.001, "Matrix");
    placeElement(5, 520, 25, 0, 0, 0, "Kind5");
    placeElement(SphericalMirror, 560, 60, 0, 2.0 / 300.0, 2.0 / 300.0, "SphSpg");  // R = 300
    placeElement(Screen, 600, 500, 0, 0, 0, "Schirm");
}

TEST(Scene, AxisDotsStandEveryTwentyUnitsAtTheDefaultSettings)
{
    openTestPicture();
    drawAxis();
    EXPECT_EQ(axisRowColumns(1), columnsOfPictureX(0, 620));
    EXPECT_EQ(nonZeroPixels(), 32);
}

TEST(Scene, MarginsMinus100And540GiveDotsFromMinus80To520)
{
    openTestPicture();
    useMargins(-100, 540);
    drawAxis();
    // Bench -80 ... 520 at picture x 20 ... 620; bench -100 at picture x 0 gets none.
    EXPECT_EQ(axisRowColumns(1), columnsOfPictureX(20, 620));
    EXPECT_EQ(axisRowColumns(1).count(columnOf(0)), 0u);
}

TEST(Scene, PlottedAxisHasCrossesAndANumberEveryFortyUnits)
{
    openTestPicture();
    PlotCapture capture = startPlotCapture(PlotterDialect::EpsonHi80, PlotUnits::World, true);
    drawAxis();
    const std::string plot = finishPlotCapture(capture);

    std::vector<PlottedLabel> expected;
    for (int i = 0; i <= 600; i += 40)  // under the axis, 3 bench units to the left
        expected.push_back({i - 3, 195, std::to_string(i)});
    for (int j = 20; j <= 160; j += 20)  // heights with pictureY(j) > 0, label at pictureY(j - 3)
        expected.push_back({0, 175 - (j - 3), "+" + std::to_string(j)});
    for (int j = -20; j >= -160; j -= 20)  // pictureY(j) < 350
        expected.push_back({0, 175 - (j - 3), std::to_string(j)});
    EXPECT_EQ(plottedLabels(plot), expected);

    // Crosses of half sizes 3.25 and 1.8: at every axis mark and at x = 30 on the height scale.
    const auto lines = polylines(plot);
    for (int i = 0; i <= 620; i += 20) {
        const long left = std::lround(std::nearbyint(i - 3.25)), right = std::lround(std::nearbyint(i + 3.25));
        EXPECT_EQ(std::count(lines.begin(), lines.end(), std::vector<long>{left, 175, right, 175}), 1)
            << "mark " << i;
        EXPECT_EQ(std::count(lines.begin(), lines.end(), std::vector<long>{i, 173, i, 177}), 1)
            << "mark " << i;
    }
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::vector<long>{27, 155, 33, 155}), 1);
    EXPECT_EQ(lines.size(), 2u * (32 + 16));
}

TEST(Scene, TheLightSourceIsLabelledAndMarkedByACrossColumn)
{
    openTestPicture();
    PlotCapture capture = startPlotCapture(PlotterDialect::EpsonHi80, PlotUnits::World, false);
    drawScene();
    const std::string plot = finishPlotCapture(capture);
    EXPECT_EQ(plottedLabels(plot), (std::vector<PlottedLabel>{{-2, 350, "Lq"}}));
    EXPECT_NE(plot.find("SP2\r\nMA -2,350\r\nLALq\r\n"), std::string::npos);
    const auto lines = polylines(plot);
    int crosses = 0;
    for (int y = 10; y < 350; y += 30) {
        // 0 -+ 3.25 and y -+ 1.8, rounded.
        const long top = std::lround(y - 1.8), bottom = std::lround(y + 1.8);
        crosses += std::count(lines.begin(), lines.end(), std::vector<long>{-3, y, 3, y}) == 1 &&
                   std::count(lines.begin(), lines.end(), std::vector<long>{0, top, 0, bottom}) == 1;
    }
    EXPECT_EQ(crosses, 12);
    EXPECT_EQ(lines.size(), 24u);
}

TEST(Scene, WhilePlottingTheLightSourceAndTitleAreLabelled)
{
    openTestPicture();
    plotTitle() = cp437("Prüfung");
    PlotCapture capture = startPlotCapture(PlotterDialect::EpsonHi80, PlotUnits::World, true);
    drawScene();
    const std::vector<PlottedLabel> labels = plottedLabels(finishPlotCapture(capture));
    // The plotter gets the umlaut as a letter pair.
    EXPECT_NE(std::find(labels.begin(), labels.end(), PlottedLabel{35, 20, "Pruefung"}), labels.end());
    EXPECT_NE(std::find(labels.begin(), labels.end(), PlottedLabel{0, 350, "Lichtq"}), labels.end());
    EXPECT_EQ(std::count_if(labels.begin(), labels.end(), [](auto& l) { return l.text == "Lq"; }), 0);
}

TEST(Scene, ARayPieceIsAStraightLineBetweenItsHeights)
{
    openTestPicture();
    PlotCapture capture = startPlotCapture(PlotterDialect::EpsonHi80, PlotUnits::World, false);
    drawRaySegment(RayVector{10, 0}, RayVector{-10, 0}, 0, 100, 7);
    // Colour 7 is pen ((7 - 1) mod 4) + 1 = 3 on the Epson HI-80.
    EXPECT_EQ(finishPlotCapture(capture), "SP3\r\nVA0,0,165,100,185\r\n");
    EXPECT_EQ(pixelAt(columnOf(0), rowOf(165)), 7);
    EXPECT_EQ(pixelAt(columnOf(100), rowOf(185)), 7);
}

struct MarginCase {
    const char* description;
    double left, right;
    std::set<int> columns;  // axis dots expected on the screen
};

std::set<int> columnRange(int from, int to)
{
    std::set<int> columns;
    for (int x = from; x <= to; ++x)
        columns.insert(x);
    return columns;
}

class HugeMargins : public testing::TestWithParam<MarginCase> {};

TEST_P(HugeMargins, DrawQuicklyAndPlotBoundedOutput)
{
    const MarginCase& c = GetParam();
    openTestPicture();
    useMargins(c.left, c.right);
    drawAxis();
    EXPECT_EQ(axisRowColumns(1), c.columns) << c.description;

    PlotCapture capture = startPlotCapture(PlotterDialect::HpGl, PlotUnits::DialectDefault, true);
    drawScene();
    const std::string plot = finishPlotCapture(capture);
    EXPECT_LT(plot.size(), 1000000u) << c.description;
    EXPECT_NE(plot.find("LB"), std::string::npos) << c.description;
}

INSTANTIATE_TEST_SUITE_P(
    Settings, HugeMargins,
    testing::Values(
        // Marks closer than a pixel: every column from picture x 0 to just short of 640.
        MarginCase{"0 ... 1e12", 0, 1e12, columnRange(columnOf(0), columnOf(639.99))},
        MarginCase{"-1e12 ... 1e12", -1e12, 1e12, columnRange(columnOf(0.0000001), columnOf(639.99))},
        // Far from the bench origin but at the ordinary scale: the ordinary marks.
        MarginCase{"1e12 ... 1e12 + 640", 1e12, 1e12 + 640, columnsOfPictureX(0, 620)},
        // The marks left of the bench origin run up to the right edge: 640 is drawn too.
        MarginCase{"-1e12 - 640 ... -1e12", -1e12 - 640, -1e12, columnsOfPictureX(20, 640)}));

TEST(Scene, AHugeYScaleDrawsQuicklyAndPlotsBoundedOutput)
{
    openTestPicture();
    ASSERT_TRUE(setYScale(1e9));
    buildEveryKindBench();
    drawScene();
    PlotCapture capture = startPlotCapture(PlotterDialect::HpGl, PlotUnits::DialectDefault, true);
    drawScene();
    const std::string plot = finishPlotCapture(capture);
    EXPECT_LT(plot.size(), 1000000u);
    // Height marks closer than a pixel: at most one per pixel row above and below the axis.
    std::size_t heightLabels = 0;
    for (const std::string& line : crLfLines(plot))
        if (line.rfind("LB+", 0) == 0 || line.rfind("LB-", 0) == 0)
            ++heightLabels;
    EXPECT_GT(heightLabels, 300u);
    EXPECT_LE(heightLabels, 350u);
}

struct OddSettingsCase {
    const char* description;
    double left, right, yScale;
    bool taken;  // whether the scene accepts these settings at all
};

class OddSettings : public testing::TestWithParam<OddSettingsCase> {};

// Settings at the edge of what the scene takes: what it refuses never reaches the picture (the
// scale loops of the picture would never end with it), what it takes still draws a bounded
// picture.
TEST_P(OddSettings, AreRefusedOrDrawABoundedPicture)
{
    const OddSettingsCase& c = GetParam();
    openTestPicture();
    const bool taken = setMargins(c.left, c.right) == MarginSpan::Usable && setYScale(c.yScale);
    ASSERT_EQ(taken, c.taken) << c.description;
    // Refused settings leave the scene usable: the default margins and a positive y scale.
    const SceneSettings& s = scene();
    EXPECT_TRUE(std::isfinite(s.xScale) && s.xScale > 0.0) << c.description;
    EXPECT_GT(s.yScale, 0.0) << c.description;
    buildEveryKindBench();
    drawScene();
    PlotCapture capture = startPlotCapture(PlotterDialect::HpGl, PlotUnits::DialectDefault, true);
    drawScene();
    EXPECT_LT(finishPlotCapture(capture).size(), 1000000u) << c.description;
}

INSTANTIATE_TEST_SUITE_P(
    Odd, OddSettings,
    testing::Values(OddSettingsCase{"swapped margins (put in order)", 640, 0, 1, true},
                    OddSettingsCase{"equal margins", 100, 100, 1, false},
                    OddSettingsCase{"negative y scale", 0, 640, -1, false},
                    OddSettingsCase{"zero y scale", 0, 640, 0, false},
                    OddSettingsCase{"tiny y scale", 0, 640, 1e-300, true},
                    OddSettingsCase{"margins beyond the double range apart", -1e308, 1e308, 1, false}));

TEST(SceneGolden, EveryKindAtTheDefaultSettings)
{
    openTestPicture();
    buildEveryKindBench();
    drawScene();
    expectGoldenPicture("every-kind");
}

TEST(SceneGolden, StopAndRefractionAtYScale10)
{
    openTestPicture();
    ASSERT_TRUE(setYScale(10));
    placeElement(Stop, 200, 400);        // bars 5 ... 135 and 340 ... 215
    placeElement(Refraction, 400, 500);  // 125 ... 225
    drawScene();
    expectGoldenPicture("yscale-10");
}

TEST(SceneGolden, MarginsMinus100And540)
{
    openTestPicture();
    useMargins(-100, 540);
    buildEveryKindBench();
    drawScene();
    drawRaySegment(RayVector{20, 0}, RayVector{-20, 0}, 0, 230, 7);
    expectGoldenPicture("margins-100-540");
}

TEST(SceneHpGl, AWholeScenePlotIsReadByHp2xx)
{
    if (std::system("command -v hp2xx >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "hp2xx is not installed (the Makefile's deps step installs it)";
    openTestPicture();
    buildEveryKindBench();
    plotTitle() = "Every kind";
    PlotCapture capture = startPlotCapture(PlotterDialect::HpGl, PlotUnits::DialectDefault, true);
    plotStart();
    plotSpeed();
    drawScene();
    drawRaySegment(RayVector{20, 0}, RayVector{-20, 0}, 0, 230, 7);
    const std::string plot = finishPlotCapture(capture, true);
    ASSERT_NE(plot.find("IN; SP;"), std::string::npos);

    const ScratchDirectory scratch("hp2xx");
    const std::filesystem::path& directory = scratch.path;
    ASSERT_FALSE(directory.empty());
    const std::filesystem::path input = directory / "scene.hpgl";
    const std::filesystem::path output = directory / "scene.png";
    writeFile(input, plot);
    const std::string command = "hp2xx -N -m png -f '" + output.string() + "' '" + input.string() +
                                "' >'" + (directory / "log.txt").string() + "' 2>&1";
    const int status = std::system(command.c_str());
    const std::string log = readFile(directory / "log.txt");
    EXPECT_EQ(status, 0) << log;
    std::optional<RgbImage> picture = readPng(output.string());
    ASSERT_TRUE(picture.has_value()) << log;
    EXPECT_GT(picture->width, 100);
    EXPECT_GT(picture->height, 100);
    // Not empty: some pixels differ from the background of the first one.
    EXPECT_GT(inkedPixels(*picture), 1000u) << log;
}

} // namespace
