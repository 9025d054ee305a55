#include "platform/graph.h"

#include "platform/font.h"
#include "platform/framebuffer.h"
#include "platform/textscreen.h"
#include "support/pixels.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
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

namespace {

// The pixels lit by a horizontal text of size 1 whose first cell's corner is (left, top): glyph
// k's row r from the font, bit 7 its leftmost pixel, at (left + 8k + c, top + r).
std::set<Pixel> glyphPixels(const std::string& text, int left, int top)
{
    std::set<Pixel> lit;
    for (std::size_t k = 0; k < text.size(); ++k) {
        const uint8_t* glyph = graphicsGlyph(static_cast<uint8_t>(text[k]));
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c)
                if (glyph[r] & (0x80 >> c))
                    lit.insert({left + 8 * static_cast<int>(k) + c, top + r});
    }
    return lit;
}

// 70,000 one-pixel lines in a corner: past them the library watches vertical lines as runs.
void drawManyLines()
{
    setColor(1);
    for (int i = 0; i < 70000; ++i)
        line(0, 0, 0, 0);
}

// A line in a colour.
void lineIn(int colour, int x1, int y1, int x2, int y2)
{
    setColor(colour);
    line(x1, y1, x2, y2);
}

} // namespace

// A text drawn again where it stands shows every pixel of its glyphs in its colour once anything
// may have changed them since: after each change below (over the text's cells, 100 ... 131 by
// 200 ... 207, or only over their edges), the glyph pixels of "<block>12<block>" must hold
// colour 2 again; the full blocks light every pixel of the first and last cell, so each edge
// row and column has lit pixels. Each case is drawn on a fresh screen and again after many
// lines, where lines are watched as runs.
TEST_F(Graph, ATextDrawnAgainAtItsPlaceRepaintsWhatWasDrawnOverIt)
{
    struct Case {
        const char* what;
        void (*between)();
    };
    static const Case cases[] = {
        {"pixels in another colour",
         [] {
             for (int y = 200; y < 208; ++y)
                 for (int x = 100; x < 132; ++x)
                     putPixel(x, y, 9);
         }},
        {"columns of pixels in another colour",
         [] {
             const int rows[] = {150, 200, 201, 202, 203, 204, 205, 206, 207, 300};
             for (int x = 100; x < 132; ++x)
                 putPixelsInColumn(x, rows, 10, 9);
         }},
        {"vertical lines in another colour",
         [] {
             setColor(7);
             for (int x = 100; x < 132; ++x)
                 line(x, 190, x, 215);
         }},
        {"horizontal lines in another colour",
         [] {
             setColor(7);
             for (int y = 200; y < 208; ++y)
                 line(90, y, 140, y);
         }},
        {"lines in the text's colour in exclusive-or",
         [] {
             setColor(2);
             setWriteMode(WriteMode::Xor);
             for (int x = 100; x < 132; ++x)
                 line(x, 200, x, 207);
             setWriteMode(WriteMode::Copy);
         }},
        {"the same text in exclusive-or", [] { xorTextXY(100, 200, "\xDB" "12" "\xDB"); }},
        {"the same text in another colour",
         [] {
             setColor(3);
             outTextXY(100, 200, "\xDB" "12" "\xDB");
         }},
        {"a full block text a pixel further left in the background colour",
         [] {
             setColor(0);
             outTextXY(99, 200, "\xDB\xDB\xDB\xDB\xDB");
         }},
        {"the framebuffer written directly (the writer says so)",
         [] {
             for (int y = 200; y < 208; ++y)
                 for (int x = 100; x < 132; ++x)
                     framebufferPixels()[y * framebufferWidth + x] = 0;
             framebufferTouched();
         }},
        {"the screen cleared", [] { clearDevice(); }},
        {"a vertical line in another colour on the first column, ending on the top row",
         [] { lineIn(7, 100, 180, 100, 200); }},
        {"a vertical line in another colour on the last column, starting on the bottom row",
         [] { lineIn(7, 131, 230, 131, 207); }},
        {"a pixel in another colour at the last column's bottom row", [] { putPixel(131, 207, 9); }},
        {"a column of pixels in another colour crossing the bottom row of the last column",
         [] {
             const int rows[] = {260, 207};
             putPixelsInColumn(131, rows, 2, 9);
         }},
        {"a column of pixels in another colour crossing the top row of the first column",
         [] {
             const int rows[] = {150, 200};
             putPixelsInColumn(100, rows, 2, 9);
         }},
        {"a line across in another colour over the last column only",
         [] { lineIn(7, 131, 203, 200, 203); }},
    };
    start();
    setTextJustify(TextJustify::Left, TextJustify::Top);
    const std::string text = "\xDB" "12" "\xDB";
    const std::set<Pixel> lit = glyphPixels(text, 100, 200);
    ASSERT_TRUE(lit.count({100, 200}) && lit.count({131, 207}));
    for (bool afterManyLines : {false, true})
        for (const Case& c : cases) {
            clearDevice();
            if (afterManyLines)
                drawManyLines();
            setColor(2);
            outTextXY(100, 200, text);
            c.between();
            setColor(2);
            outTextXY(100, 200, text);
            for (const Pixel& p : lit)
                ASSERT_EQ(pixelAt(p.first, p.second), 2)
                    << c.what << (afterManyLines ? " (after many lines)" : "") << ": " << p.first << "," << p.second;
        }
}

