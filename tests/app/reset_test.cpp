// The reset for a run from the start: every module's state is back as at program start, also
// the states of the drawing screen, the plot and the file operations; and the order in which
// the registered resets run.
#include "app/reset.h"

#include "bench/model.h"
#include "graphics/drawingscreen.h"
#include "graphics/raytrace.h"
#include "platform/iostatus.h"
#include "platform/resets.h"
#include "plotter/commands.h"
#include "support/session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

TEST(ProgramReset, ForgetsTheReadOutThePlotFailureAndTheIoStatus)
{
    // The drawing screen of an empty bench leaves its read-out behind.
    runSession("<Enter>" + repeatKeys("<Down>", 5) + "<Enter>");
    ASSERT_EQ(drawingScreenReadout(), "0.00 , 175.00");
    // A plot whose every write fails: the tracing notes the failure at the plot's end.
    if (std::filesystem::exists("/dev/full")) {
        setenv("BRELUX_LPT1", "/dev/full", 1);
        ASSERT_TRUE(openPlotterChannel());
        plotOutputActive() = true;
        setPlotterMode(true);
        traceRays(RayDrawing::RaysOnly, 7);
        setPlotterMode(false);
        EXPECT_TRUE(plotDrawingFailed());
        unsetenv("BRELUX_LPT1");
    }
    setIoStatus(5);

    resetProgramState();
    EXPECT_EQ(drawingScreenReadout(), "");
    EXPECT_FALSE(plotDrawingFailed());
    EXPECT_EQ(takeIoStatus(), 0);
    EXPECT_FALSE(plotOutputActive());
}

std::vector<std::string> ran;

TEST(ResetRegistry, RunsByLayerThenByNameWhateverTheOrderOfRegistration)
{
    // Registered from the highest layer down and against the alphabet within one layer.
    registerReset(ResetLayer::App, "test-app", [] { ran.push_back("app"); });
    registerReset(ResetLayer::Bench, "test-bench-b", [] { ran.push_back("bench b"); });
    registerReset(ResetLayer::Bench, "test-bench-a", [] { ran.push_back("bench a"); });
    registerReset(ResetLayer::Platform, "test-platform", [] { ran.push_back("platform"); });
    ran.clear();
    runRegisteredResets();
    EXPECT_EQ(ran, (std::vector<std::string>{"platform", "bench a", "bench b", "app"}));
    // The same name again replaces its reset rather than adding a second one.
    registerReset(ResetLayer::Files, "test-bench-a", [] { ran.push_back("files"); });
    ran.clear();
    runRegisteredResets();
    EXPECT_EQ(ran, (std::vector<std::string>{"platform", "bench b", "files", "app"}));
    // Left registered (a registry forgets nothing), they do nothing but count from here on.
    for (const char* name : {"test-app", "test-bench-b", "test-bench-a", "test-platform"})
        registerReset(ResetLayer::App, name, [] {});
}

} // namespace
