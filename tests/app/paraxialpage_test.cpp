// The page "Kenndaten des Aufbaus": its rows for benches worked out by hand, its colours, the
// page of every example bench as a golden screen, and F2 / F1 through the real main menu.
#include "app/paraxialpage.h"

#include "app/commandscript.h"
#include "bench/catalogue.h"
#include "bench/model.h"
#include "bench/placement.h"
#include "support/golden.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

void put(int16_t kind, const std::optional<ElementMatrices>& m, double position)
{
    Element* e = newElementRecord();
    setKindFields(*e, kind);
    e->matrixForward = m->forward;
    e->matrixBackward = m->backward;
    e->position = position;
    e->halfAperture = 25.0;
    EXPECT_TRUE(linkElement(e));
}

// The page for a bench built by `setup`; the script runs out while the page waits.
void showPageOf(const std::function<void()>& setup)
{
    EXPECT_FALSE(runScriptedCommand(setup, "", showParaxialPage));
}

// Space 50, then a thin lens f = 100: M = [1 50; -0.01 0.5] (by hand). F' = -A/C = 100 behind
// the lens (bench 150), H' = (1 - A)/C = 0 in it; F = D/C = -50 before the source, H =
// (D - 1)/C = 50 at the lens; f = f' = 100. The source plane, 50 before the lens, is imaged
// at 1/s' = 1/100 - 1/50: s' = -100 (bench -50), magnified 2, virtual (the light leaves the
// lens diverging from it).
TEST(ParaxialPage, SpaceThenLens)
{
    showPageOf([] { put(ThinLens, thinLensMatrices(100.0), 50.0); });
    EXPECT_EQ(screenRow(1), "┌─────────────────────────────────┐");
    EXPECT_EQ(screenRow(2), "│      Kenndaten des Aufbaus      │");
    EXPECT_EQ(screenRow(3), "└─────────────────────────────────┘");
    EXPECT_EQ(screenRow(5), "Gesamtmatrix M (Lichtquelle bis Austrittsebene):");
    EXPECT_EQ(screenRow(7), "│      1.000000     50.000000 │  det M = 1.000000");
    EXPECT_EQ(screenRow(8), "│     -0.010000      0.500000 │");
    EXPECT_EQ(screenRow(10), "Lichtweg: 1 Elementdurchgang, keine Umkehr");
    EXPECT_EQ(screenRow(11), "Ende:     Austrittsebene von Dünne Linse bei 50.0000");
    EXPECT_EQ(screenRow(13), "                             Abstand    Position");
    EXPECT_EQ(screenRow(14), "Bildseitig (Abstand ab der Austrittsebene, Licht läuft nach rechts):");
    EXPECT_EQ(screenRow(15), "  Brennpunkt F'             100.0000    150.0000   f' =    100.0000");
    EXPECT_EQ(screenRow(16), "  Hauptebene H'               0.0000     50.0000");
    EXPECT_EQ(screenRow(17), "  Bild der Quellenebene    -100.0000    -50.0000   Maßstab      2.0000 virtuell");
    EXPECT_EQ(screenRow(18), "Objektseitig (Abstand ab der Lichtquelle, Licht läuft nach rechts):");
    EXPECT_EQ(screenRow(19), "  Brennpunkt F              -50.0000    -50.0000   f  =    100.0000");
    EXPECT_EQ(screenRow(20), "  Hauptebene H               50.0000     50.0000");
    EXPECT_EQ(screenRow(21), "");
    EXPECT_EQ(screenRow(25), "Weiter mit Tastendruck       F1 für Informationen");
}

