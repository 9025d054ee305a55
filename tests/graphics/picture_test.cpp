// The picture's vectors as the SVG export writes them: what the graphics library drew since the
// screen was cleared, with what exclusive-or and the background colour took away again, a
// figure drawn again as it stands kept once, a curve's steps as one path, the size limit of the
// record, and the picture of a live move while its rays stand in exclusive-or.
#include "graphics/picture.h"

#include "app/placing.h"
#include "graphics/paraxialmarks.h"
#include "graphics/raytrace.h"
#include "graphics/scene.h"
#include "picture_support.h"
#include "platform/cp437.h"
#include "platform/graph.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

class Picture : public ::testing::Test {
protected:
    void SetUp() override { openTestPicture(); }
    void TearDown() override { resetProgramState(); }
};

// The figures of the dark SVG, one per line, without the document's frame.
std::vector<std::string> figures()
{
    const std::string svg = pictureSvg(false);
    const std::string open = "font-family=\"monospace\">\n";
    std::size_t at = svg.find(open);
    EXPECT_NE(at, std::string::npos) << svg;
    if (at == std::string::npos)
        return {};
    at += open.size();
    std::vector<std::string> lines;
    for (std::size_t end = svg.find('\n', at); end != std::string::npos; at = end + 1, end = svg.find('\n', at))
        lines.push_back(svg.substr(at, end - at));
    EXPECT_EQ(lines.size() >= 2 ? lines[lines.size() - 2] + lines.back() : "", "</g></svg>");
    if (lines.size() >= 2)
        lines.resize(lines.size() - 2);
    return lines;
}

void drawLine(int x1, int y1, int x2, int y2, int colour, int mode = WriteMode::Copy)
{
    setWriteMode(mode);
    setColor(colour);
    line(x1, y1, x2, y2);
    setWriteMode(WriteMode::Copy);
}

void writeText(int x, int y, const char* text, int colour)
{
    setColor(colour);
    outTextXY(x, y, text);
}

// Colours as the screen shows them: 10 light green #55FF55, 12 light red #FF5555, 14 yellow
// #FFFF55, 15 white. Lines run between pixel centres, hence the halves.
const std::string yellowLine = R"(<line x1="10.5" y1="20.5" x2="300.5" y2="40.5" stroke="#FFFF55"/>)";
const std::string redLine = R"(<line x1="10.5" y1="20.5" x2="300.5" y2="40.5" stroke="#FF5555"/>)";
const std::string greenLine = R"(<line x1="10.5" y1="20.5" x2="300.5" y2="40.5" stroke="#55FF55"/>)";
const std::string otherLine = R"(<line x1="0.5" y1="0.5" x2="5.5" y2="9.5" stroke="#FFFF55"/>)";
const std::string verticalLine = R"(<line x1="50.5" y1="20.5" x2="50.5" y2="200.5" stroke="#FFFF55"/>)";
// A text placed by its top left corner: the baseline 7 pixels lower, 8 pixels per character.
const std::string whiteText =
    R"(<text x="100" y="107" font-size="10" textLength="40" lengthAdjust="spacingAndGlyphs" fill="#FFFFFF">Linse</text>)";

// 70,000 lines drawn and taken away again in exclusive-or: a picture of many figures, in which
// the record looks out for figures that it holds already.
void manyFiguresTakenAway()
{
    for (int pass = 0; pass < 2; ++pass)
        for (int j = 0; j < 35000; ++j)
            drawLine(j % 640, 300, j % 640, 301 + j / 640, 9, WriteMode::Xor);
}

struct Case {
    const char* what;
    std::function<void()> draw;
    std::vector<std::string> expected;
};