namespace {

// What the sink is told, one line per call.
std::string sinkCalls;

const GraphSink recordingSink{
    [](int x1, int y1, int x2, int y2, int colour, bool exclusiveOr) {
        sinkCalls += "line " + std::to_string(x1) + " " + std::to_string(y1) + " " + std::to_string(x2) + " " +
                     std::to_string(y2) + " " + std::to_string(colour) + (exclusiveOr ? " xor\n" : "\n");
    },
    [](int x, int y, int colour) {
        sinkCalls += "pixel " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(colour) + "\n";
    },
    [](long long left, long long top, std::string_view text, int colour, int scale, bool vertical,
       bool exclusiveOr) {
        sinkCalls += "text " + std::to_string(left) + " " + std::to_string(top) + " " + std::string(text) + " " +
                     std::to_string(colour) + " " + std::to_string(scale) + (vertical ? " up" : "") +
                     (exclusiveOr ? " xor\n" : "\n");
    },
    [] { sinkCalls += "cleared\n"; },
};

std::vector<uint8_t> framebufferBytes()
{
    return std::vector<uint8_t>(framebufferPixels(), framebufferPixels() + framebufferWidth * framebufferHeight);
}

// A picture of many position labels piled at a few places (as a long bench draws them: ~150
// at each place, most glyphs alike), with whatever else a picture has drawn over and between
// them: pixels, columns of dots, lines across, exclusive-or, texts across the edges, texts
// erased. Each step is chosen by a fixed pseudo-random sequence, ~20 steps at one place in a
// row; the framebuffer is noted after every 50 steps.
std::vector<std::vector<uint8_t>> drawLabelPiles()
{
    std::vector<std::vector<uint8_t>> shots;
    uint32_t seed = 12345;
    const auto next = [&seed](uint32_t below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % below;
    };
    static const int lefts[] = {-13, -3, 0, 5, 100, 101, 320, 619, 627, 636};
    static const int tops[] = {-3, 0, 100, 342, 345};
    drawManyLines();
    setTextJustify(TextJustify::Left, TextJustify::Top);
    int left = 100, top = 100;
    for (int step = 0; step < 3000; ++step) {
        if (next(20) == 0) {  // on to another pile
            left = lefts[next(10)] + (next(4) == 0 ? static_cast<int>(next(9)) - 4 : 0);
            top = tops[next(5)];
        }
        switch (next(16)) {
        case 0: {
            setColor(4);
            const int x = left + static_cast<int>(next(40));
            line(x, top - 10, x, top + 4 + static_cast<int>(next(10)));
            break;
        }
        case 1: {
            const int rows[] = {top - 1, top + 2, top + 3, top + 7, top + 8, 175};
            putPixelsInColumn(left + static_cast<int>(next(3)), rows, 6, next(4) == 0 ? 2 : 4);
            break;
        }
        case 2:
            putPixel(left + static_cast<int>(next(40)), top + static_cast<int>(next(8)), static_cast<int>(next(16)));
            break;
        case 3:
            setColor(static_cast<int>(next(16)));
            setWriteMode(next(2) == 0 ? WriteMode::Xor : WriteMode::Copy);
            line(left, top + static_cast<int>(next(8)), left + 60, top + static_cast<int>(next(8)));
            setWriteMode(WriteMode::Copy);
            break;
        case 4:
            setColor(2);
            xorTextXY(left, top, std::to_string(500000 + 10 * next(200)));
            break;
        case 5:
            setColor(next(2) == 0 ? 0 : 3);
            outTextXY(left, top, std::to_string(500000 + 10 * next(200)));
            break;
        case 6:
            if (next(8) == 0) {
                framebufferPixels()[(top < 0 ? 0 : top) * framebufferWidth + (left < 0 ? 0 : left)] = 0;
                framebufferTouched();
            }
            break;
        case 7:
            setColor(2);
            setTextStyle(TextFont::Default, next(2) == 0 ? TextFont::Vertical : TextFont::Horizontal,
                         1 + static_cast<int>(next(2)));
            outTextXY(left, top, std::to_string(next(1000)));
            setTextStyle(TextFont::Default, TextFont::Horizontal, 1);
            break;
        default:
            setColor(2);
            outTextXY(left, top, std::to_string(500000 + 10 * next(200)) + (next(8) == 0 ? "0123456789ABCDEFGH" : ""));
            break;
        }
        if (step % 50 == 49)
            shots.push_back(framebufferBytes());
    }
    return shots;
}

} // namespace

