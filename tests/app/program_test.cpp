#include "app/program.h"

#include "app/reset.h"
#include "bench/model.h"
#include "graphics/device.h"
#include "graphics/drawing.h"
#include "platform/font.h"
#include "platform/framebuffer.h"
#include "platform/textscreen.h"
#include "support/files.h"
#include "support/golden.h"
#include "support/scratch.h"
#include "support/session.h"
#include "ui/screen.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One run with snapshots: the text and the attributes of every snap-NNN and pause-NNN.
struct SnapRun {
    int exitCode = -1;
    std::vector<std::vector<std::string>> snaps;   // 25 lines each
    std::vector<std::vector<std::string>> attrs;   // 25 lines of 80 hex numbers each
    std::vector<std::vector<std::string>> pauses;
    std::vector<std::string> finalText;
};

SnapRun runWithSnaps(const std::string& keys, bool pauseSnaps = false)
{
    std::string error;
    loadFonts(error);  // the snapshots' pictures need the font
    const ScratchDirectory scratch("program");
    const fs::path& dir = scratch.path;
    HeadlessOptions options;
    options.screenDir = dir.string();
    options.pauseSnaps = pauseSnaps;
    SnapRun run;
    run.exitCode = runSession(keys, options).exitCode;
    char name[32];
    for (int n = 1;; ++n) {
        std::snprintf(name, sizeof name, "snap-%03d", n);
        if (!fs::exists(dir / (std::string(name) + ".txt")))
            break;
        run.snaps.push_back(textLines(readFile(dir / (std::string(name) + ".txt"))));
        run.attrs.push_back(textLines(readFile(dir / (std::string(name) + ".attr"))));
    }
    for (int n = 1;; ++n) {
        std::snprintf(name, sizeof name, "pause-%03d.txt", n);
        if (!fs::exists(dir / name))
            break;
        run.pauses.push_back(textLines(readFile(dir / name)));
    }
    run.finalText = textLines(readFile(dir / "final.txt"));
    return run;
}

// The attribute of a cell in a snapshot's .attr lines (1-based column and row).
int attributeAt(const std::vector<std::string>& attr, int column, int row)
{
    return std::stoi(attr.at(row - 1).substr((column - 1) * 3, 2), nullptr, 16);
}

std::string padded(const std::string& utf8Text, int columns)
{
    // Counts characters, not bytes: the texts hold umlauts and box characters.
    int count = 0;
    for (unsigned char c : utf8Text)
        if ((c & 0xC0) != 0x80)
            ++count;
    return utf8Text + std::string(count < columns ? columns - count : 0, ' ');
}

// The main menu as it stands after start, with the marker on `markerRow`.
std::vector<std::string> startMenu(int markerRow)
{
    std::vector<std::string> rows = {
        "B R E L U X   --   O P T I S C H E   B A N K",
        "",
        "  Optische Bank löschen",
        "  Element hinzufügen",
        "  Element verschieben",
        "  Element löschen",
        "  Anfangsvektoren bestimmen",
        "  Zeichnen",
        "  Zeigen der Matrizen",
        "  Berechnung der Gesamtmatrix",
        "  Position der Lichtquelle:   0.00",
        "  Laufrichtung des Lichtes links -> rechts",
        "  y-Maßstab:   1.00",
        "  Linker Bildschirmrand:    0.00",
        "  Rechter Bildschirmrand: 640.00",
        "  Optische Bank von Datei lesen",
        "  Optische Bank auf Datei schreiben",
        "  Diskettendatei löschen",
        "  Ausgabe auf Plotter",
        "  Informationen",
        "  Programmende",
        "",
        "Cursortasten ↑,↓:  Bewege Cursor »,  Esc-Taste: Ende",
        "Enter-Taste:  gewählten Punkt bearbeiten",
        "F1-Taste:  Informationen zum gewählten Punkt",
    };
    rows[markerRow - 1].replace(0, 1, "»");
    rows[2] = padded(rows[2], 44) + "Keine Elemente";
    rows[3] = padded(rows[3], 44) + "vorhanden";
    return rows;
}

// Keys that any help page or message takes, and that the main menu ignores.
const std::string closeHelp = repeatKeys("x", 12);

// Help files in a fresh directory, made the current one while it lives.
struct HelpDirectory {
    ScratchDirectory scratch{"program", true};
    HelpDirectory()
    {
        fs::create_directory(scratch.path / "info");
        std::ofstream(scratch.path / "info" / "info0.txt") << "Allgemeine Informationen\r\n";
        std::ofstream(scratch.path / "info" / "menu18.txt") << "Falsche Seite\r\n";
    }
};

