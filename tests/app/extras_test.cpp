// The "Extras" page through the real program: its rows, the toggle with Enter, the
// configuration file it writes and the next start reads (a damaged line is passed over with a
// notice), and each setting's effect through the real menus, on and off.
#include "app/reset.h"
#include "bench/model.h"
#include "bench/placement.h"
#include "files/benchfile.h"
#include "homesession.h"
#include "graphics/drawingscreen.h"
#include "platform/cp437.h"
#include "support/files.h"
#include "support/pixels.h"
#include "support/session.h"
#include "support/testhome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string entry(int k) { return menuEntry(k); }
// From the main menu: the Extras page, setting n (1 ... 5) switched, back to the main menu.
std::string switchExtra(int n) { return "<F10>" + repeatKeys("<Down>", n - 1) + "<Enter><Esc>"; }
// A thin lens (f 100, diameter 50) at 300 through the add menu.
const std::string lensAt300 = entry(2) + "<Enter><Enter><Enter>300<Enter><Esc>";

void writeText(const fs::path& path, const std::string& text) { writeBytes(path, std::vector<uint8_t>(text.begin(), text.end())); }

// The program's configuration directory in a scratch directory of the test's own.
class Extras : public HomeSession {
protected:
    Extras() : HomeSession("XDG_CONFIG_HOME", "config") {}
    fs::path configFile() const { return dir / "config" / "brelux" / "brelux.conf"; }
};

TEST_F(Extras, ThePageTogglesAndTheFileKeepsTheSettings)
{
    // Rückfragen and Deutlicher Cursor on; F1 on the second row shows its page.
    EXPECT_EQ(run("<Enter><F10><Down><Enter><Down><Down><Down><Enter><Snap><Up><Up><Up><F1><Snap>"), 3);
    const std::vector<std::string> page = snap("snap-001.txt");
    EXPECT_EQ(page[0], "Extras");
    EXPECT_EQ(page[2], "  Eingabe ersetzt die Vorgabe    aus");
    EXPECT_EQ(page[3], "  Rückfragen                     an");
    EXPECT_EQ(page[4], "  Maus zeigt                     aus");
    EXPECT_EQ(page[5], "  Strahlen bis zum Bildrand      aus");
    EXPECT_EQ(page[6], "» Deutlicher Cursor              an");
    EXPECT_EQ(page[7], "  Hauptmenü");
    EXPECT_EQ(page[22], "Cursortasten ↑,↓:  Bewege Cursor »,  Esc-Taste: Hauptmenü");
    EXPECT_EQ(snap("snap-002.txt")[0], "Rückfragen");
    EXPECT_EQ(readFile(configFile()), "# Brelux: die Einstellungen der Seite Extras (ja oder nein)\n"
                                      "eingabe-ersetzt-vorgabe = nein\n"
                                      "rueckfragen = ja\n"
                                      "maus-zeigt = nein\n"
                                      "strahlen-bis-bildrand = nein\n"
                                      "deutlicher-cursor = ja\n");
    // The next start reads them; Esc leaves the page for the main menu.
    EXPECT_EQ(run("<Enter><F10><Snap><Esc>", true), 3);
    const std::vector<std::string> again = snap("snap-001.txt");
    EXPECT_EQ(again[3], "  Rückfragen                     an");
    EXPECT_EQ(again[6], "  Deutlicher Cursor              an");
    EXPECT_EQ(snap("final.txt")[0], "B R E L U X   --   O P T I S C H E   B A N K");
}

TEST_F(Extras, DamagedAndUnknownLinesArePassedOverWithANotice)
{
    fs::create_directories(configFile().parent_path());
    // Line 1 a comment, 2 a setting, 3 no "=", 4 an unknown key, 5 a bad value, 6 blank.
    writeText(configFile(), "# eigene Zeile\nrueckfragen = ja\nunsinn\nfarbe = rot\nmaus-zeigt = vielleicht\n\n");
    EXPECT_EQ(run("<Enter><Snap><F10>", true), 3);
    const std::vector<std::string> menu = snap("snap-001.txt");
    EXPECT_EQ(menu[21], "brelux.conf: 3 Zeilen übergangen (ab Zeile 3)");
    const std::vector<std::string> page = snap("final.txt");
    EXPECT_EQ(page[3], "  Rückfragen                     an");
    EXPECT_EQ(page[4], "  Maus zeigt                     aus");
    // A single bad line is named.
    writeText(configFile(), "deutlicher-cursor = ja\nrueckfragen: ja\n");
    EXPECT_EQ(run("<Enter><Snap>", true), 3);
    EXPECT_EQ(snap("snap-001.txt")[21], "brelux.conf: Zeile 2 unbrauchbar, übergangen");
}

// "200" typed over the grey default 100: written over it, it reads "20000.0000" while typed
// (the default "  100.0000" with its first three cells replaced); with the setting only "200".
TEST_F(Extras, EntryReplacesTheDefault)
{
    const std::string typed = entry(9) + "100<Enter>" + entry(9) + "200<Snap><Enter>";
    EXPECT_EQ(run("<Enter>" + typed), 3);
    EXPECT_EQ(snap("snap-001.txt")[21], "Position der Lichtquelle= 20000.0000");
    EXPECT_EQ(scene().lightSourcePosition, 200.0);
    EXPECT_EQ(run("<Enter>" + switchExtra(1) + typed), 3);
    EXPECT_EQ(snap("snap-001.txt")[21], "Position der Lichtquelle= 200");
    EXPECT_EQ(scene().lightSourcePosition, 200.0);
    // Enter alone still keeps the default.
    EXPECT_EQ(run("<Enter>" + switchExtra(1) + entry(9) + "100<Enter>" + entry(9) + "<Enter>"), 3);
    EXPECT_EQ(scene().lightSourcePosition, 100.0);
}

