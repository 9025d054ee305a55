#include "platform/render.h"

#include "platform/font.h"
#include "platform/framebuffer.h"
#include "platform/textscreen.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

namespace {

uint32_t pixelAt(const RgbImage& image, int x, int y)
{
    const uint8_t* p = &image.rgb[(static_cast<std::size_t>(y) * image.width + x) * 3];
    return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
}

// Every pixel of the cell at (column, row) is glyph foreground or background as the bits say.
void expectCell(const RgbImage& image, int column, int row, const uint8_t* glyph,
                uint32_t foreground, uint32_t background)
{
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x) {
            uint32_t expected = (glyph[y] & (0x80 >> x)) ? foreground : background;
            ASSERT_EQ(pixelAt(image, (column - 1) * 8 + x, (row - 1) * 16 + y), expected)
                << "cell " << column << "," << row << " pixel " << x << "," << y;
        }
}

class Render : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(loadFonts(error)) << error;
        resetTextScreen();
        clearFramebuffer();
        setGraphicsScreenShown(false);
    }
    void TearDown() override
    {
        resetTextScreen();
        clearFramebuffer();
        setGraphicsScreenShown(false);
    }
};

TEST_F(Render, PaletteIsTheStandardPcPalette)
{
    const uint32_t expected[16] = {
        0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
        0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
    };
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(paletteColour(i), expected[i]) << i;
}

TEST_F(Render, TextScreenShowsEachCellsGlyphInItsColours)
{
    gotoXY(1, 1);
    setTextAttribute(0x1E);  // yellow on blue
    writeText("A");
    gotoXY(80, 24);
    setTextAttribute(0x4F);  // white on red, the last cell of row 24
    writeChar(0xDA);         // a box corner
    gotoXY(40, 12);
    setTextAttribute(0x02);  // green on black
    writeChar(0x81);         // ü

    RgbImage image = renderScreen();
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 400);
    ASSERT_EQ(image.rgb.size(), 640u * 400u * 3u);
    expectCell(image, 1, 1, textGlyph('A'), 0xFFFF55, 0x0000AA);
    expectCell(image, 80, 24, textGlyph(0xDA), 0xFFFFFF, 0xAA0000);
    expectCell(image, 40, 12, textGlyph(0x81), 0x00AA00, 0x000000);
    // A blank in light grey on black: all black.
    expectCell(image, 2, 1, textGlyph(' '), 0xAAAAAA, 0x000000);
    // The glyph has pixels: an "A" is not blank.
    bool anySet = false;
    for (int y = 0; y < 16; ++y)
        anySet = anySet || textGlyph('A')[y] != 0;
    EXPECT_TRUE(anySet);
}

TEST_F(Render, BlinkingCharactersShowOnlyTheirBackgroundWhileBlinkIsOff)
{
    gotoXY(3, 2);
    setTextAttribute(0x9C);  // blinking light red on blue
    writeText("X");
    setTextAttribute(0xF0);  // blinking black on light grey: bit 7 is blink, not a bright background
    writeText("Y");
    setTextAttribute(0x0C);  // not blinking
    writeText("Z");

    RgbImage on = renderScreen(true);
    expectCell(on, 3, 2, textGlyph('X'), 0xFF5555, 0x0000AA);
    expectCell(on, 4, 2, textGlyph('Y'), 0x000000, 0xAAAAAA);
    RgbImage off = renderScreen(false);
    const uint8_t empty[16] = {};
    expectCell(off, 3, 2, empty, 0xFF5555, 0x0000AA);
    expectCell(off, 4, 2, empty, 0x000000, 0xAAAAAA);
    expectCell(off, 5, 2, textGlyph('Z'), 0xFF5555, 0x000000);
}

TEST_F(Render, TextCursorIsAnUnderlineInTheCellsForeground)
{
    setTextAttribute(0x0E);
    clearWindow();  // every cell yellow on black
    gotoXY(5, 3);
    RgbImage image = renderScreen();
    drawTextCursor(image);
    // Cell 5,3 starts at pixel 32,32; its rows 13 and 14 are yellow, the rest black.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(pixelAt(image, 32 + x, 32 + y), (y == 13 || y == 14) ? 0xFFFF55u : 0u)
                << x << "," << y;
}

