#include "platform/graph.h"

#include "platform/font.h"
#include "platform/framebuffer.h"
#include "platform/textscreen.h"
#include "support/pixels.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

class Graph : public ::testing::Test {
protected:
    void SetUp() override
    {
        unsetenv("BRELUX_GRAPHICS_FAIL");
        resetGraphLibrary();
        resetTextScreen();
        clearFramebuffer();
    }
    void TearDown() override
    {
        unsetenv("BRELUX_GRAPHICS_FAIL");
        resetGraphLibrary();
    }
    // Starts the 640x350 mode and expects success.
    void start()
    {
        int driver = GraphDriver::Vga, mode = GraphModeNumber::VgaMed;
        initGraph(driver, mode, "");
        ASSERT_EQ(graphResult(), GraphError::Ok);
        ASSERT_TRUE(graphOpen());
    }
};

TEST_F(Graph, DetectionFindsAVgaWhoseBestModeIs640x480)
{
    int driver = -7, mode = -7;
    detectGraph(driver, mode);
    EXPECT_EQ(driver, GraphDriver::Vga);
    EXPECT_EQ(mode, GraphModeNumber::VgaHi);
}

TEST_F(Graph, TheMediumVgaModeOpensWith640x350And16Colours)
{
    start();
    EXPECT_TRUE(graphicsScreenShown());
    EXPECT_EQ(getMaxX(), 639);
    EXPECT_EQ(getMaxY(), 349);
    EXPECT_EQ(getPalette().size, 16);
    EXPECT_EQ(getMaxColor(), 15);
    EXPECT_EQ(getColor(), 15);  // the drawing colour starts as the largest colour
    closeGraph();
    EXPECT_FALSE(graphOpen());
    EXPECT_FALSE(graphicsScreenShown());
}

TEST_F(Graph, ModesTheScreenCannotShowAndOtherAdaptersAreRefused)
{
    struct Case {
        int driver, mode, expected;
    };
    const Case cases[] = {
        {GraphDriver::Vga, GraphModeNumber::VgaHi, GraphError::InvalidMode},
        {GraphDriver::Vga, GraphModeNumber::VgaLo, GraphError::InvalidMode},
        {GraphDriver::Detect, 0, GraphError::InvalidMode},  // detection picks 640x480
        {GraphDriver::Ega, GraphModeNumber::EgaHi, GraphError::Ok},
        {GraphDriver::HercMono, 0, GraphError::NotDetected},
        {GraphDriver::Cga, 0, GraphError::NotDetected},
    };
    for (const Case& c : cases) {
        resetGraphLibrary();
        int driver = c.driver, mode = c.mode;
        initGraph(driver, mode, "");
        EXPECT_EQ(graphResult(), c.expected) << "driver " << c.driver << " mode " << c.mode;
        EXPECT_EQ(graphOpen(), c.expected == GraphError::Ok);
    }
}

TEST_F(Graph, ADriverDirectoryWithoutDriverFilesIsNoError)
{
    const ScratchDirectory scratch("graph-empty");
    const std::filesystem::path& empty = scratch.path;
    int driver = GraphDriver::Vga, mode = GraphModeNumber::VgaMed;
    initGraph(driver, mode, empty.string());
    EXPECT_EQ(graphResult(), GraphError::Ok);
    EXPECT_EQ(graphDriverDirectory(), empty.string());
}

TEST_F(Graph, TheFailureSettingMakesTheStartReportItsCode)
{
    setenv("BRELUX_GRAPHICS_FAIL", "-2", 1);
    int driver = GraphDriver::Vga, mode = GraphModeNumber::VgaMed;
    initGraph(driver, mode, "");
    EXPECT_EQ(graphResult(), GraphError::NotDetected);
    EXPECT_EQ(graphResult(), GraphError::Ok);  // reading the result resets it
    EXPECT_FALSE(graphOpen());
    EXPECT_FALSE(graphicsScreenShown());
    // A value that is no negative number is ignored.
    setenv("BRELUX_GRAPHICS_FAIL", "x", 1);
    initGraph(driver, mode, "");
    EXPECT_EQ(graphResult(), GraphError::Ok);
}

