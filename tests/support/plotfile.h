// Test support: a test from the program's start-up state whose plotter output goes into a file
// in a fresh scratch directory (through BRELUX_LPT1), read back as text.
#pragma once

#include "app/reset.h"
#include "plotter/commands.h"
#include "support/files.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class PlotFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetProgramState();
        ASSERT_FALSE(directory.empty());
        setenv("BRELUX_LPT1", plotFile.c_str(), 1);
    }
    void TearDown() override
    {
        resetProgramState();
        unsetenv("BRELUX_LPT1");
    }
    // Plot output on in `dialect`, into the plot file.
    void startPlot(PlotterDialect dialect)
    {
        plotterDialect() = dialect;
        ASSERT_TRUE(openPlotterChannel());
        plotOutputActive() = true;
    }
    // Everything written to the plot file so far.
    std::string plotted() { return readFile(plotFile); }

    ScratchDirectory scratch{"plot"};
    const std::filesystem::path& directory = scratch.path;
    const std::filesystem::path plotFile = directory / "plot.txt";
};
