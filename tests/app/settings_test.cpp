// The scene settings commands: their rules, the values written into the menu rows, and the
// messages for equal margins and for margins too far apart.
#include "app/settings.h"

#include "app/commandscript.h"
#include "bench/model.h"
#include "platform/textscreen.h"
#include "ui/screen.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <string>
#include <vector>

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
    ASSERT_TRUE(runSetting("-100<Enter>", [] { editMargin(Margin::Right); }));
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
    ASSERT_TRUE(runSetting("100<Enter>", [] { editMargin(Margin::Left); }));
    EXPECT_EQ(scene().leftMargin, 100.0);
    EXPECT_DOUBLE_EQ(scene().xScale, 540.0 / 640.0);
    EXPECT_EQ(screenText(14, 27, 32), "100.00");
    EXPECT_EQ(screenText(15, 27, 32), "640.00");
}

TEST(Settings, EqualMarginsAreAskedAgainWithAMessage)
{
    // The run stops in the second entry: the message stands in the first line of the message
    // area (row 22), the prompt with the refused value as default in the line below.
    EXPECT_FALSE(runSetting("640<Enter>", [] { editMargin(Margin::Left); }));
    EXPECT_EQ(screenRow(22), "Rechter und linker Rand müssen verschieden sein!");
    EXPECT_EQ(foreground(1, 22), 11);
    EXPECT_EQ(screenRow(23), "linker Rand=   640.0000");
    // An empty answer keeps the equal value and the message comes again; then 100 is taken.
    ASSERT_TRUE(runSetting("640<Enter><Enter>100<Enter>", [] { editMargin(Margin::Left); }));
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
    ASSERT_TRUE(runSetting("", [] { reverseLightDirection(); }));
    EXPECT_EQ(scene().lightDirection, -1);
    EXPECT_EQ(screenText(12, 28, 42), "rechts -> links");
    ASSERT_TRUE(runSetting("", [] {
        reverseLightDirection();
        reverseLightDirection();
    }));
    EXPECT_EQ(scene().lightDirection, 1);
    EXPECT_EQ(screenText(12, 28, 42), "links -> rechts");
    // Without reversal only the text is written.
    ASSERT_TRUE(runSetting("", [] { showLightDirection(); }));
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
        editMargin(Margin::Right);
        messageWindow();
        setMargins(scene().leftMargin, 640.0);
        editMargin(Margin::Right);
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

// Through the main menu: the left margin (from the top row, eleven rows down), then the right
// margin (one row further). A span that makes no finite x scale is refused with a message
// and the right margin is asked again; the menu rows keep the values the scene has.
std::string leftMarginKeys(std::string_view value)
{
    std::string keys = "<Enter>";
    for (int i = 0; i < 11; ++i)
        keys += "<Down>";
    return keys + "<Enter>" + std::string(value) + "<Enter>";
}

std::string rightMarginKeys(std::string_view value) { return "<Down><Enter>" + std::string(value) + "<Enter>"; }

struct SpanCase {
    const char* description;
    std::string keys;
    const char* message;  // row 22 at the end; "" when the script ends in the menu
    const char* prompt;   // row 23: the margin asked again (or "")
    double left, right;   // the scene's margins at the end
};

class MarginSpans : public testing::TestWithParam<SpanCase> {};

TEST_P(MarginSpans, AreTakenOrRefusedWithAMessage)
{
    const SpanCase& c = GetParam();
    int exitCode = -1;
    std::vector<std::string> screen = sessionFinalScreen(c.keys, exitCode);
    ASSERT_EQ(screen.size(), 25u);
    EXPECT_EQ(exitCode, 3);
    EXPECT_EQ(screen[21], c.message) << c.description;
    EXPECT_EQ(scene().leftMargin, c.left) << c.description;
    EXPECT_EQ(scene().rightMargin, c.right) << c.description;
    EXPECT_TRUE(std::isfinite(scene().xScale) && scene().xScale > 0.0) << c.description;
    EXPECT_EQ(screen[22].substr(0, std::string(c.prompt).size()), c.prompt) << c.description;
    // The menu row of the right margin still shows what the scene has.
    if (c.right == 640.0) {
        EXPECT_NE(screen[14].find("Rechter Bildschirmrand: 640.00"), std::string::npos) << screen[14];
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MarginSpans,
    testing::Values(
        // 1e308 - (-1e308) = 2e308 is beyond the largest double (about 1.8e308): no x scale.
        SpanCase{"-1e308 and 1e308", leftMarginKeys("-1e308") + rightMarginKeys("1e308"),
                 "Rechter und linker Rand liegen zu weit auseinander!", "rechter Rand=", -1e308, 640.0},
        // 1e308 - (-1.5e308) = 2.5e308: the same.
        SpanCase{"-1.5e308 and 1e308", leftMarginKeys("-1.5e308") + rightMarginKeys("1e308"),
                 "Rechter und linker Rand liegen zu weit auseinander!", "rechter Rand=", -1.5e308, 640.0},
        // 7e307 - (-1e308) = 1.7e308 still is a double: x scale 1.7e308 / 640.
        SpanCase{"-1e308 and 7e307", leftMarginKeys("-1e308") + rightMarginKeys("7e307"), "", "", -1e308,
                 7e307},
        SpanCase{"equal margins", leftMarginKeys("640"), "Rechter und linker Rand müssen verschieden sein!",
                 "linker Rand=", 0.0, 640.0}),
    [](const auto& info) {
        std::string name;
        for (const char* c = info.param.description; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

} // namespace
