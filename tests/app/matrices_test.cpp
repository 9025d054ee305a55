// The matrix commands: the system matrix along the light path as the screen shows it, the
// matrix box with entries that are no numbers, and the element matrices page by page.
#include "app/matrices.h"

#include "app/commandscript.h"
#include "bench/model.h"
#include "bench/placement.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/textscreen.h"
#include "ui/screen.h"
#include "support/session.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

const RayMatrix unit{1.0, 0.0, 0.0, 1.0};

Element* place(double position, double thickness, int16_t factor, RayMatrix forward, RayMatrix backward,
               std::string name = "Element")
{
    Element* e = newElementRecord();
    e->position = position;
    e->thickness = thickness;
    e->directionFactor = factor;
    e->matrixForward = forward;
    e->matrixBackward = backward;
    e->halfAperture = 25.0;
    e->name = cp437(name);
    EXPECT_TRUE(linkElement(e));
    return e;
}

Element* lens(double position, double c) { return place(position, 0.0, 1, {1, 0, c, 1}, {1, 0, c, 1}, "Dünne Linse"); }
Element* mirror(double position) { return place(position, 0.0, -1, unit, unit, "Ebener Spiegel"); }

void source(double position, int direction)
{
    setLightSourcePosition(position);
    setLightDirection(direction);
}

// The light source at 0 running right; lens A at 32 (forward C = -1/64, backward -1/32), a
// plane mirror at 64, lens B at -64 (backward C = -1/128). The path is A, mirror, A backward,
// B backward. By hand, S_k = M_k·F(d_k)·S_(k-1):
//   A:      F(32)            -> A_f·F(32) = [1, 32; -1/64, 0.5]
//   mirror: F(32)·S          -> [0.5, 48; -1/64, 0.5]
//   A back: F(32)·S          -> [0, 64; -1/64, 0.5], then A_b: [0, 64; -1/64, -1.5]
//   B back: F(96)·S          -> [-1.5, -80; -1/64, -1.5], then B_b: [-1.5, -80; -1/256, -0.875]
void mirrorBench()
{
    source(0.0, 1);
    place(-64.0, 0.0, 1, {1, 0, -1.0, 1}, {1, 0, -1.0 / 128, 1}, "B");
    place(32.0, 0.0, 1, {1, 0, -1.0 / 64, 1}, {1, 0, -1.0 / 32, 1}, "A");
    mirror(64.0);
}

struct SystemCase {
    const char* what;
    std::function<void()> setup;
    RayMatrix expected;
};