// Light running left from 300 through a lens f = 100 at 200: M = [1 100; -0.01 0]. F' = 100
// further along the light, at bench 100; F = D/C = 0 is the source plane, so its image lies at
// infinity: both written as the word, never as a number.
TEST(ParaxialPage, LightRunningLeftAndAnImageAtInfinity)
{
    showPageOf([] {
        setLightSourcePosition(300.0);
        setLightDirection(-1);
        put(ThinLens, thinLensMatrices(100.0), 200.0);
    });
    EXPECT_EQ(screenRow(14), "Bildseitig (Abstand ab der Austrittsebene, Licht läuft nach links):");
    EXPECT_EQ(screenRow(15), "  Brennpunkt F'             100.0000    100.0000   f' =    100.0000");
    EXPECT_EQ(screenRow(17), "  Bild der Quellenebene    unendlich   unendlich   Maßstab   unendlich");
    EXPECT_EQ(screenRow(18), "  (D = 0: das Bild liegt im Unendlichen)");
    EXPECT_EQ(screenRow(19), "Objektseitig (Abstand ab der Lichtquelle, Licht läuft nach links):");
    EXPECT_EQ(screenRow(20), "  Brennpunkt F                0.0000    300.0000   f  =    100.0000");
    EXPECT_EQ(wholeScreen().find("inf"), std::string::npos);
    EXPECT_EQ(wholeScreen().find("nan"), std::string::npos);
}

// A spherical interface R = 100 from n = 1 to 1.5 at 100 (by hand M = [1 100; -1/300 1/3],
// det 2/3): the page adds the nodal points (in the centre of curvature, bench 200) and says
// why det M is not 1, in light cyan.
TEST(ParaxialPage, DifferentMediaShowNodalPoints)
{
    showPageOf([] { put(SphericalInterface, sphericalInterfaceMatrices(100.0, 1.0, 1.5), 100.0); });
    EXPECT_EQ(screenRow(7), "│      1.000000    100.000000 │  det M = 0.666667");
    EXPECT_EQ(screenRow(17), "  Knotenpunkt N'            100.0000    200.0000");
    EXPECT_EQ(screenRow(22), "  Knotenpunkt N             200.0000    200.0000");
    EXPECT_EQ(screenRow(23), "det M <> 1: verschiedene Medien vorn und hinten (det M = n vorn / n hinten)");
    EXPECT_EQ(foreground(1, 23), 11);
    expectGoldenFile("app/paraxial-interface.txt", wholeScreen());
}

// Two concave mirrors R 500, 400 apart, the source between: g = 1 - 400/500 = 0.2 for both,
// m = 2 g1 g2 - 1 = -0.92, stable. The round trip from the right mirror is by hand
// [-0.6 160; -0.0016 -1.24].
TEST(ParaxialPage, EndlessPathShowsTheRoundTrip)
{
    showPageOf([] {
        setLightSourcePosition(100.0);
        put(SphericalMirror, sphericalMirrorMatrices(500.0), -100.0);
        put(SphericalMirror, sphericalMirrorMatrices(-500.0), 300.0);
    });
    EXPECT_EQ(screenRow(5), "Lichtweg endlos: das Licht bleibt zwischen zwei umkehrenden Elementen.");
    EXPECT_EQ(screenRow(6), "  Umkehr an Sphärischer Spiegel            bei    300.0000");
    EXPECT_EQ(screenRow(7), "  und an    Sphärischer Spiegel            bei   -100.0000");
    EXPECT_EQ(screenRow(8), "  2 Elementdurchgänge je Umlauf");
    EXPECT_EQ(screenRow(10), "Umlaufmatrix ab 300.0000, Licht läuft nach links:");
    EXPECT_EQ(screenRow(12), "│     -0.600000    160.000000 │  det M = 1.000000");
    EXPECT_EQ(screenRow(13), "│     -0.001600     -1.240000 │");
    EXPECT_EQ(screenRow(15), "Halbe Spur  m = (A + D)/2 = -0.9200   stabil");
    EXPECT_EQ(screenRow(19), "  g1 = 1 - L/R1 =       0.2000   Sphärischer Spiegel bei 300.0000");
    EXPECT_EQ(screenRow(20), "  g2 = 1 - L/R2 =       0.2000   Sphärischer Spiegel bei -100.0000");
    EXPECT_EQ(screenRow(21), "  g1 * g2       =       0.0400   stabil für 0 < g1 * g2 < 1");
}

