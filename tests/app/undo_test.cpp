// Undo and redo through the real program: every kind of change to the bench and the scene,
// undone with F5 and redone with F6 in the main menu, the drawing screen's F5, the notice that
// names the step, the bound on the history's memory on a large bench and the record limit.
#include "app/program.h"
#include "app/reset.h"
#include "bench/history.h"
#include "bench/model.h"
#include "bench/placement.h"
#include "files/benchfile.h"
#include "files/workdir.h"
#include "platform/cp437.h"
#include "support/files.h"
#include "support/session.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Main-menu entry k from anywhere in the menu: Esc puts the marker on the last entry (and asks
// whether to end, answered n), k steps down from there is entry k.
std::string entry(int k) { return "<Esc>n" + repeatKeys("<Down>", k) + "<Enter>"; }

// Title screen, then two thin lenses (f 100, diameter 50) at 100 and 200 through the add menu.
const std::string twoLenses = "<Enter><Down><Enter>"
                              "<Enter><Enter><Enter>100<Enter>"
                              "<Enter><Enter><Enter>200<Enter><Esc>";

// The stored form of the bench and the scene after every main-menu command of a run.
std::vector<std::vector<uint8_t>> storedAfterCommand;

void storeAfterCommand(int, bool, Key) { storedAfterCommand.push_back(encodeCurrentBench()); }

std::vector<std::string> snapRows(const fs::path& file)
{
    std::vector<std::string> rows = textLines(readFile(file));
    rows.resize(25);
    return rows;
}

// Rows 1-21 without the marker's column: the menu with its values and the side list.
std::vector<std::string> menuAndList(const std::vector<std::string>& rows)
{
    std::vector<std::string> out;
    for (int row = 0; row < 21; ++row) {
        std::string line = cp437(rows[static_cast<std::size_t>(row)]);
        if (!line.empty())
            line[0] = ' ';
        out.push_back(utf8(line));
    }
    return out;
}

class Undo : public WorkDirectory {
protected:
    void SetUp() override
    {
        resetProgramState();
        storedAfterCommand.clear();
        setCommandObserver(storeAfterCommand);
        fs::create_directory(dir / "snaps");
    }
    void TearDown() override
    {
        setCommandObserver(nullptr);
        resetProgramState();
    }
    int run(const std::string& keys)
    {
        HeadlessOptions options;
        options.screenDir = (dir / "snaps").string();
        return runSession(keys, options).exitCode;
    }
    std::vector<std::string> snap(const std::string& name) { return snapRows(dir / "snaps" / name); }
};

struct UndoCase {
    const char* what;
    std::string change;  // from the main menu, back in it afterwards: one command
    const char* named;   // what the notice names
};

// Each change is undone to the very bytes the bench file would have held before it, the menu
// shows what it showed before, and the redo gives the bytes after the change again.
TEST_F(Undo, EveryKindOfChangeIsUndoneAndRedone)
{
    // The file read replaces scene, vectors and bench: light source 5, right to left, y scale 2,
    // margins -50 ... 590, two vectors, an empty bench.
    VectorTable vectors{};
    vectors[1] = RayVector{3, 1};
    writeBytes("BANK.ODT", encodeBench(SceneSettings{5, -1, 2, -50, 590, 1}, vectors, 2, Bench{}));
    const UndoCase cases[] = {
        {"add", entry(2) + "<Enter><Enter><Enter>300<Enter><Esc>", "Element 3 hinzugefügt"},
        {"move by number", entry(3) + "1<Enter>77<Enter>", "Element 1 verschoben"},
        // The first of two, so that the undo must put it back in front of the other.
        {"delete", entry(4) + "1<Enter>", "Element 1 gelöscht"},
        {"clear", entry(1) + "j", "optische Bank gelöscht"},
        {"read a file", entry(14) + "bank<Enter>", "Datei BANK.ODT gelesen"},
        {"light source", entry(9) + "123<Enter>", "Position der Lichtquelle"},
        {"light direction", entry(10), "Laufrichtung des Lichtes"},
        {"y scale", entry(11) + "2<Enter>", "y-Maßstab"},
        {"left margin", entry(12) + "-100<Enter>", "Linker Bildschirmrand"},
        // -0 equals the margin's 0 but is stored with its sign: the file would change, so the
        // history must see a change too.
        {"left margin typed as -0", entry(12) + "-0<Enter>", "Linker Bildschirmrand"},
        // Right of the left margin's 0 is the span taken in order: the margins swap.
        {"right margin left of the left one", entry(13) + "-300<Enter>", "Rechter Bildschirmrand"},
        {"initial vectors: a height and the count", entry(5) + "<Enter>5<Enter><Up><Right><Enter>3<Enter><Esc>",
         "Anfangsvektoren"},
        {"initial vectors: a height of 0 typed as -0", entry(5) + "<Enter>-0<Enter><Esc>", "Anfangsvektoren"},
        // The cursor starts on the left edge, nearest to the lens at 100; three steps right (15
        // columns at one bench unit each) and Enter put it at 15. Esc leaves, Enter the table.
        {"move in the drawing screen", entry(6) + "<Enter><Right><Right><Right><Enter><Esc><Enter>",
         "Element 1 verschoben"},
    };
    for (const UndoCase& c : cases) {
        SCOPED_TRACE(c.what);
        resetProgramState();
        storedAfterCommand.clear();
        fs::remove_all(dir / "snaps");
        fs::create_directory(dir / "snaps");
        EXPECT_EQ(run(twoLenses + "<Snap>" + c.change + "<Snap><F5><Snap><F6>"), 3);
        ASSERT_GE(storedAfterCommand.size(), 4u);
        const std::size_t n = storedAfterCommand.size();
        const std::vector<uint8_t>& before = storedAfterCommand[n - 4];
        const std::vector<uint8_t>& after = storedAfterCommand[n - 3];
        EXPECT_NE(after, before) << "the change changed nothing";
        EXPECT_EQ(storedAfterCommand[n - 2], before) << "undo";
        EXPECT_EQ(storedAfterCommand[n - 1], after) << "redo";
        const std::vector<std::string> undone = snap("snap-003.txt");
        EXPECT_EQ(undone[21], "Rückgängig: " + std::string(c.named));
        EXPECT_EQ(menuAndList(undone), menuAndList(snap("snap-001.txt")));
        const std::vector<std::string> redone = snap("final.txt");
        EXPECT_EQ(redone[21], "Wiederholen: " + std::string(c.named));
        EXPECT_EQ(menuAndList(redone), menuAndList(snap("snap-002.txt")));
    }
}

