// The main menu's value rows as the user sees them after reading a file: every command that
// changes a value writes its row through one routine, which blanks the rest of the row's slot,
// so that no digit of an older, wider value is left behind.
#include "app/reset.h"
#include "bench/model.h"
#include "files/benchfile.h"
#include "files/workdir.h"
#include "platform/cp437.h"
#include "support/files.h"
#include "support/session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Screen text of one snapshot file, 25 rows, trailing blanks removed.
std::vector<std::string> snapRows(const fs::path& file)
{
    std::vector<std::string> rows = textLines(readFile(file));
    rows.resize(25);
    return rows;
}

// Columns 1-44 of a row (the menu's part of it, left of the side area), trailing blanks removed.
std::string menuPart(const std::string& utf8Row)
{
    std::string row = cp437(utf8Row);
    row.resize(44, ' ');
    while (!row.empty() && row.back() == ' ')
        row.pop_back();
    return utf8(row);
}

class MainMenuRows : public WorkDirectory {
protected:
    // Runs the program on `keys` with snapshots into snaps/; the script ends in the menu.
    void run(const std::string& keys)
    {
        fs::create_directory(dir / "snaps");
        HeadlessOptions options;
        options.screenDir = (dir / "snaps").string();
        EXPECT_EQ(runSession(keys, options).exitCode, 3);
    }
    std::vector<std::string> snap(const std::string& name) { return snapRows(dir / "snaps" / name); }
};

// Reading a file rewrites the four number rows of the menu: after wide values had been typed
// into each of them, the file's narrow values stand there alone, the rest of each row blank.
TEST_F(MainMenuRows, ReadingAFileLeavesNoDigitsOfWiderOldValues)
{
    resetProgramState();
    // The file: light source 0, direction left to right, y scale 1, margins 0 ... 640.
    writeBytes("BANK.ODT", encodeBench(SceneSettings{0, 1, 1, 0, 640, 1}, VectorTable{}, 1, Bench{}));
    // Entries 9 (light source), 11 (y scale), 12 (left), 13 (right margin), 14 (read), from
    // the marker's start on entry 1.
    const std::string keys = "<Enter>" + repeatKeys("<Down>", 8) + "<Enter>1234567.5<Enter>"
                           + repeatKeys("<Down>", 2) + "<Enter>1234567.5<Enter>"
                           + "<Down><Enter>-1234567.5<Enter>"
                           + "<Down><Enter>7654321.25<Enter><Snap>"
                           + "<Down><Enter>bank<Enter>";
    run(keys);

    // Before: the typed values with two decimals, ten and eleven characters wide.
    const std::vector<std::string> typed = snap("snap-001.txt");
    EXPECT_EQ(menuPart(typed[10]), "  Position der Lichtquelle: 1234567.50");
    EXPECT_EQ(menuPart(typed[12]), "  y-Maßstab: 1234567.50");
    EXPECT_EQ(menuPart(typed[13]), "  Linker Bildschirmrand:  -1234567.50");
    EXPECT_EQ(menuPart(typed[14]), "» Rechter Bildschirmrand: 7654321.25");

    // After: "  0.00", "  1.00", "  0.00", "640.00" (six characters, two decimals) and blanks.
    const std::vector<std::string> read = snap("final.txt");
    EXPECT_EQ(menuPart(read[10]), "  Position der Lichtquelle:   0.00");
    EXPECT_EQ(menuPart(read[11]), "  Laufrichtung des Lichtes links -> rechts");
    EXPECT_EQ(menuPart(read[12]), "  y-Maßstab:   1.00");
    EXPECT_EQ(menuPart(read[13]), "  Linker Bildschirmrand:    0.00");
    EXPECT_EQ(menuPart(read[14]), "  Rechter Bildschirmrand: 640.00");
}

} // namespace