TEST_F(Graph, ErrorMessagesNameTheDriverAndFontFiles)
{
    start();
    const std::pair<int, const char*> table[] = {
        {0, "No error"},
        {-1, "(BGI) graphics not installed"},
        {-2, "Graphics hardware not detected"},
        {-3, "Device driver file not found (EGAVGA.BGI)"},
        {-4, "Invalid device driver file (EGAVGA.BGI)"},
        {-5, "Not enough memory to load driver"},
        {-6, "Out of memory in scan fill"},
        {-7, "Out of memory in flood fill"},
        {-9, "Not enough memory to load font"},
        {-10, "Invalid graphics mode for selected driver"},
        {-11, "Graphics error"},
        {-12, "Graphics I/O error"},
        {-14, "Invalid font number"},
        {-18, "Invalid version"},
        {-15, "Graphics error (-15)"},
        {-17, "Graphics error (-17)"},
        {3, "Graphics error (3)"},
    };
    for (const auto& [code, message] : table)
        EXPECT_EQ(graphErrorMsg(code), message) << code;
    // A stroked font is not built in: the font file is missing, the default font stays.
    setTextStyle(TextFont::Triplex, TextFont::Horizontal, 1);
    EXPECT_EQ(graphResult(), GraphError::FontNotFound);
    EXPECT_EQ(graphErrorMsg(-8), "Font file not found (TRIP.CHR)");
    EXPECT_EQ(graphErrorMsg(-13), "Invalid font file (TRIP.CHR)");
}

// Each case: a line and every pixel it must set (worked by hand with the incremental form:
// error 2*minor - major, step the minor axis while the error is above zero).
TEST_F(Graph, LinesAreBresenhamWithBothEndPoints)
{
    struct Case {
        int x1, y1, x2, y2;
        std::vector<Pixel> pixels;
    };
    const Case cases[] = {
        {0, 0, 4, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},
        {4, 2, 0, 0, {{4, 2}, {3, 2}, {2, 1}, {1, 1}, {0, 0}}},
        {0, 0, 2, 5, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}}},
        {2, 5, 2, 1, {{2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 5}}},
        {10, 10, 13, 7, {{10, 10}, {11, 9}, {12, 8}, {13, 7}}},
        {3, 3, 3, 3, {{3, 3}}},
        // On the screen's last column and row: offsets floor((4i + 3) / 8) = 0, 0, 1, 1, 2.
        {639, 0, 635, 2, {{639, 0}, {638, 0}, {637, 1}, {636, 1}, {635, 2}}},
        {0, 349, 0, 345, {{0, 345}, {0, 346}, {0, 347}, {0, 348}, {0, 349}}},
        {639, 349, 636, 346, {{639, 349}, {638, 348}, {637, 347}, {636, 346}}},
    };
    start();
    for (const Case& c : cases) {
        clearDevice();
        setColor(5);
        line(c.x1, c.y1, c.x2, c.y2);
        std::set<Pixel> expected(c.pixels.begin(), c.pixels.end());
        EXPECT_EQ(setPixels(), expected) << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2;
        for (const Pixel& p : c.pixels)
            EXPECT_EQ(pixelAt(p.first, p.second), 5);
    }
}

TEST_F(Graph, LinesAndPixelsAreClippedToTheScreen)
{
    start();
    setColor(2);
    line(-10, 5, 10, 5);  // the visible part: x 0..10
    EXPECT_EQ(setPixels().size(), 11u);
    EXPECT_EQ(pixelAt(0, 5), 2);
    EXPECT_EQ(pixelAt(10, 5), 2);

    clearDevice();
    line(-2000000000, 100, 2000000000, 100);  // far-off end points cost nothing
    EXPECT_EQ(setPixels().size(), 640u);

    clearDevice();
    line(-1000, -1000, 1000, 1000);  // the diagonal: (i, i) for i = 0..349
    std::set<Pixel> diagonal;
    for (int i = 0; i < 350; ++i)
        diagonal.insert({i, i});
    EXPECT_EQ(setPixels(), diagonal);

    clearDevice();
    putPixel(-1, 0, 3);
    putPixel(640, 0, 3);
    putPixel(0, 350, 3);
    putPixel(0, -1, 3);
    line(700, 0, 800, 349);
    EXPECT_TRUE(setPixels().empty());
    putPixel(639, 349, 3);
    EXPECT_EQ(pixelAt(639, 349), 3);
}