struct Question {
    const char* what;
    std::string setup;    // after the title screen, in the main menu
    std::string command;  // up to the point where the question comes
    const char* question; // "" when none is asked even with the setting on
    bool (*acted)();
};

// The stored file of the cases: light source 5, an empty bench.
std::vector<uint8_t> storedBench() { return encodeBench(SceneSettings{5, 1, 1, 0, 640, 1}, VectorTable{}, 1, Bench{}); }

TEST_F(Extras, QuestionsBeforeWorkIsLost)
{
    const Question cases[] = {
        {"deleting an element", lensAt300, entry(4) + "1<Enter>", "Element Nr.1 wirklich löschen? j/n",
         [] { return elementCount() == 0; }},
        {"deleting a file", "", entry(16) + "bank<Enter>", "Datei BANK.ODT wirklich löschen? j/n",
         [] { return !fs::exists("BANK.ODT"); }},
        {"writing over a file", lensAt300, entry(15) + "bank<Enter>", "Datei BANK.ODT überschreiben? j/n",
         [] { return readBytes("BANK.ODT") != storedBench(); }},
        {"reading over unsaved changes", lensAt300, entry(14) + "bank<Enter>",
         "Ungesicherte Änderungen verwerfen? j/n", [] { return scene().lightSourcePosition == 5.0; }},
        // Nothing changed since the start: nothing to lose, no question.
        {"reading without changes", "", entry(14) + "bank<Enter>", "",
         [] { return scene().lightSourcePosition == 5.0; }},
    };
    for (const Question& c : cases) {
        SCOPED_TRACE(c.what);
        // Off: the command acts at once.
        writeBytes("BANK.ODT", storedBench());
        EXPECT_EQ(run("<Enter>" + c.setup + c.command), 3);
        EXPECT_TRUE(c.acted());
        // On: the question, and n leaves everything as it was ...
        writeBytes("BANK.ODT", storedBench());
        EXPECT_EQ(run("<Enter>" + switchExtra(2) + c.setup + c.command + "<Snap>n"), 3);
        const std::vector<std::string> asked = snap("snap-001.txt");
        const std::string rows = asked[21] + "\n" + asked[22] + "\n" + asked[23];
        if (*c.question) {
            EXPECT_NE(rows.find(c.question), std::string::npos) << rows;
            EXPECT_FALSE(c.acted());
        } else {
            EXPECT_EQ(rows.find("j/n"), std::string::npos) << rows;
            EXPECT_TRUE(c.acted());
        }
        // ... and j acts.
        writeBytes("BANK.ODT", storedBench());
        EXPECT_EQ(run("<Enter>" + switchExtra(2) + c.setup + c.command + (*c.question ? "j" : "")), 3);
        EXPECT_TRUE(c.acted());
    }
}

// The ray (height 10, parallel) through the lens at 300 crosses the axis at 400 and would be at
// height -20 at 600; without the setting it ends at the lens. The end vectors are the same.
TEST_F(Extras, RaysGoOnToTheEdgeOfThePicture)
{
    const std::string keys = lensAt300 + entry(5) + "<Enter>10<Enter><Esc>" + entry(6);
    // Columns 540 ... 630, rows 180 ... 215 (heights about -5 ... -40): only the ray's way on.
    auto rayPixels = [] {
        int n = 0;
        for (int y = 180; y <= 215; ++y)
            for (int x = 540; x <= 630; ++x)
                n += pixelAt(x, y) == 7;
        return n;
    };
    EXPECT_EQ(run("<Enter>" + keys + "<Esc><Snap>"), 3);
    EXPECT_EQ(rayPixels(), 0);
    const std::vector<std::string> table = snap("snap-001.txt");
    EXPECT_EQ(run("<Enter>" + switchExtra(4) + keys + "<Esc><Snap>"), 3);
    // About one pixel per column over the 91 columns (the ray falls 1 in 10).
    const std::vector<std::string> tableOn = snap("snap-001.txt");
    EXPECT_EQ(tableOn, table);
    EXPECT_EQ(run("<Enter>" + switchExtra(4) + keys), 3);
    EXPECT_GE(rayPixels(), 85);
    EXPECT_LE(rayPixels(), 100);
}

// The small cross is 5 + 5 pixels less the middle one, which both lines turn over; the clear
// cursor is a whole row and a whole column. A live move updates the read-out only with it.
TEST_F(Extras, ClearCursorAndReadOutDuringALiveMove)
{
    auto cursorPixels = [] {
        int n = 0;
        for (int y = 0; y < framebufferHeight; ++y)
            for (int x = 0; x < framebufferWidth; ++x)
                n += pixelAt(x, y) == 14;
        return n;
    };
    // The cursor in the middle of the picture, away from the axis and the texts.
    const std::string toMiddle = repeatKeys("<C-PgDn>", 10);
    EXPECT_EQ(run("<Enter>" + entry(6) + toMiddle), 3);
    EXPECT_EQ(cursorPixels(), 8);
    EXPECT_EQ(run("<Enter>" + switchExtra(5) + entry(6) + toMiddle), 3);
    EXPECT_GT(cursorPixels(), 600 + 300);
    // "0" picks the lens at 300 for a live move: the cursor jumps to column 300; three single
    // steps right move it to 303 (bench x 303 at one unit per column), height 175 at the top.
    const std::string liveMove = lensAt300 + entry(6) + "0666";
    EXPECT_EQ(run("<Enter>" + liveMove), 3);
    EXPECT_EQ(drawingScreenReadout(), "0.00 , 175.00");
    EXPECT_EQ(run("<Enter>" + switchExtra(5) + liveMove), 3);
    EXPECT_EQ(drawingScreenReadout(), "303.00 , 175.00");
}

} // namespace
