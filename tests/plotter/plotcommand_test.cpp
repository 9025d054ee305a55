// The plot command through the real main menu: the readiness question, the set-up text of both
// dialects with every position preset, pen positioning, and the errors of an unreachable plotter.
#include "support/files.h"
#include "support/golden.h"
#include "support/pixels.h"
#include "support/scratch.h"
#include "support/session.h"

#include "platform/framebuffer.h"
#include "platform/printer.h"
#include "platform/render.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// From the main menu: Up wraps from row 3 to row 21; twice more is row 19, "Ausgabe auf Plotter".
const std::string toPlotEntry = "<Enter><Up><Up><Up><Enter>";
const std::string quit = "<Esc>j";

bool hasLine(const std::vector<std::string>& all, const std::string& line)
{
    for (const std::string& l : all)
        if (l == line)
            return true;
    return false;
}

class PlotCommand : public testing::Test {
protected:
    void SetUp() override { unsetenv("BRELUX_LPT1"); }
    void TearDown() override { unsetenv("BRELUX_LPT1"); }
    ScratchDirectory scratch{"plot", true};
    const fs::path& dir = scratch.path;
};

TEST_F(PlotCommand, AnsweringNoTouchesNoPlotter)
{
    SessionResult r = runSession(toPlotEntry + "n" + quit);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_FALSE(fs::exists(dir / "LPT1.PLT"));
}

TEST_F(PlotCommand, HpGlWithEveryPositionPresetGivesTheDefaultPlotArea)
{
    SessionResult r = runSession(toPlotEntry + "jTitel<Enter>H<Enter><Enter><Enter>" + quit);
    EXPECT_EQ(r.exitCode, 0);
    std::string text = readFile(dir / "LPT1.PLT");
    std::vector<std::string> all = crLfLines(text);
    ASSERT_GE(all.size(), 8u);
    EXPECT_EQ(all[0], "IN ;");
    EXPECT_EQ(all[1], "PS 4;");
    // The origin preset is (0, 0); x axis 10040 wide; y axis round(7680 * 360 / 355) = 7788 high.
    EXPECT_TRUE(hasLine(all, "IP 0,0,300,300;"));
    EXPECT_TRUE(hasLine(all, "SC 0,300,0,300;"));
    // widthUnits round(10040 / 90) = 112, heightUnits round(7680.0 / 50) = 154 (the y factor is
    // 7788 / (360/355) = 7679.8), written as cm: 112/600 and 154/600.
    EXPECT_TRUE(hasLine(all, "SI   0.1867,  0.2567;"));
    EXPECT_TRUE(hasLine(all, "DI  10.0400,  0.0000;"));
    EXPECT_TRUE(hasLine(all, "VS ;"));
    EXPECT_EQ(all.back(), "IN; SP;");
    expectGoldenFile("plotter/plot-empty-bench-hpgl.txt", text);
}

TEST_F(PlotCommand, EpsonWithEveryPositionPresetGivesTheDefaultPlotArea)
{
    SessionResult r = runSession(toPlotEntry + "jTitel<Enter>E<Enter><Enter><Enter>" + quit);
    EXPECT_EQ(r.exitCode, 0);
    std::string text = readFile(dir / "LPT1.PLT");
    std::vector<std::string> all = crLfLines(text);
    ASSERT_GE(all.size(), 6u);
    EXPECT_EQ(all[0], "DF");
    EXPECT_TRUE(hasLine(all, "OR"));
    // widthUnits round(2510 / 90) = 28, heightUnits round(1920 / 50) = 38 (factor 1919.96).
    EXPECT_TRUE(hasLine(all, "SI 38,28"));
    EXPECT_TRUE(hasLine(all, "DI 2510,0"));
    EXPECT_TRUE(hasLine(all, "VS1"));
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[all.size() - 2], "DF");
    EXPECT_EQ(all.back(), "CH");
    expectGoldenFile("plotter/plot-empty-bench-epson.txt", text);
}

TEST_F(PlotCommand, PenPositioningMovesMarksAndTogglesTheStep)
{
    // Origin: Down (x + 100), Space (slow: 4), Right (y + 4), "+" marks, Space (fast again),
    // Down (x + 100): the origin is (200, 4).
    SessionResult r = runSession(toPlotEntry + "jT<Enter>H<Down> <Right>+ <Down><Enter><Enter><Enter>" + quit);
    EXPECT_EQ(r.exitCode, 0);
    std::vector<std::string> all = crLfLines(readFile(dir / "LPT1.PLT"));
    EXPECT_TRUE(hasLine(all, "PA,PU 100,0;"));
    EXPECT_TRUE(hasLine(all, "PA,PU 100,4;"));
    EXPECT_TRUE(hasLine(all, "PD;PU;"));
    EXPECT_TRUE(hasLine(all, "PA,PU 200,4;"));
    EXPECT_TRUE(hasLine(all, "IP 200,4,500,304;"));
}