TEST_F(Graph, AnExclusiveOrLineDrawnTwiceLeavesTheScreenAsBefore)
{
    start();
    for (int x = 0; x < 40; ++x)
        putPixel(x, x / 2, static_cast<uint8_t>(x % 16));
    std::vector<uint8_t> before(framebufferPixels(), framebufferPixels() + framebufferWidth * framebufferHeight);
    setWriteMode(WriteMode::Xor);
    setColor(14);
    line(0, 0, 39, 19);
    EXPECT_EQ(pixelAt(3, 1), 3 ^ 14);  // on the line: (3,1) holds colour 3
    line(0, 0, 39, 19);
    std::vector<uint8_t> after(framebufferPixels(), framebufferPixels() + framebufferWidth * framebufferHeight);
    EXPECT_EQ(before, after);
    // Pixels are set normally in the exclusive-or mode.
    putPixel(3, 1, 9);
    EXPECT_EQ(pixelAt(3, 1), 9);
}

// A vertical line drawn again over pixels it set before is drawn in full once anything may have
// changed them since: after each change below, column 100 must hold colour 4 from row 60 to 140
// again, and the change's own pixels elsewhere stay. (The library looks for such lines in
// pictures of many lines: each case starts with 70,000 one-pixel lines in a corner.)
TEST_F(Graph, AVerticalLineDrawnAgainRepaintsWhatWasDrawnOverIt)
{
    const auto manyLines = [] {
        setColor(1);
        for (int i = 0; i < 70000; ++i)
            line(0, 0, 0, 0);
    };
    struct Case {
        const char* what;
        void (*between)();
    };
    static const Case cases[] = {
        {"a pixel in another colour", [] { putPixel(100, 80, 9); }},
        {"a column of pixels, one of them in the run, in another colour",
         [] {
             const int rows[] = {20, 40, 90, 160, 300};
             putPixelsInColumn(100, rows, 5, 9);
         }},
        {"a line across in another colour",
         [] {
             setColor(7);
             line(90, 100, 110, 100);
         }},
        {"a line across in exclusive-or in the same colour",
         [] {
             setWriteMode(WriteMode::Xor);
             line(90, 100, 110, 100);
             setWriteMode(WriteMode::Copy);
         }},
        {"the same line in exclusive-or", [] {
             setWriteMode(WriteMode::Xor);
             line(100, 60, 100, 140);
             setWriteMode(WriteMode::Copy);
         }},
        {"a shorter line inside in another colour",
         [] {
             setColor(6);
             line(100, 70, 100, 75);
         }},
        {"the run lengthened, then a pixel in the new part",
         [] {
             line(100, 150, 100, 200);
             putPixel(100, 120, 9);
         }},
        {"a text over the column (a full block: every pixel of its cell)",
         [] {
             setColor(2);
             setTextJustify(TextJustify::Left, TextJustify::Top);
             outTextXY(96, 90, "\xDB");
         }},
        {"a text in the same colour in exclusive-or",
         [] {
             setTextJustify(TextJustify::Left, TextJustify::Top);
             xorTextXY(96, 90, "\xDB");
         }},
        {"the framebuffer written directly (the writer says so)",
         [] {
             framebufferPixels()[130 * framebufferWidth + 100] = 0;
             framebufferTouched();
         }},
        {"the screen cleared", [] { clearDevice(); }},
    };
    start();
    for (const Case& c : cases) {
        clearDevice();
        manyLines();
        setColor(4);
        line(100, 50, 100, 150);
        c.between();
        setColor(4);
        line(100, 140, 100, 60);
        for (int y = 60; y <= 140; ++y)
            ASSERT_EQ(pixelAt(100, y), 4) << c.what << ": row " << y;
    }
    // What was drawn across stays beside the column.
    clearDevice();
    manyLines();
    setColor(4);
    line(100, 50, 100, 150);
    setColor(7);
    line(90, 100, 110, 100);
    setColor(4);
    line(100, 60, 100, 140);
    EXPECT_EQ(pixelAt(99, 100), 7);
    EXPECT_EQ(pixelAt(101, 100), 7);
}

TEST_F(Graph, TextIsPlacedByItsJustificationInTheGraphicsGlyphs)
{
    struct Case {
        int horizontal, vertical;
        int left, top;  // where the 8x8 cell of "A" drawn at (100, 50) lies
    };
    const Case cases[] = {
        {TextJustify::Left, TextJustify::Top, 100, 50},
        {TextJustify::Left, TextJustify::Bottom, 100, 43},
        {TextJustify::Right, TextJustify::Bottom, 93, 43},
        {TextJustify::Center, TextJustify::Center, 96, 46},
    };
    start();
    const uint8_t* glyph = graphicsGlyph('A');
    for (const Case& c : cases) {
        clearDevice();
        setColor(12);
        setTextJustify(c.horizontal, c.vertical);
        setTextStyle(TextFont::Default, TextFont::Horizontal, 1);
        outTextXY(100, 50, "A");
        std::set<Pixel> expected;
        for (int r = 0; r < 8; ++r)
            for (int col = 0; col < 8; ++col)
                if (glyph[r] & (0x80 >> col))
                    expected.insert({c.left + col, c.top + r});
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(setPixels(), expected) << c.horizontal << "/" << c.vertical;
        EXPECT_EQ(pixelAt(expected.begin()->first, expected.begin()->second), 12);
    }
}

