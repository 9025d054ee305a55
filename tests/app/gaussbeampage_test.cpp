// The page "Gaußstrahl": its entries and refusals, the summary and the table for benches worked
// out by hand (textbook Gaussian-beam and resonator formulas), the sentences where no beam is
// defined, the paging of a long table, the page of every example bench as golden screens, and
// F4 / F1 through the real main menu.
#include "app/gaussbeampage.h"

#include "app/commandscript.h"
#include "app/reset.h"
#include "bench/gaussbeam.h"
#include "bench/history.h"
#include "files/workdir.h"
#include "platform/cp437.h"
#include "support/benches.h"
#include "support/golden.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace benches;

// The page for a bench built by `setup` after the entry keys; the script runs out while the
// page waits.
void showPageOf(const std::function<void()>& setup, const std::string& keys)
{
    EXPECT_FALSE(runScriptedCommand(setup, keys, showGaussBeamPage));
}

void focusingBench() { lens(300.0, 200.0); }

// w0 = 0.2 at the source, λ = 0.000633, a thin lens f = 200 at s = 300: zR = π·0.04/λ = 198.5209;
// by Self's formula m = 1/√((1 - s/f)² + (zR/f)²) = 0.899747, the new waist m·w0 = 0.179949 at
// s' = f + m²·(s - f) = 280.9544 behind the lens (bench 580.9544), zR' = m²·zR = 160.7114.
// At the lens w = 0.2·√(1 + (300/zR)²) = 0.362417 and R = 300·(1 + (zR/300)²) = 431.3684, and
// behind it 1/R' = 1/R - 1/f: R' = -372.8844.
TEST(GaussBeamPage, FocusedBeam)
{
    showPageOf(focusingBench, "<Enter>0.2<Enter><Enter>");
    EXPECT_EQ(screenRow(2), "│           Gaußstrahl            │");
    EXPECT_EQ(screenRow(5), "Wellenlänge 0.000633 (im Vakuum)");
    EXPECT_EQ(screenRow(6), "Eingangsstrahl: Taille w0 = 0.200000");
    EXPECT_EQ(screenRow(7), "  im Abstand z0 = 0.0000 von der Lichtquelle");
    EXPECT_EQ(screenRow(13), "Ausgangsstrahl hinter Dünne Linse,");
    EXPECT_EQ(screenRow(14), "ab der Austrittsebene bei 300.0000, Licht läuft nach rechts:");
    EXPECT_EQ(screenRow(15), "  Taille            w0 =       0.179949");
    EXPECT_EQ(screenRow(16), "  Abstand der Taille   =       280.9544   (< 0: vor der Austrittsebene)");
    EXPECT_EQ(screenRow(17), "  Position der Taille  =       580.9544");
    EXPECT_EQ(screenRow(18), "  Rayleighlänge     zR =       160.7114   bei n = 1.000000");
    EXPECT_EQ(screenRow(20), "Tabelle längs des Lichtweges auf den nächsten Seiten: 1 Zeile.");
    EXPECT_EQ(screenRow(25), "Weiter mit Tastendruck       F1 für Informationen");
    EXPECT_EQ(foreground(1, 9), 2);  // the M² and index note in green
    expectGoldenFile("app/gaussbeam-focused.txt", wholeScreen());

    showPageOf(focusingBench, "<Enter>0.2<Enter><Enter> ");
    EXPECT_EQ(screenRow(1), "Gaußstrahl längs des Lichtweges                            Zeilen 1 bis 1 von 1");
    EXPECT_EQ(screenRow(4), " Nr  Element               bei      w ein        R ein      w aus        R aus");
    EXPECT_EQ(screenRow(5), "  1  Dünne Linse      300.0000   0.362417     431.3684   0.362417    -372.8844");
    expectGoldenFile("app/gaussbeam-focused-table.txt", wholeScreen());
}

// The entries: the wavelength's grey default shows all six decimals; a wavelength or waist
// radius that is no beam is refused in light cyan and asked again; the values are kept.
TEST(GaussBeamPage, EntriesAndRefusals)
{
    showPageOf(focusingBench, "");
    EXPECT_EQ(screenRow(8), "Wellenlänge:                              0.000633");
    showPageOf(focusingBench, "0<Enter>-1<Enter>0.001<Enter>0<Enter>1.5<Enter>-20<Enter>");
    EXPECT_EQ(gaussBeamSettings().wavelength, 0.001);
    EXPECT_EQ(gaussBeamSettings().waistRadius, 1.5);
    EXPECT_EQ(gaussBeamSettings().waistDistance, -20.0);
    EXPECT_EQ(screenRow(6), "Eingangsstrahl: Taille w0 = 1.500000");
    EXPECT_EQ(screenRow(7), "  im Abstand z0 = -20.0000 von der Lichtquelle");

    showPageOf(focusingBench, "0<Enter>-1<Enter>0.001<Enter>0<Enter>");
    EXPECT_EQ(screenRow(9), "Wellenlänge > 0!");
    EXPECT_EQ(foreground(1, 9), 11);
    EXPECT_EQ(screenRow(11), "Wellenlänge > 0!");
    EXPECT_EQ(screenRow(14), "w0 > 0!");
    EXPECT_EQ(foreground(1, 14), 11);
}

