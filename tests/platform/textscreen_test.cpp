/*
 * Drives the text screen through its calls and checks the cells, cursor and attribute left behind;
 * that state is shared, so each test resets it first.
 */
#include "platform/textscreen.h"

#include <gtest/gtest.h>

namespace {

// Takes screen coordinates, not window ones, with both ends included.
std::string row(int y, int from = 1, int to = screenColumns)
{
    std::string s;
    for (int x = from; x <= to; ++x)
        s.push_back(static_cast<char>(cellAt(x, y).character));
    return s;
}

TEST(TextScreen, WritingWrapsAtTheWindowEdgeAndScrollsAtItsBottom)
{
    resetTextScreen();
    setTextWindow(10, 5, 14, 6);  // 5 columns, 2 rows
    writeText("abcdefghij");
    // The first row scrolled away; the last wrap scrolled once more.
    EXPECT_EQ(row(5, 10, 14), "fghij");
    EXPECT_EQ(row(6, 10, 14), "     ");
    // Relative to the window: this is screen column 10, row 6.
    EXPECT_EQ(whereX(), 1);
    EXPECT_EQ(whereY(), 2);
}

TEST(TextScreen, PositionsOutsideTheWindowAreIgnored)
{
    resetTextScreen();
    setTextWindow(1, 22, 58, 25);
    gotoXY(3, 2);
    // Row 25 exists on the screen, but the window has only 4 rows (22 to 25).
    gotoXY(1, 25);
    EXPECT_EQ(whereX(), 3);
    EXPECT_EQ(whereY(), 2);
}

TEST(TextScreen, DeleteLineMovesTheLinesBelowUp)
{
    resetTextScreen();
    writeLine("one");
    writeLine("two");
    writeText("three");
    gotoXY(1, 2);
    deleteLine();
    EXPECT_EQ(row(2, 1, 5), "three");
    EXPECT_EQ(row(3, 1, 5), "     ");
}

TEST(TextScreen, ColourAboveFifteenBlinks)
{
    resetTextScreen();
    setTextBackground(4);
    setTextColour(17);
    // 17 is 16 + 1: blink bit 0x80 and colour 1; background 4 becomes 0x40.
    EXPECT_EQ(textAttribute(), 0x80 | 0x40 | 0x01);
}

} // namespace
