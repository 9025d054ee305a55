#include "plotter/commands.h"

#include "app/reset.h"
#include "platform/printer.h"
#include "support/golden.h"
#include "support/plotfile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// The forms take plotter units: the coordinates below are what they write.
using PlotterCommands = PlotFileTest;

// Every command form once, in the order of a plot's life: primitives, curves, set-up, end.
void writeEveryCommand(int widthUnits, int heightUnits, int axisX)
{
    selectPen(2);
    plotPoint(10, -20);
    plotLine(0, 0, 10, 5);
    // Umlauts and sharp s in code page 437: "Größe: ä ö ü Ä Ö Ü ß".
    plotLabel(35, 20, "Gr\x94\xE1" "e: \x84 \x94 \x81 \x8E \x99 \x9A \xE1");
    plotCurveStart(1, 2);  // a curve through (1,2), (3,-4), (5,6)
    plotCurveDraw(3, -4);
    plotCurveDraw(5, 6);
    plotCurveEnd();
    plotCurveStart(7, 8);  // a curve of one point
    plotCurveEnd();
    plotCurveStart(1, 2);  // a curve that leaves the plot area after (3,-4) and comes back at (9,9)
    plotCurveDraw(3, -4);
    plotCurveJump(9, 9);
    plotCurveDraw(5, 6);
    plotCurveEnd();
    plotStart();
    plotPenMove(100, -200);
    plotPenMark();
    plotMoveToOrigin(0, 0);
    plotOrigin(500, 400);
    plotCharacterSize(static_cast<int16_t>(widthUnits), static_cast<int16_t>(heightUnits));
    plotLabelDirection(static_cast<int16_t>(axisX), 0);
    plotSpeed();
    endPlot();
}

TEST_F(PlotterCommands, EveryHpglCommandMatchesItsReference)
{
    startPlot(PlotterDialect::HpGl);
    writeEveryCommand(112, 154, 10040);
    EXPECT_FALSE(plotOutputActive());
    EXPECT_FALSE(printerChannelOpen());
    expectGoldenFile("plotter/hpgl.plt", plotted());
}

TEST_F(PlotterCommands, EveryEpsonHi80CommandMatchesItsReference)
{
    startPlot(PlotterDialect::EpsonHi80);
    writeEveryCommand(28, 38, 2510);
    EXPECT_FALSE(plotOutputActive());
    expectGoldenFile("plotter/epson-hi80.plt", plotted());
}

TEST_F(PlotterCommands, HpglRealsHaveFourDecimalsInEightCharacters)
{
    startPlot(PlotterDialect::HpGl);
    plotCharacterSize(112, 154);     // 0.18666.. and 0.25666..
    plotLabelDirection(-707, 7070);  // a turned plot
    EXPECT_EQ(plotted(), "SI   0.1867,  0.2567;\r\nDI  -0.7070,  7.0700;\r\n");
}

TEST_F(PlotterCommands, TheOriginsSecondScalingPointMayPassTheSixteenBitRange)
{
    startPlot(PlotterDialect::HpGl);
    plotOrigin(32700, -5);
    EXPECT_EQ(plotted(), "IP 32700,-5,33000,295;\r\nSC 0,300,0,300;\r\n");
}

TEST_F(PlotterCommands, NothingIsWrittenWhilePlotOutputIsOff)
{
    startPlot(PlotterDialect::HpGl);
    plotOutputActive() = false;
    selectPen(1);
    plotPoint(1, 1);
    plotLine(1, 1, 2, 2);
    plotLabel(1, 1, "x");
    plotCurveStart(1, 1);
    plotCurveDraw(2, 2);
    plotCurveJump(3, 3);
    plotCurveEnd();
    plotStart();
    plotPenMove(1, 1);
    plotSpeed();
    endPlot();
    EXPECT_FALSE(printerChannelOpen());  // closed also when nothing was written
    EXPECT_EQ(plotted(), "");
}

TEST_F(PlotterCommands, TheInitialStateIsEpsonWithoutTitleAndOutputOff)
{
    EXPECT_EQ(plotterDialect(), PlotterDialect::EpsonHi80);
    EXPECT_EQ(plotTitle(), "");
    EXPECT_FALSE(plotOutputActive());
    EXPECT_EQ(plotterDevice(), "LPT1");
}

TEST_F(PlotterCommands, AnOpenFailureIsCollectedOnce)
{
    setenv("BRELUX_LPT1", (directory / "missing" / "plot.txt").c_str(), 1);
    EXPECT_FALSE(openPlotterChannel());
    EXPECT_NE(collectPlotterError(), 0);
    EXPECT_EQ(collectPlotterError(), 0);
}

} // namespace
