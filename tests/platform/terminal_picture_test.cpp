#include "platform/terminal/termpicture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(TerminalPicture, EachDotOfASmallPictureIsOnePixel)
{
    // 4x8 pixels into 2x2 cells: every dot covers exactly one pixel.
    std::vector<uint8_t> p(4 * 8, 0);
    auto set = [&](int x, int y, uint8_t colour) { p[static_cast<std::size_t>(y * 4 + x)] = colour; };
    set(0, 0, 14);                 // cell 0,0: dot 1 only
    for (int y = 0; y < 4; ++y)    // cell 1,0: left dot column (dots 1, 2, 3, 7) in green
        set(2, y, 2);
    set(3, 3, 4);                  // and dot 8 in red
    set(2, 4, 3);                  // cell 1,1: dot 1 in cyan and dot 4 in light blue (a tie)
    set(3, 4, 9);
    std::vector<BrailleCell> cells = brailleCells(p.data(), 4, 8, 2, 2);
    ASSERT_EQ(cells.size(), 4u);
    EXPECT_EQ(cells[0].character, U'\u2801');
    EXPECT_EQ(cells[0].colour, 14);
    EXPECT_EQ(cells[1].character, U'\u28C7');  // 0x01 + 0x02 + 0x04 + 0x40 + 0x80
    EXPECT_EQ(cells[1].colour, 2);             // four green dots against one red
    EXPECT_EQ(cells[2].character, U' ');       // nothing lit: a blank
    EXPECT_EQ(cells[2].colour, 0);
    EXPECT_EQ(cells[3].character, U'\u2809');  // 0x01 + 0x08
    EXPECT_EQ(cells[3].colour, 9);             // tie: the higher colour index
}

TEST(TerminalPicture, OneLitPixelLightsTheDotThatCoversIt)
{
    // 640x350 into 80x25 cells: a dot covers 4 pixels across and 3 or 4 down.
    std::vector<uint8_t> p(640 * 350, 0);
    p[349 * 640 + 639] = 15;  // bottom-right pixel: the last cell's dot 8
    p[0 * 640 + 5] = 7;       // x 5 is in dot column 1 (pixels 4-7) of the first cell: dot 4
    std::vector<BrailleCell> cells = brailleCells(p.data(), 640, 350, 80, 25);
    ASSERT_EQ(cells.size(), 2000u);
    EXPECT_EQ(cells[1999].character, U'\u2880');
    EXPECT_EQ(cells[1999].colour, 15);
    EXPECT_EQ(cells[0].character, U'\u2808');
    EXPECT_EQ(cells[0].colour, 7);
    int lit = 0;
    for (const BrailleCell& c : cells)
        lit += c.character != U' ';
    EXPECT_EQ(lit, 2);
}

TEST(TerminalPicture, AHorizontalLineStaysUnbroken)
{
    // A one-pixel line across the whole picture at y 175 (the axis), downsampled 4.8:1 across.
    std::vector<uint8_t> p(640 * 350, 0);
    for (int x = 0; x < 640; ++x)
        p[175 * 640 + x] = 7;
    // 67x25 cells: 100 dot rows, y 175 lies in dot row 50 (pixels 175-178), cell row 12, dot row 2.
    std::vector<BrailleCell> cells = brailleCells(p.data(), 640, 350, 67, 25);
    for (int column = 0; column < 67; ++column) {
        EXPECT_EQ(cells[static_cast<std::size_t>(12 * 67 + column)].character, U'\u2824') << column;  // dots 3 and 6
        EXPECT_EQ(cells[static_cast<std::size_t>(12 * 67 + column)].colour, 7);
    }
}

TEST(TerminalPicture, ADotTakesTheColourMostOfItsPixelsHave)
{
    // 8x4 pixels into one cell: each dot covers 4x1 pixels.
    std::vector<uint8_t> p(8 * 4, 0);
    p[0] = 1;
    p[1] = 1;
    p[2] = 15;  // dot 1: blue twice, white once: blue
    std::vector<BrailleCell> cells = brailleCells(p.data(), 8, 4, 1, 1);
    EXPECT_EQ(cells[0].character, U'\u2801');
    EXPECT_EQ(cells[0].colour, 1);
}

TEST(TerminalPicture, ThePictureKeepsItsShapeAndIsCentred)
{
    struct Case {
        int columns, rows;
        CellArea expected;
    };
    // Shown at 4:3 with cells twice as high as wide: columns = 8/3 rows, rounded.
    const Case cases[] = {
        {80, 25, {6, 0, 67, 25}},    // 25 rows: 66.7 columns
        {100, 30, {10, 0, 80, 30}},  // 30 rows: 80 columns
        {200, 30, {60, 0, 80, 30}},  // wide terminal: bars left and right
        {80, 60, {0, 15, 80, 30}},   // tall terminal: 80 columns need 30 rows
        {8, 3, {0, 0, 8, 3}},
    };
    for (const Case& c : cases) {
        CellArea a = pictureArea(c.columns, c.rows);
        EXPECT_EQ(a.column, c.expected.column) << c.columns << "x" << c.rows;
        EXPECT_EQ(a.row, c.expected.row) << c.columns << "x" << c.rows;
        EXPECT_EQ(a.columns, c.expected.columns) << c.columns << "x" << c.rows;
        EXPECT_EQ(a.rows, c.expected.rows) << c.columns << "x" << c.rows;
    }
}

TEST(TerminalPicture, TheTextScreenIsCentredOrNotShownAtAll)
{
    CellArea a = textScreenArea(100, 30);
    EXPECT_EQ(a.column, 10);
    EXPECT_EQ(a.row, 2);
    EXPECT_EQ(a.columns, 80);
    EXPECT_EQ(a.rows, 25);
    EXPECT_EQ(textScreenArea(80, 25).column, 0);
    EXPECT_EQ(textScreenArea(79, 25).columns, 0);
    EXPECT_EQ(textScreenArea(80, 24).columns, 0);
}

TEST(TerminalPicture, AsciiStandInsForBoxLinesUmlautsAndArrows)
{
    const std::pair<uint8_t, char> cases[] = {
        {0xC9, '+'}, {0xCD, '='}, {0xBA, '|'}, {0xB3, '|'}, {0xC4, '-'}, {0xDA, '+'},
        {0x81, 'u'}, {0x84, 'a'}, {0x94, 'o'}, {0x8E, 'A'}, {0x99, 'O'}, {0x9A, 'U'},
        {0xE1, 's'}, {0xAF, '>'}, {0xAE, '<'}, {0xF8, 'o'}, {0xDB, '#'}, {0xFF, ' '},
        {24, '^'},   {25, 'v'},   {0, ' '},    {'A', 'A'},  {'~', '~'},
    };
    for (const auto& [code, standIn] : cases)
        EXPECT_EQ(asciiStandIn(code), standIn) << int(code);
    for (int code = 0; code < 256; ++code) {
        char c = asciiStandIn(static_cast<uint8_t>(code));
        EXPECT_TRUE(c >= 0x20 && c < 0x7F) << code;
    }
    EXPECT_EQ(asciiForBraille(U' '), ' ');
    EXPECT_EQ(asciiForBraille(U'\u2801'), '.');
    EXPECT_EQ(asciiForBraille(U'\u28FF'), '#');
}

} // namespace