// The settings the page took are one step of the undo history, named "Gaußstrahl"; it leaves
// the state that says whether the bench was saved as it was. Entries that keep every value
// make no step.
TEST(GaussBeamPage, SettingsAreOneUndoStep)
{
    showPageOf(focusingBench, "0.001<Enter>1.5<Enter>-20<Enter>");
    const uint64_t state = historyState();
    const std::size_t steps = undoableSteps();
    ASSERT_EQ(undoStep(), std::optional<std::string>(cp437("Gaußstrahl")));
    EXPECT_EQ(gaussBeamSettings().wavelength, 0.000633);
    EXPECT_EQ(gaussBeamSettings().waistRadius, 0.5);
    EXPECT_EQ(gaussBeamSettings().waistDistance, 0.0);
    EXPECT_EQ(historyState(), state);
    ASSERT_TRUE(redoStep());
    EXPECT_EQ(gaussBeamSettings().wavelength, 0.001);
    EXPECT_EQ(gaussBeamSettings().waistRadius, 1.5);
    EXPECT_EQ(gaussBeamSettings().waistDistance, -20.0);
    EXPECT_EQ(historyState(), state);

    showPageOf(focusingBench, "<Enter><Enter><Enter>");
    EXPECT_EQ(undoableSteps(), steps - 1);  // the same bench, without the beam's step
}

// Symmetric resonator, R = 1000 at L = 500 (g = 0.5), λ = 0.000633: w0² = (λL/π)·√((1 + g)/
// (4·(1 - g))), w0 = 0.295377 in the middle; on the mirrors w² = (λL/π)/√(1 - g²), w =
// 0.341072; zR = √(L·(2R - L))/2 = 433.0127; Gouy phase per round trip 2·arccos(g) = 120°;
// m = 2g² - 1 = -0.5. The light meets the right mirror first.
TEST(GaussBeamPage, EigenmodeOfASymmetricResonator)
{
    auto resonator = [] {
        source(250.0, 1);
        mirror(0.0, 1000.0);
        mirror(500.0, -1000.0);
    };
    showPageOf(resonator, "<Enter><Down><Enter>");
    EXPECT_EQ(screenRow(6), "Eingangsstrahl: Eigenmode des Resonators");
    EXPECT_EQ(screenRow(11), "Resonator: halbe Spur der Umlaufmatrix m = -0.5000, stabil");
    EXPECT_EQ(screenRow(12), "Eigenmode des Resonators:");
    EXPECT_EQ(screenRow(13), "  Taille        w0 =    0.295377   bei    250.0000   zR =    433.0127");
    EXPECT_EQ(screenRow(14), "  Strahlradius  w  =    0.341072   bei    500.0000   auf Sphärischer Spiegel");
    EXPECT_EQ(screenRow(15), "  Strahlradius  w  =    0.341072   bei      0.0000   auf Sphärischer Spiegel");
    EXPECT_EQ(screenRow(16), "  Gouy-Phase je Umlauf 120.0000 Grad (2.094395 rad)");
    EXPECT_EQ(screenRow(18), "Tabelle: die Eigenmode einmal um den Resonator, 2 Zeilen.");
    expectGoldenFile("app/gaussbeam-resonator.txt", wholeScreen());

    // One round trip from the right mirror: the left mirror and the right one again, each with
    // the mode's radius and the mirror's own R: the wavefront fits the mirror (R = -1000 as the
    // light arrives, +1000 as it leaves, diverging).
    showPageOf(resonator, "<Enter><Down><Enter> ");
    EXPECT_EQ(screenRow(5), "  1  Sphärischer Spi    0.0000   0.341072    1000.0000   0.341072   -1000.0000");
    EXPECT_EQ(screenRow(6), "  2  Sphärischer Spi  500.0000   0.341072    1000.0000   0.341072   -1000.0000");
}