// The labels skipping glyphs known to stand and the columns of dots put again without writing
// them leave every pixel, every call to the sink and every standing text as they are when each
// label and each column is written in full.
TEST_F(Graph, TextsSkippingKnownGlyphsDrawTheSamePixelsAsTextsWrittenInFull)
{
    setGraphSink(&recordingSink);
    std::vector<std::vector<uint8_t>> shots[2];
    std::string calls[2], texts[2];
    for (int plain = 0; plain < 2; ++plain) {
        resetGraphLibrary();
        setGlyphPlaceKeeping(plain == 0);
        setColumnDotKeeping(plain == 0);
        sinkCalls.clear();
        start();
        shots[plain] = drawLabelPiles();
        calls[plain] = sinkCalls;
        for (const GraphText& t : graphTexts())
            texts[plain] += std::to_string(t.left) + "," + std::to_string(t.top) + " " + t.text + ";";
        closeGraph();
    }
    setGraphSink(nullptr);
    ASSERT_EQ(shots[0].size(), shots[1].size());
    for (std::size_t i = 0; i < shots[0].size(); ++i)
        ASSERT_TRUE(shots[0][i] == shots[1][i]) << "the framebuffers part after step " << 50 * i + 49;
    EXPECT_TRUE(calls[0] == calls[1]);
    EXPECT_EQ(texts[0], texts[1]);
    // The piles drew something of every kind.
    EXPECT_NE(calls[0].find(" 2 1 xor\n"), std::string::npos);
    EXPECT_NE(calls[0].find("pixel "), std::string::npos);
}