TEST_F(Graph, TextCanBeEnlargedAndTurnedToReadUpwards)
{
    start();
    const uint8_t* glyph = graphicsGlyph('A');
    setColor(10);
    setTextJustify(TextJustify::Left, TextJustify::Bottom);

    setTextStyle(TextFont::Default, TextFont::Horizontal, 2);  // 16x16, bottom row at y 50
    outTextXY(100, 50, "A");
    std::set<Pixel> expected;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            if (glyph[r] & (0x80 >> c))
                for (int d = 0; d < 4; ++d)
                    expected.insert({100 + 2 * c + d % 2, 35 + 2 * r + d / 2});
    EXPECT_EQ(setPixels(), expected);

    clearDevice();
    setTextStyle(TextFont::Default, TextFont::Vertical, 1);  // a quarter turn to the left
    outTextXY(100, 50, "A");
    expected.clear();
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            if (glyph[r] & (0x80 >> c))
                expected.insert({100 + r, 50 - c});  // glyph rows left to right, columns upwards
    EXPECT_EQ(setPixels(), expected);
}

TEST_F(Graph, TextIsClippedAndDrawnNormallyInTheExclusiveOrMode)
{
    start();
    setWriteMode(WriteMode::Xor);
    setColor(7);
    setTextJustify(TextJustify::Left, TextJustify::Bottom);
    outTextXY(636, 3, "AB");  // runs off the right and the top edge
    std::set<Pixel> pixels = setPixels();
    for (const Pixel& p : pixels) {
        EXPECT_GE(p.first, 636);
        EXPECT_LE(p.second, 3);
        EXPECT_EQ(pixelAt(p.first, p.second), 7);
    }
    outTextXY(636, 3, "AB");  // drawn again: still there, not erased
    EXPECT_EQ(setPixels(), pixels);
}

TEST_F(Graph, AnExclusiveOrTextOnTheScreenTogglesItsGlyphPixels)
{
    start();
    setColor(3);
    for (int y = 40; y < 60; ++y)
        line(90, y, 130, y);
    setWriteMode(WriteMode::Xor);
    setColor(7);
    setTextJustify(TextJustify::Left, TextJustify::Top);
    setTextStyle(TextFont::Default, TextFont::Horizontal, 1);
    xorTextXY(100, 45, "AB");
    const uint8_t* glyphs[2] = {graphicsGlyph('A'), graphicsGlyph('B')};
    for (int y = 40; y < 60; ++y)
        for (int x = 90; x <= 130; ++x) {
            const int k = (x - 100) / 8, r = y - 45, c = (x - 100) % 8;
            const bool lit = x >= 100 && x < 116 && r >= 0 && r < 8 && (glyphs[k][r] & (0x80 >> c)) != 0;
            EXPECT_EQ(pixelAt(x, y), lit ? (3 ^ 7) : 3) << x << "," << y;
        }
    xorTextXY(100, 45, "AB");  // the same text again: the background as before
    for (int y = 40; y < 60; ++y)
        for (int x = 90; x <= 130; ++x)
            EXPECT_EQ(pixelAt(x, y), 3) << x << "," << y;
}

// A text across the left or right edge: the glyph pixels that fall on the screen, in the
// glyph cells 8 pixels apart from its left end; nothing beyond the edges.
TEST_F(Graph, ATextAcrossASideEdgeShowsItsGlyphPixelsOnTheScreen)
{
    start();
    setTextJustify(TextJustify::Left, TextJustify::Top);
    setTextStyle(TextFont::Default, TextFont::Horizontal, 1);
    const char* text = "A#B";
    for (int left : {-20, -13, -3, 618, 627, 636}) {
        for (bool exclusiveOr : {false, true}) {
            clearDevice();
            setColor(3);
            for (int y = 100; y < 112; ++y)
                line(0, y, 639, y);
            setColor(12);
            if (exclusiveOr)
                xorTextXY(left, 102, text);
            else
                outTextXY(left, 102, text);
            for (int y = 100; y < 112; ++y)
                for (int x = 0; x <= 639; ++x) {
                    const int offset = x - left, k = offset / 8, r = y - 102;
                    const bool lit = offset >= 0 && k < 3 && r >= 0 && r < 8 &&
                                     (graphicsGlyph(static_cast<uint8_t>(text[k]))[r] & (0x80 >> (offset % 8))) != 0;
                    ASSERT_EQ(pixelAt(x, y), lit ? (exclusiveOr ? (3 ^ 12) : 12) : 3)
                        << "text at " << left << (exclusiveOr ? " exclusive-or" : "") << ": " << x << "," << y;
                }
        }
    }
}