TEST_F(Picture, KeepsWhatStandsOnTheScreen)
{
    const int xorMode = WriteMode::Xor;
    const std::vector<Case> cases = {
        {"a line drawn twice in exclusive-or is gone",
         [&] {
             drawLine(10, 20, 300, 40, 14, xorMode);
             drawLine(10, 20, 300, 40, 14, xorMode);
         },
         {}},
        {"three times in exclusive-or it stands once",
         [&] {
             for (int i = 0; i < 3; ++i)
                 drawLine(10, 20, 300, 40, 14, xorMode);
         },
         {yellowLine}},
        {"drawn again twice or four times in exclusive-or, a line is drawn anew, over what came since",
         [&] {
             drawLine(10, 20, 300, 40, 14);
             drawLine(0, 0, 5, 9, 14);
             for (int i = 0; i < 4; ++i)
                 drawLine(10, 20, 300, 40, 14, xorMode);
             drawLine(0, 0, 5, 9, 12);
             for (int i = 0; i < 2; ++i)
                 drawLine(0, 0, 5, 9, 14, xorMode);
         },
         {yellowLine, R"(<line x1="0.5" y1="0.5" x2="5.5" y2="9.5" stroke="#FF5555"/>)", otherLine}},
        {"a line drawn again as it stands adds nothing (a retraced ray)",
         [] {
             drawLine(10, 20, 300, 40, 14);
             drawLine(0, 0, 5, 9, 14);
             drawLine(10, 20, 300, 40, 14);
         },
         {yellowLine, otherLine}},
        {"the same line in two colours is kept in both, in the order drawn",
         [] {
             drawLine(10, 20, 300, 40, 12);
             drawLine(10, 20, 300, 40, 10);
         },
         {redLine, greenLine}},
        {"exclusive-or in another colour takes nothing away",
         [&] {
             drawLine(10, 20, 300, 40, 14);
             drawLine(10, 20, 300, 40, 12, xorMode);
         },
         {yellowLine, redLine}},
        {"exclusive-or takes away the line of its colour among others of the same place",
         [&] {
             drawLine(10, 20, 300, 40, 12);
             drawLine(10, 20, 300, 40, 14);
             drawLine(10, 20, 300, 40, 10);
             drawLine(10, 20, 300, 40, 14, xorMode);
         },
         {redLine, greenLine}},
        {"the background colour takes away the line it covers exactly, the one drawn last first",
         [] {
             drawLine(10, 20, 300, 40, 12);
             drawLine(10, 20, 300, 40, 10);
             drawLine(10, 20, 300, 40, 0);
         },
         {redLine}},
        {"the background colour over nothing of its shape leaves no trace",
         [] {
             drawLine(10, 20, 300, 40, 14);
             drawLine(10, 20, 300, 41, 0);
         },
         {yellowLine}},
        {"a text written over in the background colour is gone, another stays",
         [] {
             writeText(100, 100, "Linse", 15);
             writeText(100, 200, "Linse", 15);
             writeText(100, 200, "Linsx", 0);
             writeText(100, 100, "Linse", 0);
         },
         {R"(<text x="100" y="207" font-size="10" textLength="40" lengthAdjust="spacingAndGlyphs" fill="#FFFFFF">Linse</text>)"}},
        {"a text written again as it stands is kept once",
         [] {
             writeText(100, 100, "Linse", 15);
             writeText(100, 100, "Linse", 15);
         },
         {whiteText}},
        {"a text exclusive-ored twice is gone; three times it stands",
         [] {
             setColor(15);
             for (int i = 0; i < 3; ++i)
                 xorTextXY(100, 100, "Linse");
             for (int i = 0; i < 2; ++i)
                 xorTextXY(100, 200, "Linse");
         },
         {whiteText}},
        {"a text exclusive-ored over the same text in its colour takes it away",
         [] {
             writeText(100, 100, "Linse", 15);
             writeText(100, 200, "Linse", 14);
             setColor(15);
             xorTextXY(100, 100, "Linse");
         },
         {R"(<text x="100" y="207" font-size="10" textLength="40" lengthAdjust="spacingAndGlyphs" fill="#FFFF55">Linse</text>)"}},
        {"a pixel set twice is one square; the background colour takes it away",
         [] {
             putPixel(3, 4, 14);
             putPixel(3, 4, 14);
             putPixel(7, 8, 14);
             putPixel(7, 8, 0);
         },
         {R"(<rect x="3" y="4" width="1" height="1" fill="#FFFF55"/>)"}},
        {"the steps of a curve make one path; a step taken away breaks it",
         [&] {
             setColor(14);
             beginPictureCurve();
             line(10, 10, 20, 10);
             line(20, 10, 30, 20);
             line(30, 20, 40, 20);
             endPictureCurve();
             drawLine(20, 10, 30, 20, 14, xorMode);
         },
         {R"(<path d="M10.5 10.5 L20.5 10.5 M30.5 20.5 L40.5 20.5" stroke="#FFFF55"/>)"}},
        {"each of many lines drawn again in exclusive-or, last first, is gone (the index grows on the way)",
         [&] {
             for (int pass = 0; pass < 2; ++pass)
                 for (int j = 0; j < 5000; ++j) {
                     const int i = pass == 0 ? j : 4999 - j;
                     drawLine(i % 640, i / 640, i % 640 + 3, i / 640 + 40, 14, xorMode);
                 }
         },
         {}},
        {"a line taken away in exclusive-or and drawn again stands again",
         [&] {
             manyFiguresTakenAway();
             drawLine(50, 20, 50, 200, 14);
             drawLine(50, 20, 50, 200, 14, xorMode);
             drawLine(50, 20, 50, 200, 14);
         },
         {verticalLine}},
        {"a line taken away by the background colour and drawn again stands again, after the others",
         [] {
             manyFiguresTakenAway();
             drawLine(50, 20, 50, 200, 14);
             drawLine(0, 0, 5, 9, 14);
             drawLine(50, 20, 50, 200, 0);
             drawLine(50, 20, 50, 200, 14);
         },
         {otherLine, verticalLine}},
        {"a pixel taken away by the background colour and set again stands again",
         [] {
             manyFiguresTakenAway();
             putPixel(3, 4, 14);
             putPixel(3, 4, 0);
             putPixel(3, 4, 14);
         },
         {R"(<rect x="3" y="4" width="1" height="1" fill="#FFFF55"/>)"}},
        {"the same line drawn before and after clearing the screen stands once",
         [] {
             manyFiguresTakenAway();
             drawLine(50, 20, 50, 200, 14);
             clearDevice();
             manyFiguresTakenAway();
             drawLine(50, 20, 50, 200, 14);
         },
         {verticalLine}},
        {"a line drawn again as it stands in a picture of many figures adds nothing",
         [] {
             manyFiguresTakenAway();
             drawLine(50, 20, 50, 200, 14);
             drawLine(0, 0, 5, 9, 14);
             drawLine(50, 20, 50, 200, 14);
         },
         {verticalLine, otherLine}},
        {"clearing the screen forgets everything drawn before",
         [] {
             drawLine(10, 20, 300, 40, 12);
             clearDevice();
             drawLine(10, 20, 300, 40, 14);
         },
         {yellowLine}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearDevice();
        c.draw();
        EXPECT_EQ(figures(), c.expected);
        EXPECT_TRUE(pictureRecordComplete());
    }
}

// A long live move: a read-out and a set of lines drawn in exclusive-or and taken away again
// step after step, far more figures than one picture holds, over a scene drawn normally. What
// stands at the end is the scene and the last step's figures, in the order drawn.
TEST_F(Picture, ALongLiveMoveKeepsOnlyTheLastStep)
{
    drawLine(0, 0, 639, 0, 15);
    writeText(100, 100, "Linse", 15);
    // Step k's read-out is written in yellow and erased in the background colour.
    auto step = [](int k, bool erase) {
        writeText(8, 1, std::to_string(k).c_str(), erase ? 0 : 14);
        for (int i = 0; i < 500; ++i)
            drawLine(i, 10 + k % 300, i + 1, 20 + k % 300, 14, WriteMode::Xor);
    };
    const int steps = 1500;  // 1,502,499 figures drawn (2,999 steps of 501), at most 503 standing
    step(0, false);
    for (int k = 1; k < steps; ++k) {
        step(k - 1, true);
        step(k, false);
    }
    const std::vector<std::string> shown = figures();
    ASSERT_EQ(shown.size(), 2u + 1u + 500u);
    EXPECT_EQ(shown[0], R"(<line x1="0.5" y1="0.5" x2="639.5" y2="0.5" stroke="#FFFFFF"/>)");
    EXPECT_EQ(shown[1], whiteText);
    // The last step is 1499: its lines start at height 10 + 1499 mod 300 = 309.
    EXPECT_EQ(
        shown[2],
        R"(<text x="8" y="8" font-size="10" textLength="32" lengthAdjust="spacingAndGlyphs" fill="#FFFF55">1499</text>)");
    EXPECT_EQ(shown[3], R"(<line x1="0.5" y1="309.5" x2="1.5" y2="319.5" stroke="#FFFF55"/>)");
    EXPECT_EQ(shown.back(), R"(<line x1="499.5" y1="309.5" x2="500.5" y2="319.5" stroke="#FFFF55"/>)");
    EXPECT_TRUE(pictureRecordComplete());
}

// The record keeps 250,000 standing figures; one more and the SVG is refused, until the screen
// is cleared. Figures taken away make room again.
TEST_F(Picture, MoreFiguresThanTheRecordKeepsAreRefused)
{
    setColor(14);
    auto drawColumnSteps = [](int count, int row) {
        for (int i = 0; i < count; ++i)
            line(i % 640, row + i / 640, i % 640, row + i / 640 + 1);
    };
    drawColumnSteps(250'000, 0);
    EXPECT_TRUE(pictureRecordComplete());
    drawLine(0, 0, 0, 1, 14, WriteMode::Xor);  // the first one taken away ...
    drawLine(5, 5, 9, 9, 14);                  // ... leaves room for one more
    EXPECT_TRUE(pictureRecordComplete());
    const std::vector<std::string> shown = figures();
    ASSERT_EQ(shown.size(), 250'000u);
    EXPECT_EQ(shown.front(), R"(<line x1="1.5" y1="0.5" x2="1.5" y2="1.5" stroke="#FFFF55"/>)");
    EXPECT_EQ(shown.back(), R"(<line x1="5.5" y1="5.5" x2="9.5" y2="9.5" stroke="#FFFF55"/>)");

    drawLine(5, 6, 9, 9, 14);
    EXPECT_FALSE(pictureRecordComplete());
    ScratchDirectory scratch{"picture", true};
    std::string error;
    EXPECT_FALSE(writePictureFiles("BILD", error));
    EXPECT_EQ(error, cp437("Bild zu groß für SVG: BILD.svg nicht geschrieben"));
    EXPECT_FALSE(std::filesystem::exists(scratch.path / "BILD.svg"));
    EXPECT_FALSE(std::filesystem::exists(scratch.path / "BILD.png"));

    clearDevice();
    drawLine(10, 20, 300, 40, 14);
    EXPECT_TRUE(pictureRecordComplete());
    EXPECT_EQ(figures(), std::vector<std::string>{yellowLine});
}

// A live move as the drawing screen makes it, stopped while the rays stand in exclusive-or: the
// rays drawn in exclusive-or over the picture, then `steps` times erased, the element moved
// `columns` pixel columns to the right and drawn again. False when a move was refused.
bool liveMove(const Element* element, int steps, double columns)
{
    setExclusiveOrDrawing(true);
    traceRays(RayDrawing::RaysOnly, 14);
    double position = element->position;
    bool moved = true;
    for (int step = 0; step < steps && moved; ++step) {
        traceRays(RayDrawing::RaysOnly, 14);
        position += columns * scene().xScale;
        moved = moveElement(element, position);
        traceRays(RayDrawing::RaysOnly, 14);
    }
    setExclusiveOrDrawing(false);
    return moved;
}

// A live move as the drawing screen makes it, stopped after three steps while the rays stand in
// exclusive-or: a thin lens (f = 50) at 200 and a plane mirror moved from 400 to the right, 8
// rays. The SVG holds the scene and the rays of the last step only, as the screen shows.
TEST_F(Picture, TheLiveMoveAsItStands)
{
    ASSERT_TRUE(setYScale(0.2));
    setVectorCount(8);
    for (int i = 0; i < 8; ++i)
        setInitialVector(i, RayVector{(i - 4) * 4.0, 0.02 * (i % 3)});
    placeElement(ThinLens, 200.0, 40.0, 0.0, -0.02, -0.02, "L1");
    const Element* mirror = placeElement(PlaneMirror, 400.0, 40.0, 0.0, 0.0, 0.0, "S", -1);
    ASSERT_NE(mirror, nullptr);
    traceRays(RayDrawing::WithScene, 7);
    ASSERT_TRUE(liveMove(mirror, 3, 5.0));
    expectGoldenFile("graphics/live-move.svg", pictureSvg(false));
}

// The paraxial marks follow a live move in exclusive-or, labels included: the SVG holds the
// texts that stand on the screen, each once, where the screen has them, and none of the places
// the marks left.
TEST_F(Picture, TheMarksOfALiveMoveAsTheyStand)
{
    ASSERT_TRUE(setYScale(0.2));
    setVectorCount(2);
    setInitialVector(0, RayVector{10.0, 0.0});
    setInitialVector(1, RayVector{-6.0, 0.01});
    const Element* lens = placeElement(ThinLens, 200.0, 40.0, 0.0, -0.01, -0.01, "L1");
    placeElement(Screen, 600.0, 40.0, 0.0, 0.0, 0.0, "S");
    ASSERT_NE(lens, nullptr);
    setParaxialMarksOn(true);
    traceRays(RayDrawing::WithScene, 7);
    setExclusiveOrDrawing(true);
    traceRays(RayDrawing::RaysOnly, 14);
    double position = lens->position;
    for (int step = 0; step < 4; ++step) {
        traceRays(RayDrawing::RaysOnly, 14);
        eraseParaxialMarks();
        position += 7.0 * scene().xScale;
        ASSERT_TRUE(moveElement(lens, position));
        traceRays(RayDrawing::RaysOnly, 14);
        drawParaxialMarks();
    }
    setExclusiveOrDrawing(false);

    // Each text as "left,top:characters"; an SVG text's baseline is 7 pixels below its top.
    std::multiset<std::string> onScreen, inSvg;
    for (const GraphText& t : graphTexts())
        onScreen.insert(std::to_string(t.left) + "," + std::to_string(t.top) + ":" + utf8(t.text));
    for (const std::string& figure : figures()) {
        int x = 0, y = 0;
        char characters[64] = {};
        if (std::sscanf(figure.c_str(), R"(<text x="%d" y="%d" %*[^>]>%63[^<]</text>)", &x, &y, characters) == 3)
            inSvg.insert(std::to_string(x) + "," + std::to_string(y - 7) + ":" + characters);
    }
    EXPECT_EQ(inSvg, onScreen);
    EXPECT_EQ(inSvg.count(""), 0u);
    std::size_t focalLabels = 0;
    for (const std::string& t : inSvg)
        focalLabels += t.ends_with(":F") || t.ends_with(":F'");
    EXPECT_EQ(focalLabels, 2u) << ::testing::PrintToString(inSvg);
}

// A long bench on the screen in full: many symbols fall on the same pixels of a column, and the
// record leaves out the pixels and vertical lines it knows to stand. Leaving them out must not
// change the SVG by a byte, whatever took figures away in between: the picture drawn, its rays
// erased in exclusive-or and drawn again normally, a live move's steps, and lines and marks
// drawn, taken away in exclusive-or or the background colour and drawn again. The tall layout
// puts the symbols' ends off the screen.
struct CrowdedLayout {
    const char* name;
    int lenses;
    double yScale;
};

std::string crowdedSvg(const CrowdedLayout& layout, int scenario, bool lookups)
{
    openTestPicture();
    setStandingFigureLookups(lookups);
    useMargins(0.0, 10.0 * (layout.lenses + 1));
    EXPECT_TRUE(setYScale(layout.yScale));
    setVectorCount(12);
    for (int i = 0; i < 12; ++i)
        setInitialVector(i, RayVector{(i - 6) * 0.7, 0.0});
    const Element* mirror = nullptr;
    for (int i = 0; i < layout.lenses; ++i) {
        const bool last = i + 1 == layout.lenses;
        // f = 10 every 10 units keeps the rays near the axis; the apertures reach far beyond.
        mirror = placeElement(last ? PlaneMirror : ThinLens, 10.0 * (i + 1), 40.0, 0.0, last ? 0.0 : -0.1,
                              last ? 0.0 : -0.1, "L", last ? -1 : 1);
    }
    traceRays(RayDrawing::WithScene, 7);
    if (scenario == 1) {
        for (int round = 0; round < 2; ++round) {
            setExclusiveOrDrawing(true);
            traceRays(RayDrawing::RaysOnly, 7);
            setExclusiveOrDrawing(false);
            traceRays(RayDrawing::RaysOnly, 7);
        }
    } else if (scenario == 2 && mirror != nullptr) {
        EXPECT_TRUE(liveMove(mirror, 3, 2.0));
    } else if (scenario == 3) {
        // Down in yellow in even columns, up in magenta in odd ones; taken away in exclusive-or
        // and in the background colour, drawn again.
        auto columnLine = [](int x, int colour, int mode) {
            drawLine(x, x % 2 ? 290 : 60, x, x % 2 ? 60 : 290, colour, mode);
        };
        for (int pass = 0; pass < 3; ++pass)
            for (int x = 0; x < 640; ++x) {
                const int colour = x % 2 ? 13 : 14;
                if (pass != 1)
                    columnLine(x, colour, WriteMode::Copy);
                else
                    columnLine(x, x % 4 < 2 ? colour : 0, x % 4 < 2 ? WriteMode::Xor : WriteMode::Copy);
            }
    } else if (scenario == 4) {
        for (int pass = 0; pass < 3; ++pass)
            for (int x = 0; x < 640; x += 3)
                for (int y = 100; y < 250; y += 2)
                    putPixel(x, y, pass == 1 ? 0 : 12 + (x + y) % 3);
    }
    std::string svg = pictureSvg(false);
    EXPECT_TRUE(pictureRecordComplete());
    return svg;
}

TEST_F(Picture, LeavingOutWhatStandsChangesNothing)
{
    const CrowdedLayout layouts[] = {{"flat", 3000, 1.0}, {"tall", 2000, 6.0}};
    const char* scenarios[] = {"the picture", "its rays erased and drawn again, twice", "a live move",
                               "lines drawn, taken away and drawn again", "marks set, erased and set again"};
    for (const CrowdedLayout& layout : layouts)
        for (int scenario = 0; scenario < 5; ++scenario) {
            SCOPED_TRACE(std::string(layout.name) + ": " + scenarios[scenario]);
            const std::string plain = crowdedSvg(layout, scenario, false);
            const std::string leftOut = crowdedSvg(layout, scenario, true);
            EXPECT_GT(plain.size(), 100'000u);  // a crowded picture, not an empty one
            EXPECT_TRUE(plain == leftOut) << "sizes " << plain.size() << " and " << leftOut.size();
        }
}

}  // namespace