// A line over a run of vertical lines is drawn unless it lies within the run in the run's
// colour: column 100 holds colour 4 from row 50 to 150 (after many lines, so that it is watched
// as a run); each case's line must then show with its own pixels.
TEST_F(Graph, ALineOverARunIsDrawnUnlessItChangesNoPixel)
{
    struct Case {
        const char* what;
        void (*draw)();
        int x, y, expected;  // a pixel afterwards
    };
    static const Case cases[] = {
        {"within the run in another colour", [] { lineIn(6, 100, 70, 100, 75); }, 100, 72, 6},
        {"within the run in its colour in exclusive-or",
         [] {
             setWriteMode(WriteMode::Xor);
             lineIn(4, 100, 70, 100, 75);
             setWriteMode(WriteMode::Copy);
         },
         100, 75, 0},
        {"in the run's colour, one row beyond its end", [] { lineIn(4, 100, 140, 100, 151); }, 100, 151, 4},
        {"in the run's colour, one row before its start", [] { lineIn(4, 100, 49, 100, 60); }, 100, 49, 4},
        {"within the run in its colour after the framebuffer was written directly",
         [] {
             framebufferPixels()[100 * framebufferWidth + 100] = 0;
             framebufferTouched();
             lineIn(4, 100, 90, 100, 110);
         },
         100, 100, 4},
        {"within the run in its colour in the next column", [] { lineIn(4, 101, 70, 101, 75); }, 101, 71, 4},
    };
    start();
    for (const Case& c : cases) {
        clearDevice();
        drawManyLines();
        lineIn(4, 100, 50, 100, 150);
        c.draw();
        EXPECT_EQ(pixelAt(c.x, c.y), c.expected) << c.what;
    }
}

// A column of pixels put again as before shows every one of its pixels in its colour once
// anything may have changed them since: after each change below, column 100 must hold colour 4
// at the rows 20, 60, 100, 140, 300 and 349 again. Each case is drawn on a fresh screen and
// again after many lines, where lines are watched as runs.
TEST_F(Graph, AColumnOfPixelsPutAgainRepaintsWhatWasDrawnOverIt)
{
    static const int rows[] = {60, 20, 100, 140, 349, 300};
    struct Case {
        const char* what;
        void (*between)();
    };
    static const Case cases[] = {
        {"a pixel in another colour", [] { putPixel(100, 140, 9); }},
        {"a vertical line in another colour ending on the top row",
         [] { lineIn(7, 100, 0, 100, 20); }},
        {"a vertical line in another colour starting on the bottom row",
         [] { lineIn(7, 100, 349, 100, 400); }},
        {"a line across in another colour", [] { lineIn(7, 0, 300, 100, 300); }},
        {"a vertical line in the same colour in exclusive-or",
         [] {
             setColor(4);
             setWriteMode(WriteMode::Xor);
             line(100, 10, 100, 340);
             setWriteMode(WriteMode::Copy);
         }},
        {"a text over a pixel in another colour (a full block)",
         [] {
             setColor(2);
             setTextJustify(TextJustify::Left, TextJustify::Top);
             outTextXY(96, 96, "\xDB");
         }},
        {"a text over a pixel in the same colour in exclusive-or",
         [] {
             setColor(4);
             setTextJustify(TextJustify::Left, TextJustify::Top);
             xorTextXY(96, 136, "\xDB");
         }},
        {"the same rows in another colour", [] { putPixelsInColumn(100, rows, 6, 9); }},
        {"other rows of the column in another colour, one of them on a row of the first",
         [] {
             const int other[] = {21, 59, 100};
             putPixelsInColumn(100, other, 3, 9);
         }},
        {"the framebuffer written directly (the writer says so)",
         [] {
             framebufferPixels()[60 * framebufferWidth + 100] = 0;
             framebufferTouched();
         }},
        {"the framebuffer written directly, then a column beyond the right edge",
         [] {
             framebufferPixels()[60 * framebufferWidth + 100] = 0;
             framebufferTouched();
             putPixelsInColumn(640, rows, 6, 4);
         }},
        {"the screen cleared", [] { clearDevice(); }},
    };
    start();
    for (bool afterManyLines : {false, true})
        for (const Case& c : cases) {
            clearDevice();
            if (afterManyLines)
                drawManyLines();
            putPixelsInColumn(100, rows, 6, 4);
            c.between();
            putPixelsInColumn(100, rows, 6, 4);
            for (int y : rows)
                ASSERT_EQ(pixelAt(100, y), 4)
                    << c.what << (afterManyLines ? " (after many lines)" : "") << ": row " << y;
        }
    // The same rows in another colour right after: every pixel changes.
    putPixelsInColumn(100, rows, 6, 9);
    for (int y : rows)
        ASSERT_EQ(pixelAt(100, y), 9) << "row " << y;
}