// The notice is light cyan, above the menu's key help, and an empty history says so.
TEST_F(Undo, NoticesWhenThereIsNothingToUndoOrRedo)
{
    EXPECT_EQ(run("<Enter><F5><Snap><F6>"), 3);
    const std::vector<std::string> first = snap("snap-001.txt");
    EXPECT_EQ(first[21], "Nichts rückgängig zu machen");
    EXPECT_EQ(first[22], "Cursortasten ↑,↓:  Bewege Cursor »,  Esc-Taste: Ende");
    EXPECT_EQ(screenAttribute(1, 22) & 0x0F, 11);
    EXPECT_EQ(snap("final.txt")[21], "Nichts zu wiederholen");
}

// Steps go back in order, many levels deep, and a new change forgets what was undone.
TEST_F(Undo, ManyLevelsBackAndANewChangeEndsTheRedo)
{
    // 120 light source positions 1 ... 120, then 110 undos: the position is 10 (the 10th).
    std::string keys = "<Enter>";
    for (int i = 1; i <= 120; ++i)
        keys += entry(9) + std::to_string(i) + "<Enter>";
    keys += repeatKeys("<F5>", 110);
    // A new change (the y scale) after them: nothing left to redo.
    keys += entry(11) + "3<Enter><F6>";
    EXPECT_EQ(run(keys), 3);
    EXPECT_EQ(scene().lightSourcePosition, 10.0);
    EXPECT_EQ(scene().yScale, 3.0);
    EXPECT_EQ(redoableSteps(), 0u);
    EXPECT_EQ(snap("final.txt")[21], "Nichts zu wiederholen");
}

// The drawing screen's F5 takes back the last move there and stays on the drawing screen;
// the main menu's F6 then moves the lens again.
TEST_F(Undo, DrawingScreenF5UndoesTheLastMove)
{
    const std::string keys = twoLenses + entry(6) + "<Enter><Right><Right><Right><Enter><F5>"
                             // Still drawing, the cursor at 15: 13 steps of 15 to 210 pick the lens at
                             // 200, one step left puts it at 205.
                             + repeatKeys("<C-Right>", 13) + "<Enter><Left><Enter>"
                             + "<Esc><Enter><Snap><F5><Snap><F6>";
    EXPECT_EQ(run(keys), 3);
    // Before the main menu's F5: the first lens back at 100, the second moved from 200 to 205.
    const std::vector<std::string> drawn = snap("snap-001.txt");
    EXPECT_EQ(utf8(cp437(drawn[2]).substr(44)), " 1:   100  Dünne Linse");
    EXPECT_EQ(utf8(cp437(drawn[3]).substr(44)), " 2:   205  Dünne Linse");
    const std::vector<std::string> undone = snap("snap-002.txt");
    EXPECT_EQ(undone[21], "Rückgängig: Element 2 verschoben");
    EXPECT_EQ(utf8(cp437(undone[3]).substr(44)), " 2:   200  Dünne Linse");
    // The redo is that of the second move: the first one was undone and then replaced.
    EXPECT_EQ(snap("final.txt")[21], "Wiederholen: Element 2 verschoben");
    EXPECT_EQ(elementNumber(2)->position, 205.0);
    EXPECT_EQ(elementNumber(1)->position, 100.0);
}