TEST(SystemMatrix, AlongTheLightPath)
{
    const SystemCase cases[] = {
        {"empty bench", [] { source(0, 1); }, unit},
        {"right, a thin lens at the source: distance 0, the lens matrix",
         [] { source(0, 1); lens(0.0, -0.01); }, {1, 0, -0.01, 1}},
        {"left, thickness 10 ending at the source: backward matrix after a distance of 0",
         [] { source(60, -1); place(50.0, 10.0, 1, {1, 1, 0, 1}, {1, 2, 0, 1}); },
         {1, 2, 0, 1}},
        {"left, a plate from 200 to 230 at the source is not met; a lens f = 80 at 50 is",
         [] { source(200, -1); lens(50.0, -1.0 / 80); place(200.0, 30.0, 1, {1, 20, 0, 1}, {1, 20, 0, 1}); },
         // L·F(150) = [1, 150; -1/80, 1 - 150/80] = [1, 150; -0.0125, -0.875]
         {1, 150, -0.0125, -0.875}},
        {"right into a reversing element from 100 to 110: back from its left face",
         [] { source(0, 1); lens(50.0, -0.01); place(100.0, 10.0, -1, unit, unit); },
         // S1 = L·F(50) = [1, 50; -0.01, 0.5]; at the mirror F(50)·S1 = [0.5, 75; -0.01, 0.5];
         // back over 50 (not 60) to the lens: F(50)· = [0, 100; -0.01, 0.5], L· = [0, 100; -0.01, -0.5].
         {0, 100, -0.01, -0.5}},
        {"right, every element left of the source", [] { source(100, 1); lens(0.0, -0.01); lens(10.0, -0.01); }, unit},
        {"left, the source left of every element", [] { source(0, -1); lens(10.0, -0.01); lens(20.0, -0.01); }, unit},
        {"right, an element from 40 to 60 around the source at 50 is not met",
         [] { source(50, 1); place(40.0, 20.0, 1, {1, 5, 0, 1}, {1, 5, 0, 1}); lens(100.0, -0.01); },
         // [1 0; -0.01 1]·[1 50; 0 1] = [1, 50; -0.01, 0.5]
         {1, 50, -0.01, 0.5}},
        {"right, a plane mirror alone at distance 100: mirror times F(100)", [] { source(0, 1); mirror(100.0); },
         {1, 100, 0, 1}},
        {"left through two lenses",
         [] { source(100, -1); lens(0.0, -0.01); lens(50.0, -0.02); },
         // L50·F(50) = [1, 50; -0.02, 0]; F(50)· = [0, 50; -0.02, 0]; L0· = [0, 50; -0.02, -0.5]
         {0, 50, -0.02, -0.5}},
        {"right, a mirror sends the light back through every element", mirrorBench,
         {-1.5, -80, -1.0 / 256, -0.875}},
    };
    for (const SystemCase& c : cases) {
        ASSERT_TRUE(runScriptedCommand(c.setup, "x", computeSystemMatrix)) << c.what;
        const RayMatrix& m = systemMatrix();
        EXPECT_NEAR(m.a, c.expected.a, 1e-12) << c.what;
        EXPECT_NEAR(m.b, c.expected.b, 1e-12) << c.what;
        EXPECT_NEAR(m.c, c.expected.c, 1e-12) << c.what;
        EXPECT_NEAR(m.d, c.expected.d, 1e-12) << c.what;
    }
}

TEST(SystemMatrix, ScreenShowsTheBoxedProduct)
{
    // The script ends in the closing prompt, so the screen is read while it is shown.
    EXPECT_FALSE(runScriptedCommand(mirrorBench, "", computeSystemMatrix));
    EXPECT_EQ(screenRow(1), "Gesamtmatrix des optischen Systems:");
    EXPECT_EQ(screenRow(2), "");
    EXPECT_EQ(screenRow(3), "┌                             ┐");
    EXPECT_EQ(screenRow(4), "│     -1.500000    -80.000000 │");
    // -1/256 = -0.00390625 shows as -0.003906.
    EXPECT_EQ(screenRow(5), "│     -0.003906     -0.875000 │");
    EXPECT_EQ(screenRow(6), "└                             ┘");
    EXPECT_EQ(screenRow(7), "");
    EXPECT_EQ(screenRow(25), "Weiter mit Tastendruck");
}

TEST(SystemMatrix, LightRunningLeftPassesAnElementReachingOverTheSource)
{
    // Source at 200 running left; a plate from 200 to 230 lies behind the source and is not
    // met; a thin lens f = 80 at 50: L·F(150) = [1, 150; -1/80, 1 - 150/80 = -0.875].
    auto setup = [] {
        source(200, -1);
        lens(50.0, -1.0 / 80);
        place(200.0, 30.0, 1, {1, 20, 0, 1}, {1, 20, 0, 1}, "Planparallele Platte");
    };
    EXPECT_FALSE(runScriptedCommand(setup, "", computeSystemMatrix));
    EXPECT_EQ(screenRow(4), "│      1.000000    150.000000 │");
    EXPECT_EQ(screenRow(5), "│     -0.012500     -0.875000 │");
}

TEST(SystemMatrix, IdentityBoxLayout)
{
    EXPECT_FALSE(runScriptedCommand([] {}, "", computeSystemMatrix));
    EXPECT_EQ(screenRow(4), "│      1.000000      0.000000 │");
    EXPECT_EQ(screenRow(5), "│      0.000000      1.000000 │");
}