TEST_F(Graph, NothingIsDrawnWhileNoModeIsOpen)
{
    setColor(3);
    putPixel(1, 1, 3);
    line(0, 0, 100, 100);
    outTextXY(10, 10, "AB");
    EXPECT_TRUE(setPixels().empty());
}

TEST_F(Graph, ClosingTheModeBringsBackAnEmptyTextScreen)
{
    writeText("Text vor der Grafik");
    setTextWindow(1, 22, 58, 25);
    start();
    closeGraph();
    EXPECT_EQ(cellAt(1, 1).character, ' ');
    EXPECT_EQ(cellAt(1, 1).attribute, 0x07);
    EXPECT_EQ(windowTop(), 22);  // the window is kept
    EXPECT_EQ(windowRight(), 58);
}

} // namespace

namespace {

// Texts as a backend without pixels reads them: "left,top colour text" per standing text,
// with the characters whose glyph no longer stands as '_'.
std::string standingTexts()
{
    std::string out;
    for (const GraphText& t : graphTexts()) {
        std::string text = t.text;
        for (char& c : text)
            if (c == '\0')
                c = '_';
        out += std::to_string(t.left) + "," + std::to_string(t.top) + " " + std::to_string(t.colour) + " " + text + ";";
    }
    return out;
}

} // namespace

TEST_F(Graph, TextsThatStillStandOnTheScreenAreKnownWithTheirPlaceAndColour)
{
    struct Case {
        const char* what;
        void (*draw)();
        const char* expected;
    };
    static const Case cases[] = {
        {"a text, placed by its justification (bottom left: the glyphs end on row 10)",
         [] {
             setColor(8);
             setTextJustify(TextJustify::Left, TextJustify::Bottom);
             outTextXY(160, 10, "0.00 , 175.00");
         },
         "160,3 8 0.00 , 175.00;"},
        {"erased by the same text in the background colour",
         [] {
             setColor(8);
             outTextXY(160, 10, "12.5");
             setColor(0);
             outTextXY(160, 10, "12.5");
         },
         ""},
        {"drawn anew at the same place: only the new text",
         [] {
             setColor(8);
             outTextXY(160, 10, "10.00");
             outTextXY(160, 10, "9.00");
         },
         "160,10 8 9.00;"},
        {"exclusive-or text drawn twice is gone",
         [] {
             setColor(14);
             xorTextXY(100, 100, "L1");
             xorTextXY(100, 100, "L1");
         },
         ""},
        {"a line through a text leaves it standing; a glyph painted over is gone",
         [] {
             setColor(8);
             outTextXY(0, 0, "AB");
             setColor(7);
             line(0, 3, 15, 3);
             setColor(0);
             for (int y = 0; y < 8; ++y)
                 line(8, y, 15, y);  // the B's cell in the background colour
         },
         "0,0 8 A_;"},
        {"cleared with the screen",
         [] {
             setColor(8);
             outTextXY(10, 10, "x");
             clearDevice();
         },
         ""},
    };
    for (const Case& c : cases) {
        start();
        c.draw();
        EXPECT_EQ(standingTexts(), c.expected) << c.what;
        closeGraph();
    }
}

TEST_F(Graph, TheDrawingCursorIsKnownWhileTheModeIsOpen)
{
    int x = 0, y = 0;
    start();
    EXPECT_FALSE(graphCursor(x, y));
    setGraphCursor(320, 175);
    ASSERT_TRUE(graphCursor(x, y));
    EXPECT_EQ(x, 320);
    EXPECT_EQ(y, 175);
    setGraphCursor(-1, 0);
    EXPECT_FALSE(graphCursor(x, y));
    setGraphCursor(5, 5);
    closeGraph();
    EXPECT_FALSE(graphCursor(x, y));
}