// Clearing the bench when the undo has emptied it already, then redoing: both lenses are back
// where they stood (the clear of an empty bench is no step of its own).
TEST_F(Undo, RedoAfterClearingAnEmptiedBench)
{
    EXPECT_EQ(run(twoLenses + "<F5><F5>" + entry(1) + "j<F6><F6>"), 3);
    ASSERT_EQ(elementCount(), 2u);
    EXPECT_EQ(elementNumber(1)->position, 100.0);
    EXPECT_EQ(elementNumber(2)->position, 200.0);
    EXPECT_EQ(snap("final.txt")[21], "Wiederholen: Element 2 hinzugefügt");
}

// Moves on a bench of a million elements keep no copy of it: each step is a few hundred
// bytes, and 150 moves undo and redo in order.
TEST(UndoMemory, StepsOnALargeBenchRecordTheChangeOnly)
{
    resetProgramState();
    constexpr int count = 1000000;
    for (int i = 0; i < count; ++i) {
        Element* e = newElementRecord();
        ASSERT_NE(e, nullptr);
        e->position = 10.0 * i;
        e->kind = ThinLens;
        ASSERT_TRUE(linkElement(e));
    }
    const std::size_t bytesBefore = historyBytes();
    // Element 500000 (at 4999990) between its neighbours at 4999980 and 5000000, moved 1 each time.
    const Element* moving = elementNumber(500000);
    for (int i = 1; i <= 150; ++i) {
        const double from = moving->position;
        ASSERT_TRUE(moveElementTo(moving, 4999990.0 + 0.01 * i));
        recordMoved(moving, from, "Element 500000 verschoben");
    }
    EXPECT_EQ(undoableSteps(), 150u);
    // A step of one move is a record of its kind and the text, far below one element record
    // per element of the bench (a copy would be more than 100 MB).
    EXPECT_LT(historyBytes() - bytesBefore, 150u * 1024u);
    EXPECT_EQ(heldElementRecords(), 0u);
    EXPECT_EQ(liveElementRecords(), static_cast<std::size_t>(count));
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(undoStep());
    EXPECT_EQ(moving->position, 4999990.0 + 0.01 * 50);
    EXPECT_EQ(numberOfElement(moving), 500000u);
    resetProgramState();
}

// A clear keeps the records of the bench it removed (no copies); beyond the history's bound
// of kept records the older clears are forgotten and their records released.
TEST(UndoMemory, ClearsKeepTheirRecordsWithinTheBound)
{
    resetProgramState();
    auto fill = [](int n, double at) {
        for (int i = 0; i < n; ++i) {
            Element* e = newElementRecord();
            e->position = at + 10.0 * i;
            e->kind = ThinLens;
            linkElement(e);
        }
    };
    const std::size_t half = maxHeldElementRecords / 2 + 1;
    fill(static_cast<int>(half), 0);
    recordBenchReplaced(takeAllElements(), "optische Bank gelöscht");
    EXPECT_EQ(heldElementRecords(), half);
    fill(static_cast<int>(half), 0);
    recordBenchReplaced(takeAllElements(), "optische Bank gelöscht");
    // Both clears together keep more than the bound: the older one is gone.
    EXPECT_EQ(undoableSteps(), 1u);
    EXPECT_EQ(heldElementRecords(), half);
    EXPECT_EQ(liveElementRecords(), half);
    ASSERT_TRUE(undoStep());
    EXPECT_EQ(elementCount(), half);
    EXPECT_FALSE(undoStep());
    resetProgramState();
}

// With a record limit the records the history keeps give way to new elements: a lens deleted
// and a new one added in its place, at a limit of two records, both as the user expects.
TEST_F(Undo, KeptRecordsGiveWayAtTheRecordLimit)
{
    setElementRecordLimit(2);
    // Two lenses, delete the first, add a third: the deleted one's record is given back.
    EXPECT_EQ(run(twoLenses + entry(4) + "1<Enter>" + entry(2) + "<Enter><Enter><Enter>300<Enter><Esc>"), 3);
    setElementRecordLimit(0);
    EXPECT_EQ(elementCount(), 2u);
    EXPECT_EQ(liveElementRecords(), 2u);
    EXPECT_EQ(heldElementRecords(), 0u);
    EXPECT_EQ(elementNumber(2)->position, 300.0);
    // Undo takes the new lens off; the deletion before it can no longer be undone.
    ASSERT_TRUE(undoStep());
    EXPECT_EQ(elementCount(), 1u);
    EXPECT_FALSE(undoStep());
}

} // namespace