// Where no beam is defined, a sentence in light cyan says why; never a number for infinity.
TEST(GaussBeamPage, SentencesWhereNoBeamIsDefined)
{
    struct Case {
        const char* what;
        std::function<void()> setup;
        const char* keys;
        const char* sentence;
    } cases[] = {
        {"no element", [] { lens(-50.0, 100.0); }, "<Enter><Enter><Enter>",
         "Lichtweg: kein Element getroffen; es gibt keinen Strahlverlauf zu zeigen."},
        {"unstable (g = -1.5)",
         [] {
             source(100.0, 1);
             mirror(0.0, 1000.0);
             mirror(2500.0, -1000.0);
         },
         "<Enter><Down><Enter>", "Keine Eigenmode: |m| > 1, kein Gaußstrahl kehrt nach einem Umlauf"},
        {"plane mirrors (g = 1)",
         [] {
             source(100.0, 1);
             planeMirror(0.0);
             planeMirror(500.0);
         },
         "<Enter><Down><Enter>", "Keine Eigenmode: bei |m| = 1 wäre sie unendlich breit oder schmal."},
        {"confocal (L = R)",
         [] {
             source(100.0, 1);
             mirror(0.0, 1000.0);
             mirror(1000.0, -1000.0);
         },
         "<Enter><Down><Enter>", "Keine einzelne Eigenmode: die Umlaufmatrix ist -I, jeder Strahl kehrt"},
        {"det M < 0",
         [] {
             put(FreeMatrix, ElementMatrices{{1.0, 0.0, 0.0, -1.0}, {1.0, 0.0, 0.0, -1.0}}, 100.0);
         },
         "<Enter><Enter><Enter>", "Der Strahl endet vor Matrix: seine Matrix hat"},
    };
    for (const Case& c : cases) {
        showPageOf(c.setup, c.keys);
        const std::string screen = wholeScreen();
        const std::size_t at = screen.find(std::string("\n") + c.sentence + "\n");
        ASSERT_NE(at, std::string::npos) << c.what << "\n" << screen;
        const int row = 2 + static_cast<int>(std::count(screen.begin(), screen.begin() + static_cast<long>(at), '\n'));
        EXPECT_EQ(foreground(1, row), 11) << c.what;
        EXPECT_EQ(screen.find("inf"), std::string::npos) << c.what;
        EXPECT_EQ(screen.find("nan"), std::string::npos) << c.what;
    }
}

// 25 screens 10 apart: the table takes two pages, 20 rows and 5; a key after the last page
// ends the command, and Esc ends it on any page.
TEST(GaussBeamPage, LongTablePages)
{
    auto screens = [] {
        for (int i = 1; i <= 25; ++i)
            screen(10.0 * i);
    };
    showPageOf(screens, "<Enter><Enter><Enter> ");
    EXPECT_EQ(screenRow(1), "Gaußstrahl längs des Lichtweges                          Zeilen 1 bis 20 von 25");
    EXPECT_EQ(screenRow(24).substr(0, 15), " 20  Schirm    ");
    showPageOf(screens, "<Enter><Enter><Enter>  ");
    EXPECT_EQ(screenRow(1), "Gaußstrahl längs des Lichtweges                         Zeilen 21 bis 25 von 25");
    EXPECT_EQ(screenRow(9).substr(0, 15), " 25  Schirm    ");
    EXPECT_EQ(screenRow(10), "");
    EXPECT_TRUE(runScriptedCommand(screens, "<Enter><Enter><Enter>   ", showGaussBeamPage));
    EXPECT_TRUE(runScriptedCommand(screens, "<Enter><Enter><Enter> <Esc>", showGaussBeamPage));
}

// ---- through the main menu ----

// The program's configuration directory in a scratch directory of the test's own.
class GaussBeamSettingsFile : public ConfigWorkDirectory {
protected:
    void run(const std::string& keys)
    {
        fs::remove_all(dir / "snaps");
        fs::create_directory(dir / "snaps");
        HeadlessOptions options;
        options.screenDir = (dir / "snaps").string();
        runSession(keys, options);
    }
    std::vector<std::string> snap(const std::string& name) { return textLines(readFile(dir / "snaps" / name)); }
};

const std::string extrasLines = "# Brelux: die Einstellungen der Seite Extras (ja oder nein)\n"
                                "eingabe-ersetzt-vorgabe = nein\n"
                                "rueckfragen = nein\n"
                                "maus-zeigt = nein\n"
                                "strahlen-bis-bildrand = nein\n"
                                "deutlicher-cursor = nein\n";

// The entries go into brelux.conf beside the Extras (only the values that differ from their
// start values, exactly), the next start reads them back, and F5 takes them out again.
TEST_F(GaussBeamSettingsFile, EntriesAreKeptForTheNextRun)
{
    run("<Enter><F4>0.000532<Enter>0.25<Enter>-30<Enter><Esc><Esc>j");
    EXPECT_EQ(readFile(configFile()),
              extrasLines + "gauss-wellenlaenge = 0.000532\ngauss-taille = 0.25\ngauss-abstand = -30\n");
    run("<Enter><F4><Snap><Enter><Snap><Esc><Esc><Esc>j");
    EXPECT_EQ(snap("snap-001.txt")[7], "Wellenlänge:                              0.000532");
    EXPECT_EQ(snap("snap-002.txt")[8], "Radius der Taille:                   w0=   0.250000");

    run("<Enter><F4>0.001<Enter><Enter><Enter><Esc><F5><Esc>j");
    EXPECT_EQ(readFile(configFile()),
              extrasLines + "gauss-wellenlaenge = 0.000532\ngauss-taille = 0.25\ngauss-abstand = -30\n");
}