// A column of pixels put at once sets the same pixels, tells the sink the same, and leaves what
// the library watches (runs of lines, texts standing) as the pixels put one by one: after each
// column, a line and a text drawn again over it must show in full.
TEST_F(Graph, AColumnOfPixelsDrawsAsItsPixelsOneByOne)
{
    struct Case {
        int x;
        std::vector<int> rows;
        int colour;
    };
    const std::vector<Case> cases = {
        {100, {60, 204, 120, -1, 350, 0, 349, -100000, 2000000000}, 9},  // across the run and the text
        {100, {60, 120}, 4},                                           // in the run's colour
        {101, {203, 205}, 2},                                          // in the text's colour
        {640, {100, 203}, 9},                                          // beyond the right edge
        {-1, {100, 203}, 9},
        {639, {0, 349, 175}, 9},
        {0, {}, 9},
    };
    setGraphSink(&recordingSink);
    start();
    setTextJustify(TextJustify::Left, TextJustify::Top);
    for (const Case& c : cases) {
        std::vector<uint8_t> shots[2];
        std::string calls[2];
        for (int oneByOne = 0; oneByOne < 2; ++oneByOne) {
            clearDevice();
            drawManyLines();
            setColor(4);
            line(100, 50, 100, 150);
            setColor(2);
            outTextXY(96, 200, "AB");
            sinkCalls.clear();
            if (oneByOne)
                for (int y : c.rows)
                    putPixel(c.x, y, c.colour);
            else
                putPixelsInColumn(c.x, c.rows.data(), c.rows.size(), c.colour);
            setColor(4);
            line(100, 140, 100, 60);
            setColor(2);
            outTextXY(96, 200, "AB");
            shots[oneByOne] = framebufferBytes();
            calls[oneByOne] = sinkCalls;
        }
        EXPECT_TRUE(shots[0] == shots[1]) << "column " << c.x;
        EXPECT_EQ(calls[0], calls[1]) << "column " << c.x;
        for (int y = 60; y <= 140; ++y)
            ASSERT_EQ(pixelAt(100, y), 4) << "column " << c.x << ": row " << y;
        for (const Pixel& p : glyphPixels("AB", 96, 200))
            ASSERT_EQ(pixelAt(p.first, p.second), 2) << "column " << c.x << ": " << p.first << "," << p.second;
    }
    setGraphSink(nullptr);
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

// Texts as a backend without pixels reads them: "left,top colour text" per standing text (and
// " xN" at a scale N above 1), with the characters whose glyph no longer stands as '_'.
std::string standingTexts()
{
    std::string out;
    for (const GraphText& t : graphTexts()) {
        std::string text = t.text;
        for (char& c : text)
            if (c == '\0')
                c = '_';
        out += std::to_string(t.left) + "," + std::to_string(t.top) + " " + std::to_string(t.colour) + " " + text +
               (t.size > 1 ? " x" + std::to_string(t.size) : "") + ";";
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
        {"drawn anew at the same place in another colour and at twice the size: the new one",
         [] {
             setColor(8);
             outTextXY(160, 10, "10.00");
             setColor(12);
             setTextStyle(TextFont::Default, TextFont::Horizontal, 2);
             outTextXY(160, 10, "9.00");
         },
         "160,10 12 9.00 x2;"},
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