TEST(SystemMatrix, EndlessMirrorPairStopsAtThePassageLimit)
{
    // Source 50 between plane mirrors at 0 and 100: the first passage goes 50, every later one
    // 100, so after 1,000,000 passages B = 50 + 100 * 999,999 = 99,999,950.
    auto setup = [] { source(50, 1); mirror(0.0); mirror(100.0); };
    EXPECT_FALSE(runScriptedCommand(setup, "", computeSystemMatrix));
    EXPECT_EQ(systemMatrix().b, 99999950.0);
    // The field widens; a number of 14 characters or more keeps one blank before it.
    EXPECT_EQ(screenRow(4), "│      1.000000 99999950.000000 │");
    EXPECT_EQ(screenRow(8), "Abbruch nach 1000000 Durchgängen: der Lichtweg endet nicht.");
    EXPECT_EQ(foreground(1, 8), 11);
}

TEST(SystemMatrix, MirrorPairWithGainStopsBeforeTheRangeEnds)
{
    // Both mirrors double the ray: the product doubles at every passage until the next one
    // would leave the range of a double; the last finite product is shown. After k mirrors
    // (free space 50, then 100 between them) it is 2^k (1, 100k - 50; 0, 1); k = 1008 gives
    // B = 2^1008 * 100750 = 2.76e308, beyond the largest double (1.80e308), so k = 1007:
    // A = D = 2^1007 = 1.3715310e303, B = 2^1007 * 100650 = 1.3804460e308. Finite numbers
    // that do not fit an entry's 37 characters stand in exponent form with six decimals.
    auto setup = [] {
        source(50, 1);
        place(0.0, 0.0, -1, {2, 0, 0, 2}, {2, 0, 0, 2});
        place(100.0, 0.0, -1, {2, 0, 0, 2}, {2, 0, 0, 2});
    };
    EXPECT_FALSE(runScriptedCommand(setup, "", computeSystemMatrix));
    EXPECT_TRUE(std::isfinite(systemMatrix().a) && std::isfinite(systemMatrix().b));
    EXPECT_GT(systemMatrix().b, 1e300);
    std::string screen = wholeScreen();
    EXPECT_EQ(screen.find("inf"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("nan"), std::string::npos) << screen;
    EXPECT_EQ(screenRow(4), "│ 1.371531e+303 1.380446e+308 │");
    EXPECT_EQ(screenRow(5), "│      0.000000 1.371531e+303 │");
    EXPECT_EQ(screenRow(8), "Abbruch: Zahlenbereich überschritten; Produkt bis zum Element davor.");
}

TEST(SystemMatrix, WaitingKeyStopsTheWalkAndAnswersThePrompt)
{
    auto setup = [] { source(50, 1); mirror(0.0); mirror(100.0); };
    // No scripted key: the key typed ahead stops the walk before the first element and then
    // closes the display, so the command returns.
    EXPECT_TRUE(runScriptedCommand(setup, "", [] { pushKey('x'); computeSystemMatrix(); }));
    EXPECT_EQ(systemMatrix().b, 0.0);
    EXPECT_EQ(screenRow(4), "│      1.000000      0.000000 │");
    EXPECT_EQ(screenRow(8), "");
}

// ---- writeMatrix --------------------------------------------------------------------------

TEST(WriteMatrix, EntriesThatAreNoNumbersShowANotice)
{
    auto write = [] {
        fullScreenWindow();
        writeMatrix(RayMatrix{HUGE_VAL, -HUGE_VAL, std::nan(""), 1e40});
        writeMatrix(RayMatrix{-1e40, 1e29, 0.5, -0.0000004});
    };
    ASSERT_TRUE(runScriptedCommand([] {}, "", write));
    EXPECT_EQ(screenRow(2), "│      Überlauf     -Überlauf │");
    // 1e40 is finite: 48 characters in fixed form, so the exponent form with six decimals.
    EXPECT_EQ(screenRow(3), "│   undefiniert  1.000000e+40 │");
    // -1e40 alike; 1e29 still fits (36 characters) and gets its blank; rounding keeps the sign
    // of a tiny negative value.
    EXPECT_EQ(screenRow(6), "│ -1.000000e+40 " + std::string("99999999999999991433150857216.000000") + " │");
    EXPECT_EQ(screenRow(7), "│      0.500000     -0.000000 │");
}

TEST(WriteMatrix, WideEntriesKeepABlankBetweenThem)
{
    // -16476.084128 (13 characters) leaves its blank in the width of 14 as before;
    // -276411.550321 (14) gets one in front, so the two never read as one number.
    auto write = [] {
        fullScreenWindow();
        writeMatrix(RayMatrix{-16476.084128, -276411.550321, -276411.550321, -16476.084128});
    };
    ASSERT_TRUE(runScriptedCommand([] {}, "", write));
    EXPECT_EQ(screenRow(2), "│ -16476.084128 -276411.550321 │");
    EXPECT_EQ(screenRow(3), "│ -276411.550321 -16476.084128 │");
}

// ---- showElementMatrices ------------------------------------------------------------------

void elements(int count)
{
    for (int i = 1; i <= count; ++i)
        place(50.0 * i, 0.0, 1, {1, 0, -0.01, 1}, {1, 0, -0.02, 1}, "Dünne Linse");
}

TEST(ElementMatrices, FourElementsFitOnePage)
{
    // Without keys the run ends in the first wait: that is already the closing prompt.
    EXPECT_FALSE(runScriptedCommand([] { elements(4); }, "", showElementMatrices));
    EXPECT_EQ(screenRow(1), " 1:  Dünne Linse der Dicke  0.00 bei Position 50.00, φ  50.00");
    EXPECT_EQ(screenRow(2), "┌                             ┐");
    EXPECT_EQ(screenRow(3), "│      1.000000      0.000000 │");
    EXPECT_EQ(screenRow(4), "│     -0.010000      1.000000 │");  // the forward matrix only
    EXPECT_EQ(screenRow(5), "└                             ┘");
    EXPECT_EQ(screenRow(6), "");
    EXPECT_EQ(screenRow(19), " 4:  Dünne Linse der Dicke  0.00 bei Position 200.00, φ  50.00");
    EXPECT_EQ(screenRow(25), "Weiter mit Tastendruck -> Hauptmenü");
    EXPECT_EQ(foreground(1, 25), 15);
    EXPECT_TRUE(runScriptedCommand([] { elements(4); }, "x", showElementMatrices));
}

TEST(ElementMatrices, FiveElementsTakeTwoPages)
{
    EXPECT_FALSE(runScriptedCommand([] { elements(5); }, "", showElementMatrices));
    EXPECT_EQ(screenRow(19), " 4:  Dünne Linse der Dicke  0.00 bei Position 200.00, φ  50.00");
    EXPECT_EQ(screenRow(25), "Weiter mit Tastendruck");
    EXPECT_FALSE(runScriptedCommand([] { elements(5); }, "x", showElementMatrices));
    EXPECT_EQ(screenRow(1), " 5:  Dünne Linse der Dicke  0.00 bei Position 250.00, φ  50.00");
    EXPECT_EQ(screenRow(7), "");
    EXPECT_EQ(screenRow(25), "Weiter mit Tastendruck -> Hauptmenü");
    EXPECT_TRUE(runScriptedCommand([] { elements(5); }, "xy", showElementMatrices));
}

TEST(ElementMatrices, EmptyBench)
{
    EXPECT_FALSE(runScriptedCommand([] {}, "", showElementMatrices));
    EXPECT_EQ(screenRow(1), "Keine Elemente vorhanden");
    EXPECT_EQ(foreground(1, 1), 11);
    EXPECT_EQ(screenRow(25), "Weiter mit Tastendruck -> Hauptmenü");
}

TEST(ElementMatrices, FullWidthHeaderKeepsSixLinesPerElement)
{
    // A 30-character name makes the header exactly 80 characters long.
    auto setup = [] {
        place(10.0, 0.0, 1, unit, unit, std::string(30, 'N'));
        place(20.0, 0.0, 1, unit, unit, "Zweites");
    };
    EXPECT_FALSE(runScriptedCommand(setup, "", showElementMatrices));
    EXPECT_EQ(screenRow(1), " 1:  " + std::string(30, 'N') + " der Dicke  0.00 bei Position 10.00, φ  50.00");
    EXPECT_EQ(screenText(1, 80, 80), "0");
    EXPECT_EQ(screenRow(2), "┌                             ┐");
    EXPECT_EQ(screenRow(7), " 2:  Zweites der Dicke  0.00 bei Position 20.00, φ  50.00");
}

// ---- the whole program ---------------------------------------------------------------------

TEST(SystemMatrix, MenuSessionShowsTheMatrixOfAnAddedLens)
{
    // Title screen; "Element hinzufügen"; thin lens with the defaults f = 100, diameter 50 at
    // position 50; back to the main menu; down to "Berechnung der Gesamtmatrix".
    // Light from 0 running right: L·F(50) = [1, 50; -0.01, 1 - 0.5] = [1, 50; -0.01, 0.5].
    int exitCode = -1;
    std::vector<std::string> screen = sessionFinalScreen("<Enter><Down><Enter><Enter><Enter><Enter><Enter><Esc>"
                                                         "<Down><Down><Down><Down><Down><Down><Enter>",
                                                         exitCode);
    EXPECT_EQ(exitCode, 3);  // the script ends in the prompt under the matrix
    EXPECT_EQ(screen[0], "Gesamtmatrix des optischen Systems:");
    EXPECT_EQ(screen[3], "│      1.000000     50.000000 │");
    EXPECT_EQ(screen[4], "│     -0.010000      0.500000 │");
}

TEST(ElementMatrices, ThickLensesAsTheDialogBuildsThem)
{
    struct Case {
        const char* what;
        const char* dialogKeys;  // in the thick-lens dialog, up to its position entry
        const char* row3;
        const char* row4;
    };
    const Case cases[] = {
        // Focal-length mode, defaults f 150, h1 5, h2 -3: T(-h2)·L(f)·T(h1) by hand gives
        // A = 0.98, B = 5 + 3 - 15/150 = 7.9, C = -1/150, D = 1 - 5/150 = 0.966667 (det 1).
        {"focal length", "<Esc><Enter><Enter><Enter><Enter><Enter><Enter>",
         "│      0.980000      7.900000 │", "│     -0.006667      0.966667 │"},
        // Radii R1 80, R2 74, l 18, own index 1.5, a lens of no power: A = 1 - 9/120 = 0.925,
        // B = 12, C = 0, D = 1 + 9/111 = 1.081081.
        {"afocal, radii", "<Enter>80<Enter>74<Enter>18<Enter><Up><Enter><Enter><Enter>",
         "│      0.925000     12.000000 │", "│      0.000000      1.081081 │"},
    };
    for (const Case& c : cases) {
        // Title, "Element hinzufügen", "dicke Linse", the dialog and its position, back to the
        // menu, down to "Zeigen der Matrizen".
        int exitCode = -1;
        std::vector<std::string> screen = sessionFinalScreen(
            std::string("<Enter><Down><Enter><Down><Enter>") + c.dialogKeys + "<Enter><Esc>" +
                "<Down><Down><Down><Down><Down><Enter>",
            exitCode);
        EXPECT_EQ(exitCode, 3) << c.what;
        EXPECT_EQ(screen[0].substr(0, 18), " 1:  Dicke Linse d") << c.what;
        EXPECT_EQ(screen[2], c.row3) << c.what;
        EXPECT_EQ(screen[3], c.row4) << c.what;
    }
}

} // namespace