bool screenShows(const std::vector<std::string>& screen, const std::string& text)
{
    for (const std::string& line : screen)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

// ---- start-up and title screen ----

TEST(TitleScreen, LayoutAndColours)
{
    SnapRun run = runWithSnaps("<Snap><Enter><Esc>j");
    ASSERT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.snaps.size(), 1u);
    const std::vector<std::string>& text = run.snaps[0];
    const std::vector<std::string>& attr = run.attrs[0];
    std::string rule;
    for (int i = 0; i < 39; ++i)
        rule += "═";
    const std::string left(17, ' ');
    EXPECT_EQ(text[4], left + " ╔" + rule + "╗");
    EXPECT_EQ(text[5], left + " ║                Brelux                 ║");
    EXPECT_EQ(text[6], left + " ║" + std::string(39, ' ') + "║");
    EXPECT_EQ(text[8], left + " ║   Simulation einer optischen Bank     ║");
    EXPECT_EQ(text[15], left + " ║" + std::string(39, ' ') + "║");
    EXPECT_EQ(text[16], left + " ╚" + rule + "╝");
    for (int row : {1, 2, 3, 4, 18, 19, 20, 21, 22, 23, 24})
        EXPECT_EQ(text[row - 1], "") << row;
    EXPECT_EQ(text[24], "Weiter mit Tastendruck       F1 für Informationen");
    // The box is cyan on red over columns 18-60 of rows 5-17, also in its last cell.
    for (int row : {5, 11, 17}) {
        EXPECT_EQ(attributeAt(attr, 17, row), 0x07) << row;
        EXPECT_EQ(attributeAt(attr, 18, row), 0x43) << row;
        EXPECT_EQ(attributeAt(attr, 60, row), 0x43) << row;
        EXPECT_EQ(attributeAt(attr, 61, row), 0x07) << row;
    }
    EXPECT_EQ(attributeAt(attr, 1, 25), 0x07);
    EXPECT_EQ(attributeAt(attr, 29, 25), 0x07);
    EXPECT_EQ(attributeAt(attr, 30, 25), 0x0C);
    EXPECT_EQ(attributeAt(attr, 31, 25), 0x0C);
    EXPECT_EQ(attributeAt(attr, 32, 25), 0x07);
    EXPECT_EQ(attributeAt(attr, 48, 25), 0x07);
}

TEST(TitleScreen, MatchesTheGoldenSnapshot)
{
    std::string error;
    loadFonts(error);
    const ScratchDirectory scratch("program");
    HeadlessOptions options;
    options.screenDir = scratch.path.string();
    ASSERT_EQ(runSession("<Snap><Enter><Esc>j", options).exitCode, 0);
    for (const char* extension : {".txt", ".attr"})
        expectGoldenFile(std::string("app/title") + extension,
                         readFile(scratch.path / (std::string("snap-001") + extension)));
}

TEST(TitleScreen, AnyOtherKeyGoesStraightToTheMenu)
{
    for (const char* key : {"a", "<Esc>", "<Click:L>", "<Mouse:0,61>"}) {
        SnapRun run = runWithSnaps(std::string(key) + "<Snap><Esc>j");
        EXPECT_EQ(run.exitCode, 0) << key;
        ASSERT_EQ(run.snaps.size(), 1u) << key;
        EXPECT_EQ(run.snaps[0], startMenu(3)) << key;
    }
}

TEST(TitleScreen, F1ShowsTheGeneralInformationFirst)
{
    HelpDirectory help;
    SnapRun run = runWithSnaps("<F1><Snap>" + closeHelp + "<Snap><Esc>j");
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.snaps.size(), 2u);
    EXPECT_TRUE(screenShows(run.snaps[0], "Allgemeine Informationen"));
    EXPECT_EQ(run.snaps[1], startMenu(3));
}

TEST(StartUp, SetsTheDrawingDefaultsAndZeroVectors)
{
    setInitialVector(19, RayVector{3.0, 4.0});
    ASSERT_EQ(runSession("<Enter><Esc>j").exitCode, 0);
    for (const RayVector& v : initialVectors()) {
        EXPECT_EQ(v.height, 0.0);
        EXPECT_EQ(v.angle, 0.0);
    }
    EXPECT_EQ(vectorCount(), 1);
    EXPECT_EQ(worldWindow().x1, -5.0);
    EXPECT_EQ(worldWindow().x2, 645.0);
    // The mapped rectangle is the window in the end, with y running downwards.
    EXPECT_EQ(worldWindow().y1, 355.0);
    EXPECT_EQ(worldWindow().y2, -5.0);
}

// ---- main menu ----