TEST_F(PlotCommand, AnOriginOfFiveHundredFourHundredSetsTheScalingPoints)
{
    SessionResult r = runSession(toPlotEntry + "jT<Enter>H<Down><Down><Down><Down><Down>"
                                 "<Right><Right><Right><Right><Enter><Enter><Enter>" + quit);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(hasLine(crLfLines(readFile(dir / "LPT1.PLT")), "IP 500,400,800,700;"));
}

TEST_F(PlotCommand, MovingThePenAwayAndBackCountsAsNotMoved)
{
    SessionResult r = runSession(toPlotEntry + "jT<Enter>H<Down><Up><Enter><Enter><Enter>" + quit);
    EXPECT_EQ(r.exitCode, 0);
    std::vector<std::string> all = crLfLines(readFile(dir / "LPT1.PLT"));
    EXPECT_TRUE(hasLine(all, "PA 0,0;"));  // the move to the preset origin
    EXPECT_TRUE(hasLine(all, "IP 0,0,300,300;"));
}

// A thin lens f = 100 (diameter 100) at 200 and a plane mirror (diameter 100) at 400, five
// parallel rays at heights -20, -10, 0, 10, 20; the marker ends on "Anfangsvektoren" (row 7).
const std::string lensAndMirror = "<Enter><Down><Enter>"
                                  "<Enter><Enter>100<Enter>200<Enter>" +
                                  repeatKeys("<Down>", 9) + "<Enter>100<Enter>400<Enter><Esc>"
                                  "<Down><Down><Down><Enter>"
                                  "<Down><Right><Enter>5<Enter><Left>"
                                  "<Enter>-20<Enter><Down><Enter>-10<Enter><Down><Down><Enter>10<Enter>"
                                  "<Down><Enter>20<Enter><Esc>";
// From row 7 up to row 3, wrap to 21, then up to 19 "Ausgabe auf Plotter".
const std::string plotFromVectors = repeatKeys("<Up>", 7) + "<Enter>";