TEST_F(Render, GraphicsScreenShowsTheFramebufferInPaletteColours)
{
    uint8_t* pixels = framebufferPixels();
    for (int i = 0; i < 16; ++i)
        pixels[10 * framebufferWidth + i] = static_cast<uint8_t>(i);
    pixels[0] = 14;
    pixels[349 * framebufferWidth + 639] = 12;
    framebufferTouched();
    setGraphicsScreenShown(true);

    RgbImage image = renderScreen();
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 350);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(pixelAt(image, i, 10), paletteColour(i)) << i;
    EXPECT_EQ(pixelAt(image, 0, 0), 0xFFFF55u);
    EXPECT_EQ(pixelAt(image, 639, 349), 0xFF5555u);
    EXPECT_EQ(pixelAt(image, 320, 175), 0x000000u);

    // Closing the graphics screen brings the text screen back.
    setGraphicsScreenShown(false);
    EXPECT_EQ(renderScreen().height, 400);
}

TEST_F(Render, ScalingPicksTheNearestSourcePixel)
{
    RgbImage source;
    source.width = 2;
    source.height = 2;
    source.rgb = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};
    RgbImage up = scaleImage(source, 4, 4);
    ASSERT_EQ(up.width, 4);
    ASSERT_EQ(up.height, 4);
    // Each source pixel becomes a 2x2 block.
    const uint32_t expected[4][4] = {{0x010101, 0x010101, 0x020202, 0x020202},
                                     {0x010101, 0x010101, 0x020202, 0x020202},
                                     {0x030303, 0x030303, 0x040404, 0x040404},
                                     {0x030303, 0x030303, 0x040404, 0x040404}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(pixelAt(up, x, y), expected[y][x]) << x << "," << y;

    // Halving takes the pixel under each target pixel's centre: source columns 1 and 3.
    RgbImage row;
    row.width = 4;
    row.height = 1;
    row.rgb = {10, 10, 10, 11, 11, 11, 12, 12, 12, 13, 13, 13};
    RgbImage half = scaleImage(row, 2, 1);
    EXPECT_EQ(pixelAt(half, 0, 0), 0x0B0B0Bu);
    EXPECT_EQ(pixelAt(half, 1, 0), 0x0D0D0Du);

    // The graphics screen at 4:3: 640x350 to 640x480 keeps the first and last rows.
    RgbImage screen;
    screen.width = 640;
    screen.height = 350;
    screen.rgb.assign(640 * 350 * 3, 0);
    screen.rgb[0] = 0xFF;
    screen.rgb[(349 * 640 + 639) * 3 + 1] = 0xFF;
    RgbImage tall = scaleImage(screen, 640, 480);
    EXPECT_EQ(pixelAt(tall, 0, 0), 0xFF0000u);
    EXPECT_EQ(pixelAt(tall, 639, 479), 0x00FF00u);

    EXPECT_EQ(scaleImage(RgbImage{}, 10, 10).width, 0);
    EXPECT_EQ(scaleImage(source, 0, 10).width, 0);
}

TEST_F(Render, PngWrittenAndReadBackGivesTheSamePixels)
{
    const ScratchDirectory scratch("render");
    const std::filesystem::path& dir = scratch.path;

    for (int i = 0; i < 16; ++i) {
        gotoXY(i + 1, 1);
        setTextAttribute(static_cast<uint8_t>(i | ((15 - i) & 7) << 4));
        writeChar(0xDB);  // full block: the foreground colour fills the cell
    }
    RgbImage image = renderScreen();
    std::string path = (dir / "screen.png").string();
    ASSERT_TRUE(writePng(path, image));
    std::optional<RgbImage> back = readPng(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, image.width);
    EXPECT_EQ(back->height, image.height);
    EXPECT_TRUE(back->rgb == image.rgb);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(pixelAt(*back, i * 8 + 3, 7), paletteColour(i)) << i;

    // Nowhere to write: false, and no file.
    EXPECT_FALSE(writePng((dir / "no" / "such" / "dir.png").string(), image));
    EXPECT_FALSE(writePng((dir / "empty.png").string(), RgbImage{}));
    EXPECT_FALSE(std::filesystem::exists(dir / "empty.png"));
    EXPECT_FALSE(readPng((dir / "missing.png").string()));
}

} // namespace