TEST(MainMenu, ScreenAfterStart)
{
    SnapRun run = runWithSnaps("<Enter><Snap><Esc>j");
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.snaps.size(), 1u);
    EXPECT_EQ(run.snaps[0], startMenu(3));
    const std::vector<std::string>& attr = run.attrs[0];
    EXPECT_EQ(attributeAt(attr, 1, 1), 0x0E);    // the menu in yellow
    EXPECT_EQ(attributeAt(attr, 3, 11), 0x0E);
    EXPECT_EQ(attributeAt(attr, 29, 11), 0x0E);
    EXPECT_EQ(attributeAt(attr, 1, 3), 0x09);    // the marker
    EXPECT_EQ(attributeAt(attr, 45, 3), 0x07);   // the element list
    EXPECT_EQ(attributeAt(attr, 45, 4), 0x07);
}

TEST(MainMenu, EscAsksAndNStaysWithTheMenuOnTheScreen)
{
    SnapRun run = runWithSnaps("<Enter><Esc><Snap>n<Snap><Esc>j", true);
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.snaps.size(), 2u);
    std::vector<std::string> asking = startMenu(3);
    asking[2].replace(0, 2, " ");  // the marker was erased ("»" is two bytes)
    asking[21] = "Programm beenden? j/n";
    asking[22] = asking[23] = asking[24] = "";
    EXPECT_EQ(run.snaps[0], asking);
    EXPECT_EQ(attributeAt(run.attrs[0], 1, 22), 0x0B);
    // "Nein" stood below the question during the pause after the answer.
    ASSERT_GE(run.pauses.size(), 1u);
    EXPECT_EQ(run.pauses[0][21], "Programm beenden? j/n");
    EXPECT_EQ(run.pauses[0][22], "Nein");
    // The menu was not drawn again: the marker is on "Programmende", and the cell where the
    // marker was erased on row 3 still has the erasing black blank.
    EXPECT_EQ(run.snaps[1], startMenu(21));
    EXPECT_EQ(attributeAt(run.attrs[1], 1, 3), 0x00);
}

TEST(MainMenu, OnlyJAndNAnswerTheEndQuestion)
{
    EXPECT_EQ(runSession("<Enter><Esc>N<Esc>J").exitCode, 0);
    EXPECT_EQ(runSession("<Enter><Esc>x<Enter><Esc><Click:L><Click:R><F1>j").exitCode, 0);
    // Enter on "Programmende" asks as well.
    EXPECT_EQ(runSession("<Enter><Up><Enter>j").exitCode, 0);
    // Unanswered, the script runs out.
    EXPECT_EQ(runSession("<Enter><Esc><Enter><Esc>").exitCode, 3);
}

// 300 digits typed as the light source position: the entry takes its first 255 characters, a
// one and 254 zeros, 1e254. Its fixed form (258 characters) would wrap row 11 and scroll the
// menu; the slot (columns 29-44) holds the exponent form with three decimals instead, written
// by the command and again when the menu is drawn anew, and Esc still ends on "Programmende".
TEST(MainMenu, AValueTooWideForItsRowDoesNotScrollTheMenu)
{
    SnapRun run = runWithSnaps("<Enter>" + repeatKeys("<Down>", 8) + "<Enter>1" + std::string(299, '0') +
                               "<Enter><Snap><Enter><Snap><Enter>" + repeatKeys("<Up>", 2) + "<Enter>x<Snap><Esc>j");
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.snaps.size(), 3u);
    std::vector<std::string> typed = startMenu(11);
    typed[10] = "» Position der Lichtquelle: 1.000e+254";
    EXPECT_EQ(run.snaps[0], typed);
    // Asked again, the prompt's default fits the 31 columns left of its row in the message
    // area (58 columns, the prompt 26, the last one kept free): four decimals as always.
    EXPECT_EQ(run.snaps[1][21], "Position der Lichtquelle= 1.0000e+254");
    EXPECT_EQ(run.snaps[1][22], "");
    // "Zeigen der Matrizen" (row 9) took the screen; the menu came back drawn anew.
    std::vector<std::string> redrawn = startMenu(9);
    redrawn[10] = "  Position der Lichtquelle: 1.000e+254";
    EXPECT_EQ(run.snaps[2], redrawn);
}

// F1 on an entry shows its help page, does not run the command and draws the menu again.
class MainMenuHelp : public ::testing::TestWithParam<int> {};