TEST(ParaxialPage, NoElementInThePath)
{
    showPageOf([] { put(ThinLens, thinLensMatrices(100.0), -50.0); });
    EXPECT_EQ(screenRow(10), "Lichtweg: kein Element getroffen; M ist die Einheitsmatrix.");
    EXPECT_EQ(foreground(1, 10), 11);
    EXPECT_EQ(screenRow(11), "");
}

// The footer in the colours of the title screen's: the prompt white, the key light red.
TEST(ParaxialPage, FooterColours)
{
    showPageOf([] {});
    EXPECT_EQ(foreground(1, 25), 15);
    EXPECT_EQ(foreground(30, 25), 12);
    EXPECT_EQ(foreground(33, 25), 2);
    EXPECT_EQ(foreground(1, 5), 14);
}

// ---- through the main menu ----

const std::string toReadBench = "<Enter>" + repeatKeys("<Down>", 13) + "<Enter>";

class ExamplePage : public testing::TestWithParam<const char*> {};

// What a user sees on F2 after reading each example bench; every reference was read by eye
// against the bench's own description (tools/examples.cpp) before it was committed.
TEST_P(ExamplePage, MatchesTheGoldenScreen)
{
    const std::string name = GetParam();
    std::string error;
    loadFonts(error);  // a snapshot needs the font for its picture
    const ScratchDirectory work("paraxial", true);
    ASSERT_FALSE(work.path.empty());
    fs::copy_file(fs::path(BRELUX_SOURCE_DIR) / "examples" / (name + ".ODT"), work.path / (name + ".ODT"));
    fs::create_directories(work.path / "snaps");
    HeadlessOptions options;
    options.screenDir = (work.path / "snaps").string();
    runSession(toReadBench + name + "<Enter><F2><Snap><Enter><Esc>j", options);
    ASSERT_TRUE(fs::exists(work.path / "snaps" / "snap-001.txt"));
    expectGoldenFile("app/paraxial-" + name + ".txt", readFile(work.path / "snaps" / "snap-001.txt"));
}

INSTANTIATE_TEST_SUITE_P(Examples, ExamplePage,
                         testing::Values("DICKLINS", "GALILEI", "GRINLINS", "KATZAUGE", "KEPLER", "MIKROSKP",
                                         "RELAY4F", "SPIEGEL"),
                         [](const auto& info) { return std::string(info.param); });

// F2 in the main menu shows the page; F1 on it the help page, then the page again; any other
// key brings the menu back, drawn anew, with the marker where it stood.
TEST(ParaxialPage, F2InTheMainMenuAndF1OnThePage)
{
    std::string error;
    loadFonts(error);
    const ScratchDirectory snaps("paraxial-menu");
    HeadlessOptions options;
    options.screenDir = snaps.path.string();
    runSession("<Enter><Down><Down><F2><Snap><F1><Snap><Esc><Snap><Enter><Snap><Esc>j", options);
    auto snap = [&](int n) {
        char name[32];
        std::snprintf(name, sizeof name, "snap-%03d.txt", n);
        return textLines(readFile(snaps.path / name));
    };
    EXPECT_EQ(snap(1)[1], "│      Kenndaten des Aufbaus      │");
    EXPECT_EQ(snap(2)[0].rfind("Kenndaten des Aufbaus", 0), 0u) << snap(2)[0];
    EXPECT_EQ(snap(3)[1], "│      Kenndaten des Aufbaus      │");
    EXPECT_EQ(snap(4)[0], "B R E L U X   --   O P T I S C H E   B A N K");
    EXPECT_EQ(snap(4)[4].rfind("» Element verschieben", 0), 0u) << snap(4)[4];
}

} // namespace
