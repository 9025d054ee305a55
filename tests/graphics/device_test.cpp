/*
 * Checks how opening, reopening, closing and clearing the graphics screen changes the text mode
 * flag, colours, mouse ranges and the text shown after a failed start. All of that is global
 * state, so the fixture resets it around each test, and failures are provoked through environment
 * variables. Enter must be queued with pushKey before an openGraphics that is expected to fail,
 * because the failed start reads a line. Results are read back from text cells, framebuffer pixels
 * and the graph library's getters.
 */
#include "graphics/device.h"

#include "app/reset.h"
#include "graphics/drawing.h"
#include "platform/backend.h"
#include "platform/font.h"
#include "platform/framebuffer.h"
#include "platform/graph.h"
#include "platform/headless/headless.h"
#include "platform/keyboard.h"
#include "platform/mousedriver.h"
#include "platform/textscreen.h"
#include "ui/keysource.h"
#include "ui/screen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Columns count from 1. Trailing blanks are cut so that expected texts need no padding; a blank
// row gives an empty string.
std::string textRow(int row)
{
    std::string text;
    for (int x = 1; x <= screenColumns; ++x)
        text.push_back(static_cast<char>(cellAt(x, row).character));
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

class Device : public ::testing::Test {
protected:
    void SetUp() override
    {
        unsetenv("BRELUX_GRAPHICS_FAIL");
        unsetenv("BGIDIR");
        resetProgramState();
        resetMouseDriver();
        useBackend(headlessBackend());  // keys come from pushKey, as in the other fixtures
    }
    void TearDown() override
    {
        // Also runs after a failed ASSERT, so a test that stops halfway leaves nothing set for the
        // next one.
        unsetenv("BRELUX_GRAPHICS_FAIL");
        unsetenv("BGIDIR");
        resetProgramState();
        resetMouseDriver();
    }
};

TEST_F(Device, OnAVgaTheMediumModeIsUsed)
{
    openGraphics();
    ASSERT_FALSE(textMode());
    EXPECT_TRUE(graphicsScreenShown());
    EXPECT_EQ(graphDriver(), 9);
    EXPECT_EQ(graphMode(), 1);  // not the detected 640x480
    EXPECT_EQ(getMaxX(), 639);
    EXPECT_EQ(getMaxY(), 349);
    // The factor is the last pixel's index, not the pixel count: 1.0 times 639 is still on the
    // screen.
    EXPECT_EQ(screenDeviceMap().fx1, 639.0);
    EXPECT_EQ(screenDeviceMap().fy2, 349.0);
    EXPECT_EQ(colourCount(), 16);
    EXPECT_EQ(currentColour(), 1);
    EXPECT_EQ(getColor(), 1);
    closeGraphics();
    EXPECT_TRUE(textMode());
    EXPECT_FALSE(graphicsScreenShown());
}

TEST_F(Device, TheDriverDirectoryIsBgidirOrEmpty)
{
    openGraphics();
    EXPECT_EQ(graphDriverDirectory(), "");  // unset: the current directory
    closeGraphics();
    // Set while graphics is closed, since an open screen would not read it again.
    setenv("BGIDIR", "/opt/bgi", 1);
    openGraphics();
    EXPECT_FALSE(textMode());  // no driver files needed there
    EXPECT_EQ(graphDriverDirectory(), "/opt/bgi");
}

TEST_F(Device, OpeningAgainOnlyClearsTheScreen)
{
    openGraphics();
    setColor(5);
    putPixel(10, 10, 7);
    setenv("BGIDIR", "/elsewhere", 1);
    openGraphics();
    EXPECT_FALSE(textMode());
    EXPECT_EQ(framebufferPixels()[10 * framebufferWidth + 10], 0);
    EXPECT_EQ(getColor(), 5);                  // no new start: the colour stays
    EXPECT_EQ(graphDriverDirectory(), "");     // and the library was not started again
}

TEST_F(Device, AFailedStartIsReportedOnTheTextScreen)
{
    // With text already there, a message in row 1 shows that the report does not just continue
    // below it.
    writeLine("Menütext");
    setenv("BRELUX_GRAPHICS_FAIL", "-3", 1);
    pushKey('x');
    pushKey('\r');
    openGraphics();
    EXPECT_TRUE(textMode());
    EXPECT_FALSE(graphicsScreenShown());
    EXPECT_EQ(textRow(1), "Device driver file not found (EGAVGA.BGI)");
    EXPECT_EQ(textRow(2), "x");  // the line the user typed before Enter
    // Both queued keys were consumed, so none leaks into later input.
    EXPECT_FALSE(keyPressed());
    // The next drawing tries again and succeeds once the cause is gone.
    unsetenv("BRELUX_GRAPHICS_FAIL");
    openGraphics();
    EXPECT_FALSE(textMode());
}

TEST_F(Device, AFontFailureAtTheStartNamesTheGraphicsFont)
{
    // The fonts are in use before the directory is changed: only the message reads it.
    std::string ignored;
    loadFonts(ignored);
    setenv("BRELUX_FONT_DIR", "/opt/brelux-fonts", 1);
    const std::pair<const char*, const char*> table[] = {
        {"-8", "Font file not found (/opt/brelux-fonts/Uni2-VGA8.psf.gz)"},
        {"-13", "Invalid font file (/opt/brelux-fonts/Uni2-VGA8.psf.gz)"},
    };
    for (const auto& [code, message] : table) {
        setenv("BRELUX_GRAPHICS_FAIL", code, 1);
        // Each pass needs its own Enter, as each failed start uses one up.
        pushKey('\r');
        openGraphics();
        EXPECT_TRUE(textMode()) << code;
        EXPECT_EQ(textRow(1), message);
    }
    // The fixture does not clear this variable, so the test must.
    unsetenv("BRELUX_FONT_DIR");
}

TEST_F(Device, WithoutTheMediumModeTheDetectedModeIsRefused)
{
    useVgaMediumMode() = false;
    pushKey('\r');
    openGraphics();
    EXPECT_TRUE(textMode());
    // The refused mode is still the one reported.
    EXPECT_EQ(graphMode(), 2);
    EXPECT_EQ(textRow(1), "Invalid graphics mode for selected driver");
}

TEST_F(Device, TheMouseCountsInPixelsOfTheMode)
{
    installMouseDriver(true);
    initKeySource();
    ASSERT_TRUE(mousePresent());
    openGraphics();
    int16_t minX, maxX, minY, maxY;
    mouseDriverRanges(&minX, &maxX, &minY, &maxY);
    EXPECT_EQ(minX, 0);
    // Ranges are inclusive: 640 pixels give 0 to 639.
    EXPECT_EQ(maxX, 639);
    EXPECT_EQ(minY, 0);
    EXPECT_EQ(maxY, 349);
}

TEST_F(Device, ClearScreenClearsTheGraphicsScreenWhileItIsOpen)
{
    openGraphics();
    putPixel(1, 1, 9);
    clearScreen();
    // Pixels lie row by row, so the index is y times the width plus x.
    EXPECT_EQ(framebufferPixels()[1 * framebufferWidth + 1], 0);
}

} // namespace