// A value that the setters refuse is passed over with the file's notice; the others are taken.
TEST_F(GaussBeamSettingsFile, ARefusedValueIsPassedOver)
{
    fs::create_directories(configFile().parent_path());
    const std::string text = "gauss-wellenlaenge = -1\ngauss-taille = 0.3\ngauss-eigenmode = ja\n";
    writeBytes(configFile(), std::vector<uint8_t>(text.begin(), text.end()));
    run("<Enter><Snap><F4><Enter><Snap><Esc><Esc><Esc>j");
    EXPECT_EQ(snap("snap-001.txt")[21], "brelux.conf: Zeile 1 unbrauchbar, übergangen");
    EXPECT_EQ(snap("snap-002.txt")[7], "Wellenlänge:                              0.000633");
    EXPECT_EQ(snap("snap-002.txt")[8], "Radius der Taille:                   w0=   0.300000");
}

const std::string toReadBench = "<Enter>" + repeatKeys("<Down>", 13) + "<Enter>";

class ExampleBeamPage : public testing::TestWithParam<const char*> {};

// What a user sees on F4 after reading each example bench with the settings at their start
// values (λ 0.000633, w0 0.5 at the source, also on SPIEGEL, the one endless path): the summary and the first table page. Every reference was read by eye against the
// bench's own description (tools/examples.cpp) before it was committed.
TEST_P(ExampleBeamPage, MatchesTheGoldenScreens)
{
    const std::string name = GetParam();
    std::string error;
    loadFonts(error);
    const ScratchDirectory work("gaussbeam", true);
    ASSERT_FALSE(work.path.empty());
    fs::copy_file(fs::path(BRELUX_SOURCE_DIR) / "examples" / (name + ".ODT"), work.path / (name + ".ODT"));
    fs::create_directories(work.path / "snaps");
    HeadlessOptions options;
    options.screenDir = (work.path / "snaps").string();
    // SPIEGEL's path is endless: one more entry, the kind of input beam (the waist).
    const std::string entries = name == "SPIEGEL" ? "<Enter><Enter><Enter><Enter>" : "<Enter><Enter><Enter>";
    runSession(toReadBench + name + "<Enter><F4>" + entries + "<Snap> <Snap><Esc><Esc>j", options);
    ASSERT_TRUE(fs::exists(work.path / "snaps" / "snap-002.txt"));
    expectGoldenFile("app/gaussbeam-" + name + ".txt", readFile(work.path / "snaps" / "snap-001.txt"));
    expectGoldenFile("app/gaussbeam-" + name + "-table.txt", readFile(work.path / "snaps" / "snap-002.txt"));
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleBeamPage,
                         testing::Values("DICKLINS", "GALILEI", "GRINLINS", "KATZAUGE", "KEPLER", "MIKROSKP", "RELAY4F",
                                         "SPIEGEL"),
                         [](const auto& info) { return std::string(info.param); });

// F4 in the main menu shows the page; F1 on it the help page, then the page again; Esc brings
// the menu back, drawn anew, with the marker where it stood.
TEST(GaussBeamPage, F4InTheMainMenuAndF1OnThePage)
{
    std::string error;
    loadFonts(error);
    const ScratchDirectory snaps("gaussbeam-menu");
    HeadlessOptions options;
    options.screenDir = snaps.path.string();
    runSession("<Enter><Down><Down><F4><Enter><Enter><Enter><Snap><F1><Snap><Esc><Snap><Esc><Snap><Esc>j", options);
    auto snap = [&](int n) {
        char name[32];
        std::snprintf(name, sizeof name, "snap-%03d.txt", n);
        return textLines(readFile(snaps.path / name));
    };
    EXPECT_EQ(snap(1)[1], "│           Gaußstrahl            │");
    EXPECT_EQ(snap(2)[0].rfind("Gaußstrahl  (Taste F4 im Hauptmenü)", 0), 0u) << snap(2)[0];
    EXPECT_EQ(snap(3)[1], "│           Gaußstrahl            │");
    EXPECT_EQ(snap(4)[0], "B R E L U X   --   O P T I S C H E   B A N K");
    EXPECT_EQ(snap(4)[4].rfind("» Element verschieben", 0), 0u) << snap(4)[4];
}

}  // namespace
