// The element commands through the real program: title screen, main menu, add menu, dialogs.
#include "elements_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace elementtests;

namespace {

// Runs the program on `keys` with snapshots in a fresh directory; returns the final screen
// (written before the exit handler clears it).
struct SnapshotRun {
    int exitCode;
    std::string finalScreen;
};

SnapshotRun runWithSnapshots(const std::string& name, std::string_view keys)
{
    const ScratchDirectory scratch("elements-" + name);
    HeadlessOptions options;
    options.screenDir = scratch.path.string();
    SessionResult result = runSession(keys, options);
    return {result.exitCode, readFile(scratch.path / "final.txt")};
}

// Columns 45-80 of a snapshot row (the side area), trailing blanks removed.
std::string sideArea(const std::string& snapshot, int row)
{
    std::string line = cp437(snapshotRow(snapshot, row));  // one byte per column
    return line.size() > 44 ? utf8(line.substr(44)) : std::string();
}

// Title screen, main menu entry 2, add menu entry 1, all defaults, back to the main menu.
constexpr const char* addThinLensWithDefaults = "<Enter><Down><Enter><Enter><Enter><Enter><Enter><Esc>";

TEST(ElementSession, ThinLensWithDefaultsAppearsInTheList)
{
    SnapshotRun run = runWithSnapshots("session-add", addThinLensWithDefaults);
    EXPECT_EQ(run.exitCode, 3);  // waiting in the main menu
    EXPECT_EQ(sideArea(run.finalScreen, 2), "Nr.  Pos.  Element");
    EXPECT_EQ(sideArea(run.finalScreen, 3), " 1:    50  Dünne Linse");
    ASSERT_NE(bench().head, nullptr);
    EXPECT_EQ(bench().head->matrixForward.c, -0.01);
    EXPECT_EQ(bench().head->halfAperture, 25.0);
}

TEST(ElementSession, MoveAndDeleteFromTheMainMenu)
{
    // After adding, the marker stands on entry 2; one down is "Element verschieben".
    SnapshotRun moved = runWithSnapshots("session-move",
                                 std::string(addThinLensWithDefaults) + "<Down><Enter>1<Enter>77<Enter>");
    EXPECT_EQ(moved.exitCode, 3);
    EXPECT_EQ(sideArea(moved.finalScreen, 3), " 1:    77  Dünne Linse");

    SnapshotRun deleted = runWithSnapshots("session-delete",
                                   std::string(addThinLensWithDefaults) + "<Down><Down><Enter>1<Enter>");
    EXPECT_EQ(deleted.exitCode, 3);
    EXPECT_EQ(sideArea(deleted.finalScreen, 3), "Keine Elemente");
    EXPECT_EQ(bench().head, nullptr);
}

TEST(ElementSession, ElementLimit)
{
    resetProgramState();
    setElementRecordLimit(liveElementRecords() + 1);
    // One thin lens fits; the second choice of the thin lens finds no room.
    const ScratchDirectory scratch("elements-session-limit");
    const std::filesystem::path& dir = scratch.path;
    HeadlessOptions options;
    options.screenDir = dir.string();
    SessionResult result = runSession("<Enter><Down><Enter><Enter><Enter><Enter><Enter><Enter><Snap>x", options);
    setElementRecordLimit(0);
    EXPECT_EQ(result.exitCode, 3);
    std::string snap = readFile(dir / "snap-001.txt");
    EXPECT_EQ(snapshotRow(snap, 22).substr(0, 33), "Kein Platz für weitere Elemente!");
    EXPECT_EQ(elementCount(), 1u);
    std::string finalScreen = readFile(dir / "final.txt");
    EXPECT_EQ(sideArea(finalScreen, 3), " 1:    50  Dünne Linse");
    resetProgramState();
}

} // namespace