TEST_P(MainMenuHelp, F1DoesNotRunTheEntryAndRedraws)
{
    int entry = GetParam();
    // Moving the marker leaves black blanks in column 1 of the rows it left.
    std::string moves = entry == 1 ? "<Down><Up>" : repeatKeys("<Down>", entry - 1);
    SnapRun run = runWithSnaps("<Enter>" + moves + "<F1>" + closeHelp + "<Snap><Esc>j");
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.snaps.size(), 1u);
    EXPECT_EQ(run.snaps[0], startMenu(entry + 2));
    for (int row = 3; row <= 21; ++row) {
        if (row != entry + 2) {
            EXPECT_EQ(attributeAt(run.attrs[0], 1, row), 0x0E) << "row " << row << " not redrawn";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Entries, MainMenuHelp,
                         ::testing::Values(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 19));

TEST(MainMenu, MarkerStaysOnTheRowOfTheLastRedrawingCommand)
{
    SnapRun run = runWithSnaps("<Enter>" + repeatKeys("<Down>", 17) + "<Enter>" + closeHelp + "<Snap><Esc>j");
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.snaps.size(), 1u);
    EXPECT_EQ(run.snaps[0], startMenu(20));
    EXPECT_EQ(attributeAt(run.attrs[0], 1, 3), 0x0E);  // drawn again
    EXPECT_EQ(mainMenuRow(), 21);
}

TEST(MainMenu, InformationShowsTheGeneralPageWithEnterAndWithF1)
{
    HelpDirectory help;
    for (const char* key : {"<Enter>", "<F1>"}) {
        SnapRun run = runWithSnaps("<Enter>" + repeatKeys("<Up>", 2) + key + "<Snap>" + closeHelp + "<Snap><Esc>j");
        EXPECT_EQ(run.exitCode, 0) << key;
        ASSERT_EQ(run.snaps.size(), 2u) << key;
        EXPECT_TRUE(screenShows(run.snaps[0], "Allgemeine Informationen")) << key;
        EXPECT_FALSE(screenShows(run.snaps[0], "Falsche Seite")) << key;
        EXPECT_EQ(run.snaps[1], startMenu(20)) << key;
    }
}

// ---- the end ----

TEST(ExitHandler, LeavesAClearedFullScreenInLightGrey)
{
    for (const char* script : {"<Enter><Esc>j", "<Enter>"}) {
        // Run directly, so the screen is read as the exit handler left it.
        useBackend(headlessBackend());
        startHeadless(HeadlessOptions{}, parseKeyScript(script).events);
        EXPECT_EQ(runProgram(), std::string(script) == "<Enter>" ? 3 : 0);
        for (int row = 1; row <= 25; ++row)
            for (int column = 1; column <= 80; ++column) {
                ASSERT_EQ(cellAt(column, row).character, ' ') << script << column << "," << row;
                ASSERT_EQ(cellAt(column, row).attribute, 0x07) << script << column << "," << row;
            }
        EXPECT_EQ(windowLeft(), 1);
        EXPECT_EQ(windowTop(), 1);
        EXPECT_EQ(windowRight(), 80);
        EXPECT_EQ(windowBottom(), 25);
        EXPECT_EQ(textAttribute(), 0x07);
        EXPECT_TRUE(textMode());
    }
}

TEST(ExitHandler, TheFinalSnapshotIsTakenBeforeTheScreenIsCleared)
{
    SnapRun run = runWithSnaps("<Enter>");
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.finalText, startMenu(3));
}

TEST(ExitHandler, ClosesAnOpenGraphicsMode)
{
    resetProgramState();
    openGraphics();
    ASSERT_FALSE(textMode());
    framebufferPixels()[500] = 4;
    exitHandler();
    EXPECT_TRUE(textMode());
    EXPECT_FALSE(graphicsScreenShown());
    EXPECT_EQ(framebufferPixels()[500], 0);
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column)
            ASSERT_EQ(cellAt(column, row).attribute, 0x07);
    EXPECT_EQ(windowTop(), 1);
    EXPECT_EQ(windowBottom(), 25);
}

// ---- the built program ----

TEST(ProgramBinary, HeadlessRunShowsTheMenuAndTheEndQuestion)
{
    const ScratchDirectory scratch("program");
    const fs::path& dir = scratch.path;
    std::string command = std::string("'") + BRELUX_BINARY +
                          "' --headless --keys '<Enter><Snap><Esc><Snap>n<Esc>j' --screen-dir '" +
                          dir.string() + "' >/dev/null 2>&1";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::vector<std::string> menu = textLines(readFile(dir / "snap-001.txt"));
    EXPECT_EQ(menu, startMenu(3));
    std::vector<std::string> question = textLines(readFile(dir / "snap-002.txt"));
    ASSERT_EQ(question.size(), 25u);
    EXPECT_EQ(question[0], "B R E L U X   --   O P T I S C H E   B A N K");
    EXPECT_EQ(question[21], "Programm beenden? j/n");
    EXPECT_TRUE(fs::exists(dir / "final.txt"));
}

} // namespace
