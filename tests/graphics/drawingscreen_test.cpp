// "Zeichnen" through the real main menu: the picture, the drawing screen's cursor and read-out,
// picking and moving elements, and the table of initial and end vectors afterwards.
#include "graphics/drawingscreen.h"

#include "bench/placement.h"
#include "picture_support.h"
#include "support/session.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// From the title screen: two thin lenses with the default focal length at 100 and 200; the
// marker is then on "Element hinzufügen" (row 4).
const std::string twoLenses = "<Enter><Down><Enter>"
                              "<Enter><Enter><Enter>100<Enter>"
                              "<Enter><Enter><Enter>200<Enter><Esc>";
// From row 4 to "Zeichnen" (row 8).
const std::string draw = "<Down><Down><Down><Down><Enter>";
// Leaves the drawing screen and the table of end vectors.
const std::string leave = "<Esc><Enter>";

// The element list's rows in the side area (columns 45 to 80), trailing blanks removed.
std::string listRow(int row)
{
    std::string text = screenText(row, 45, 80);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

TEST(DrawingScreen, TheReadOutStartsAtTheTopLeftCorner)
{
    runSession(twoLenses + draw);
    EXPECT_EQ(drawingScreenReadout(), "0.00 , 175.00");
}

TEST(DrawingScreen, TheCursorWrapsAtTheEdges)
{
    // Two steps right, then 5 left: -3 wraps to 638; "8" from the top row wraps to 350.
    runSession(twoLenses + draw + "66<Left>8");
    EXPECT_EQ(drawingScreenReadout(), "638.00 , -175.00");
}

TEST(DrawingScreen, AWideReadOutNumberStandsInExponentForm)
{
    // Margins 12345678901.5 ... 1e11 (the right one first, so they need no swap): the cursor
    // starts on the left margin, 14 characters in fixed form, more than the read-out's 10; it
    // used to be cut to "1234567890", a number ten times too small.
    runSession("<Enter>" + repeatKeys("<Down>", 12) + "<Enter>100000000000<Enter><Up><Enter>12345678901.5<Enter>" +
               repeatKeys("<Up>", 6) + "<Enter>");
    EXPECT_EQ(drawingScreenReadout(), "1.235e+10 , 175.00");
}

struct Pick {
    const char* description;
    int cursorX;
    const char* firstRow;
    const char* secondRow;
};

class DrawingScreenPick : public testing::TestWithParam<Pick> {};

// Enter picks, a second Enter puts the picked element at the cursor at once.
TEST_P(DrawingScreenPick, EnterTwicePutsThePickedElementAtTheCursor)
{
    const Pick& p = GetParam();
    std::string toCursor = repeatKeys("<C-Right>", p.cursorX / 15) + repeatKeys("6", p.cursorX % 15);
    runSession(twoLenses + draw + toCursor + "<Enter><Enter>" + leave);
    EXPECT_EQ(listRow(3), p.firstRow);
    EXPECT_EQ(listRow(4), p.secondRow);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DrawingScreenPick,
    testing::Values(
        // 160 is 60 from the lens at 100 and 40 from the one at 200: the nearer is taken.
        Pick{"nearer right", 160, " 1:   100  Dünne Linse", " 2:   160  Dünne Linse"},
        // 150 is 50 from both: a tie takes the left one.
        Pick{"tie", 150, " 1:   150  Dünne Linse", " 2:   200  Dünne Linse"},
        // Left of the first element: that element.
        Pick{"left of all", 30, " 1:    30  Dünne Linse", " 2:   200  Dünne Linse"}),
    [](const auto& info) { return std::string(info.param.cursorX == 160 ? "Nearer" : info.param.cursorX == 150 ? "Tie" : "LeftOfAll"); });

TEST(DrawingScreen, EnterMoveEnterMovesTheElementAndEscLeavesIt)
{
    // Picked at the cursor (x 0: the first element), three steps of 5 to the right, Enter.
    runSession(twoLenses + draw + "<Enter><Right><Right><Right><Enter>" + leave);
    EXPECT_EQ(listRow(3), " 1:    15  Dünne Linse");
    runSession(twoLenses + draw + "<Enter><Right><Right><Right><Esc>" + leave);
    EXPECT_EQ(listRow(3), " 1:   100  Dünne Linse");
}

TEST(DrawingScreen, TheSelectKeyMovesTheElementLive)
{
    // "0" makes the cursor jump to the element at 100; five steps of 1 move it to 105.
    runSession(twoLenses + draw + "0" + "66666" + "<Enter>" + leave);
    EXPECT_EQ(listRow(3), " 1:   105  Dünne Linse");
    // Ins is a select key too; Esc ends the live move where the element was moved last.
    runSession(twoLenses + draw + "<Ins>" + "666" + "<Esc>" + leave);
    EXPECT_EQ(listRow(3), " 1:   103  Dünne Linse");
}

TEST(DrawingScreen, AMoveOntoAnotherElementIsRefused)
{
    // Picked at 100, moved to 200 where the other lens stands: it stays at 100.
    runSession(twoLenses + draw + "<Enter>" + repeatKeys("<C-Right>", 6) + repeatKeys("6", 10) + "<Enter>" + leave);
    EXPECT_EQ(listRow(3), " 1:   100  Dünne Linse");
    EXPECT_EQ(listRow(4), " 2:   200  Dünne Linse");
}

// The widest margins the scene takes, typed after a pair it refuses: from "Element hinzufügen"
// (row 4) down to the left margin (row 14), -1e308; the right margin 1e308 is refused (no finite
// x scale), 7e307 is taken; then up to "Zeichnen" (row 8).
const std::string widestMargins = repeatKeys("<Down>", 10) + "<Enter>-1e308<Enter>" +
                                  "<Down><Enter>1e308<Enter>7e307<Enter>" + repeatKeys("<Up>", 7) + "<Enter>";

// A whole text that reads as a finite number (plain or in exponent form), never "nan" or "inf".
bool finiteNumber(const std::string& text)
{
    if (text.empty() || text.find_first_not_of("-+.0123456789e") != std::string::npos)
        return false;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    return *end == '\0' && std::isfinite(value);
}

TEST(DrawingScreen, TheCursorIsAFiniteNumberAtTheWidestMargins)
{
    runSession(twoLenses + widestMargins + "<C-Right><C-Right>");
    ASSERT_EQ(scene().leftMargin, -1e308);
    ASSERT_EQ(scene().rightMargin, 7e307);
    const std::string readout = drawingScreenReadout();
    const std::size_t comma = readout.find(" , ");
    ASSERT_NE(comma, std::string::npos) << readout;
    // Column 30 (two steps of 15): 30 * 2.65625e305 - 1e308 = -9.203125e307, shown rounded.
    const std::string x = readout.substr(0, comma);
    ASSERT_TRUE(finiteNumber(x)) << readout;
    EXPECT_NEAR(std::strtod(x.c_str(), nullptr) / -9.203125e307, 1.0, 0.01) << readout;
    EXPECT_EQ(readout.substr(comma + 3), "175.00");
}

TEST(DrawingScreen, AMoveAtTheWidestMarginsPlacesAFiniteNumber)
{
    // Picked at column 0 (the lens at 100 is the first one right of the left margin), moved
    // three steps of 5 to column 15: x scale (7e307 + 1e308) / 640 = 2.65625e305, so the new
    // place is 15 * 2.65625e305 - 1e308 = -9.6015625e307.
    runSession(twoLenses + widestMargins + "<Enter><Right><Right><Right><Enter>" + leave);
    ASSERT_EQ(elementCount(), 2u);
    EXPECT_DOUBLE_EQ(elementNumber(1)->position, -9.6015625e307);
    EXPECT_EQ(elementNumber(2)->position, 200.0);
}

// Vector 1 at height 10 through the lenses at 100 and 200 (f = 100 each): after the first the
// angle is -0.1 rad, at the second the height is 0, so the angle stays -0.1 rad = -5.73°.
const std::string heightTen = "<Down><Down><Down><Enter><Enter>10<Enter><Esc>";

TEST(DrawingScreen, TheTableListsInitialAndEndVectors)
{
    runSession(twoLenses + heightTen + "<Down><Enter><Esc>");
    EXPECT_EQ(screenRow(1), "          Anfangsvektoren                       Endvektoren");
    EXPECT_EQ(screenRow(2), "           Abstand       Winkel              Abstand       Winkel");
    EXPECT_EQ(screenRow(3), " 1.          10.00        0.00°                 0.00       -5.73°");
    EXPECT_EQ(screenRow(25), "Weiter mit Tastendruck");
}

TEST(DrawingScreen, AKeyTypedAheadStopsTheRemainingRays)
{
    // The Esc is waiting while the picture is drawn: the ray stops before its first element,
    // and the drawing screen takes the Esc at once.
    runSession(twoLenses + heightTen + "<Down><Enter><Ahead><Esc>");
    EXPECT_EQ(screenRow(3), " 1.          10.00        0.00°                10.00        0.00°");
}

TEST(DrawingScreen, PictureOfALensFocusingParallelRaysOntoAMirror)
{
    // A thin lens f = 100 (diameter 100) at 200 and a plane mirror (diameter 100) at 400;
    // five parallel rays at heights -20, -10, 0, 10, 20.
    const std::string bench = "<Enter><Down><Enter>"
                              "<Enter><Enter>100<Enter>200<Enter>"
                              + repeatKeys("<Down>", 9) + "<Enter>100<Enter>400<Enter><Esc>";
    const std::string vectors = "<Down><Down><Down><Enter>"
                                "<Down><Right><Enter>5<Enter><Left>"
                                "<Enter>-20<Enter><Down><Enter>-10<Enter><Down><Down><Enter>10<Enter>"
                                "<Down><Enter>20<Enter><Esc>";
    runSession(bench + vectors + "<Down><Enter>");
    expectGoldenPicture("lens-and-mirror-rays");
}

} // namespace
