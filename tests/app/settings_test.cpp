// The scene settings commands: their rules, the values written into the menu rows, and the
// message for equal margins.
#include "app/settings.h"

#include "app/commandscript.h"
#include "bench/model.h"
#include "platform/textscreen.h"
#include "ui/screen.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A settings command as the main menu calls it: with the message area as the window.
template <class Command>
bool runSetting(std::string_view keys, Command command)
{
    return runScriptedCommand([] {}, keys, [&] {
        messageWindow();
        command();
    });
}

TEST(Settings, RightMarginLeftOfTheLeftOneSwapsThem)
{
    ASSERT_TRUE(runSetting("-100<Enter>", [] { editMargin(true); }));
    EXPECT_EQ(scene().leftMargin, -100.0);
    EXPECT_EQ(scene().rightMargin, 0.0);
    EXPECT_DOUBLE_EQ(scene().xScale, 100.0 / 640.0);
    EXPECT_EQ(screenText(15, 27, 32), "  0.00");
    EXPECT_EQ(screenText(14, 27, 33), "-100.00");
    EXPECT_EQ(windowTop(), 1);  // the command ends with the full screen
    EXPECT_EQ(windowBottom(), 25);
}

TEST(Settings, LeftMarginOfHundred)
{
    ASSERT_TRUE(runSetting("100<Enter>", [] { editMargin(false); }));
    EXPECT_EQ(scene().leftMargin, 100.0);
    EXPECT_DOUBLE_EQ(scene().xScale, 540.0 / 640.0);
    EXPECT_EQ(screenText(14, 27, 32), "100.00");
    EXPECT_EQ(screenText(15, 27, 32), "640.00");
}

TEST(Settings, EqualMarginsAreAskedAgainWithAMessage)
{
    // The run stops in the second entry: the message stands in the first line of the message
    // area (row 22), the prompt with the refused value as default in the line below.
    EXPECT_FALSE(runSetting("640<Enter>", [] { editMargin(false); }));
    EXPECT_EQ(screenRow(22), "Rechter und linker Rand müssen verschieden sein!");
    EXPECT_EQ(foreground(1, 22), 11);
    EXPECT_EQ(screenRow(23), "linker Rand=   640.0000");
    // An empty answer keeps the equal value and the message comes again; then 100 is taken.
    ASSERT_TRUE(runSetting("640<Enter><Enter>100<Enter>", [] { editMargin(false); }));
    EXPECT_EQ(scene().leftMargin, 100.0);
    EXPECT_EQ(scene().rightMargin, 640.0);
    EXPECT_DOUBLE_EQ(scene().xScale, 540.0 / 640.0);
}

TEST(Settings, YScaleOfZeroOrBelowIsAskedAgainSilently)
{
    EXPECT_FALSE(runSetting("0<Enter>", [] { editYScale(); }));
    EXPECT_EQ(screenRow(22), "y-Maßstab=     0.0000");
    EXPECT_EQ(screenRow(23), "");
    ASSERT_TRUE(runSetting("0<Enter>-1<Enter>0.5<Enter>", [] { editYScale(); }));
    EXPECT_EQ(scene().yScale, 0.5);
    EXPECT_EQ(screenText(13, 14, 19), "  0.50");
}

TEST(Settings, LightDirectionTwiceGivesTheOldTextBack)
{
    ASSERT_TRUE(runSetting("", [] { showLightDirection(true); }));
    EXPECT_EQ(scene().lightDirection, -1);
    EXPECT_EQ(screenText(12, 28, 42), "rechts -> links");
    ASSERT_TRUE(runSetting("", [] {
        showLightDirection(true);
        showLightDirection(true);
    }));
    EXPECT_EQ(scene().lightDirection, 1);
    EXPECT_EQ(screenText(12, 28, 42), "links -> rechts");
    // Without reversal only the text is written.
    ASSERT_TRUE(runSetting("", [] { showLightDirection(false); }));
    EXPECT_EQ(scene().lightDirection, 1);
    EXPECT_EQ(screenText(12, 28, 42), "links -> rechts");
}

TEST(Settings, LightSourcePositionTakesAnyValue)
{
    ASSERT_TRUE(runSetting("-12.5<Enter>", [] { editLightSourcePosition(); }));
    EXPECT_EQ(scene().lightSourcePosition, -12.5);
    EXPECT_EQ(screenText(11, 29, 34), "-12.50");
}

TEST(Settings, NarrowerValueLeavesNoDigitsOfTheOldOne)
{
    // 12345.00 takes columns 27-34; 640.00 afterwards must not read as 640.0000.
    ASSERT_TRUE(runSetting("12345<Enter><Enter>", [] {
        editMargin(true);
        messageWindow();
        setMargins(scene().leftMargin, 640.0);
        editMargin(true);
    }));
    EXPECT_EQ(screenText(15, 27, 44), "640.00            ");
}

TEST(Settings, MenuSessionRewritesBothMarginRows)
{
    // Title screen, twelve rows down to "Rechter Bildschirmrand", -100: the margins change
    // places and the menu shows both; the script ends in the menu again.
    std::string keys = "<Enter>";
    for (int i = 0; i < 12; ++i)
        keys += "<Down>";
    keys += "<Enter>-100<Enter>";
    int exitCode = -1;
    std::vector<std::string> screen = sessionFinalScreen(keys, exitCode);
    EXPECT_EQ(exitCode, 3);
    EXPECT_EQ(screen[13], "  Linker Bildschirmrand:  -100.00");
    EXPECT_EQ(screen[14], "» Rechter Bildschirmrand:   0.00");
}

} // namespace