TEST_F(PlotCommand, AWholePlotIsReadByARealHpGlReader)
{
    if (std::system("command -v hp2xx >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "hp2xx is not installed (the Makefile's deps step installs it)";
    SessionResult r = runSession(lensAndMirror + plotFromVectors + "jLinse und Spiegel<Enter>H<Enter><Enter><Enter>" + quit);
    EXPECT_EQ(r.exitCode, 0);
    ASSERT_TRUE(fs::exists(dir / "LPT1.PLT"));
    std::string command = "hp2xx -N -m png -f '" + (dir / "plot.png").string() + "' '" + (dir / "LPT1.PLT").string() +
                          "' > '" + (dir / "hp2xx.log").string() + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << readFile(dir / "hp2xx.log");
    std::optional<RgbImage> picture = readPng((dir / "plot.png").string());
    ASSERT_TRUE(picture.has_value());
    EXPECT_GT(inkedPixels(*picture), 2000u) << "the plot looks empty";
}

TEST_F(PlotCommand, TheScreenShowsThePlotWithShortNamesAsLabels)
{
    runSession(lensAndMirror + plotFromVectors + "jLinse und Spiegel<Enter>E<Enter><Enter><Enter>");
    // The plot's picture stays in the framebuffer after the graphics mode closed.
    setGraphicsScreenShown(true);
    RgbImage image = renderScreen();
    setGraphicsScreenShown(false);
    expectGoldenImage("plotter/plot-lens-and-mirror-screen.png", image);
}

// A screen at 100 and the one initial ray on the axis; the marker ends on "Element
// hinzufügen" (row 4), four entries below "Ausgabe auf Plotter" counted upwards with the wrap.
const std::string screenAtHundred = "<Enter><Down><Enter><Down><Down><Down><Down><Enter>100<Enter><Esc>";
const std::string plotFromAdd = "<Up><Up><Up><Up><Enter>jT<Enter>H<Enter><Enter><Enter>";

TEST_F(PlotCommand, AKeyStopsThePlotAndIsNotPassedOnToTheMenu)
{
    // The ray from the light source (picture x 0) to the screen (x 100) on the axis: HP-GL x
    // 10040 (x + 5) / 650 = 77.2 and 1621.8, y 7679.8 (1 - 175/355) = 3894.
    const std::string ray = "PA,PU 77,3894,PA,PD 77,3894,1622,3894; PU ;";
    SessionResult whole = runSession(screenAtHundred + plotFromAdd);
    EXPECT_EQ(whole.exitCode, 3);
    EXPECT_TRUE(hasLine(crLfLines(readFile(dir / "LPT1.PLT")), ray));

    // A key typed while the plot is drawn stops the rays; the plot is ended as always, and
    // the key is not taken by the main menu (Down would move the marker off the entry).
    SessionResult stopped = runSession(screenAtHundred + plotFromAdd + "<Ahead><Down>");
    EXPECT_EQ(stopped.exitCode, 3);
    std::vector<std::string> all = crLfLines(readFile(dir / "LPT1.PLT"));
    EXPECT_FALSE(hasLine(all, ray));
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back(), "IN; SP;");
    EXPECT_EQ(screenRow(19), "» Ausgabe auf Plotter");
}

struct UnreachablePlotter {
    const char* description;
    const char* device;
};

class PlotterErrors : public PlotCommand, public testing::WithParamInterface<UnreachablePlotter> {};

TEST_P(PlotterErrors, ShowNotReadyAndReturnToTheMenu)
{
    if (std::string(GetParam().device) == "/dev/full" && !fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    setenv("BRELUX_LPT1", GetParam().device, 1);
    SessionResult r = runSession(toPlotEntry + "jT<Enter>H<Enter><Enter><Enter>",
                                 HeadlessOptions{"", false, true});
    (void)r;
    // The script ends in the main menu, after the notice.
    EXPECT_EQ(screenRow(1), "B R E L U X   --   O P T I S C H E   B A N K");
}

TEST_P(PlotterErrors, TheNoticeIsShownForItsPause)
{
    if (std::string(GetParam().device) == "/dev/full" && !fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    setenv("BRELUX_LPT1", GetParam().device, 1);
    fs::path snaps = dir / "snaps";
    fs::create_directories(snaps);
    runSession(toPlotEntry + "jT<Enter>H<Enter><Enter><Enter>", HeadlessOptions{snaps.string(), true, true});
    bool shown = false;
    for (const auto& entry : fs::directory_iterator(snaps))
        if (entry.path().extension() == ".txt" && entry.path().filename().string().rfind("pause-", 0) == 0 &&
            readFile(entry.path()).find("Plotter nicht betriebsbereit!") != std::string::npos)
            shown = true;
    EXPECT_TRUE(shown);
}

// A plotter that stops taking the plot: a named pipe of one page (4096 bytes) that a reader
// holds open without reading. The set-up's commands fit; the drawing (6.8 KB for an empty
// bench in HP-GL) fills the pipe and the next write times out (shortened here to 100 ms).
// A pipe already full times out in the set-up. Either way the user sees the notice and the
// main menu comes back; nothing waits for good.
class StuckPlotter : public PlotCommand, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        PlotCommand::SetUp();
        setPrinterWriteTimeout(100);
    }
    void TearDown() override
    {
        setPrinterWriteTimeout(5000);
        PlotCommand::TearDown();
    }
};

TEST_P(StuckPlotter, ShowsNotReadyAndReturnsToTheMenu)
{
    const bool fullBeforeThePlot = GetParam();
    fs::path pipe = dir / "plotter";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(::fcntl(reader, F_SETPIPE_SZ, 4096), 4096);
    if (fullBeforeThePlot) {
        int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
        ASSERT_GE(writer, 0);
        const std::string page(4096, '.');
        ASSERT_EQ(::write(writer, page.data(), page.size()), 4096);
        ::close(writer);
    }
    setenv("BRELUX_LPT1", pipe.c_str(), 1);
    fs::path snaps = dir / "snaps";
    fs::create_directories(snaps);
    SessionResult r = runSession(toPlotEntry + "jT<Enter>H<Enter><Enter><Enter>", HeadlessOptions{snaps.string(), true, true});
    EXPECT_EQ(r.exitCode, 3);  // the script ran out in the main menu
    EXPECT_EQ(screenRow(1), "B R E L U X   --   O P T I S C H E   B A N K");
    bool shown = false;
    for (const auto& entry : fs::directory_iterator(snaps))
        if (entry.path().filename().string().rfind("pause-", 0) == 0 && entry.path().extension() == ".txt" &&
            readFile(entry.path()).find("Plotter nicht betriebsbereit!") != std::string::npos)
            shown = true;
    EXPECT_TRUE(shown);
    ::close(reader);
}

INSTANTIATE_TEST_SUITE_P(Pipe, StuckPlotter, testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "FullBeforeThePlot" : "FillsDuringThePlot"); });

INSTANTIATE_TEST_SUITE_P(Devices, PlotterErrors,
                         testing::Values(UnreachablePlotter{"a path that cannot be opened", "/nonexistent/dir/plot"},
                                         UnreachablePlotter{"every write fails", "/dev/full"}),
                         [](const auto& info) { return std::string(info.param.device[1] == 'n' ? "NoPath" : "DevFull"); });

} // namespace
