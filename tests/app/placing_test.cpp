/*
 * Drives the commands that delete, move and place bench elements with scripted keys and checks
 * both the bench and the screen. Each test hands runCommandOn a setup that builds the bench, a key
 * script and the command, then inspects the state left behind. Bench and text screen are shared
 * global state, so the checks after the run read them directly. Prompts and notices that are gone
 * by the end are read from snapshot files in a scratch directory, which the script's <Snap> and
 * the pauseSnaps option write.
 */
#include "app/placing.h"

#include "bench/history.h"
#include "elements_support.h"
#include "platform/textscreen.h"
#include "ui/screen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace elementtests;

namespace {

// The main menu starts these commands in the message area.
void inMessageArea(const std::function<void()>& command)
{
    // The window must be set first: the row 22 and 23 checks rely on the command writing its
    // prompts and notices there.
    messageWindow();
    command();
}

// One deletion attempt; benchSize minus elementsAfter is also the number of records the undo
// history must hold afterwards.
struct Numbered {
    const char* what;
    int benchSize;
    const char* keys;
    const char* message;      // row 22 during the notice pause
    std::size_t elementsAfter;
};

TEST(DeleteElement, MessagesAndResults)
{
    // Numbers below 1 are rejected as wrong input, while numbers above the element count are
    // reported as not present. On a bench of two, 0 and -3 give the first message and 3 the
    // second.
    const Numbered cases[] = {
        {"empty input is number 0", 2, "<Enter>", "Element Nr.0: falsche Eingabe", 2},
        {"negative number", 2, "-3<Enter>", "Element Nr.-3: falsche Eingabe", 2},
        {"empty bench", 0, "1<Enter>", "Element Nr.1 nicht vorhanden!", 0},
        {"beyond the last", 2, "3<Enter>", "Element Nr.3 nicht vorhanden!", 2},
        {"the last of two", 2, "2<Enter>", "Element Nr.2 gelöscht!", 1},
        {"the first of two", 2, "1<Enter>", "Element Nr.1 gelöscht!", 1},
    };
    for (const Numbered& c : cases) {
        SCOPED_TRACE(c.what);
        const ScratchDirectory scratch("elements-delete");
        const std::filesystem::path& dir = scratch.path;
        HeadlessOptions options;
        options.screenDir = dir.string();
        // The notice has left row 22 by the end of the command, so it can be checked just in the
        // snapshot taken during its pause.
        options.pauseSnaps = true;
        Element* first = nullptr;
        Element* second = nullptr;
        std::size_t records = 0;
        int code = runCommandOn(
            [&] {
                if (c.benchSize > 0) first = placeElement(100.0);
                if (c.benchSize > 1) second = placeElement(200.0);
                // Counted after the elements are placed, so it is the baseline that a deletion
                // must leave unchanged.
                records = liveElementRecords();
            },
            c.keys, [] { inMessageArea(deleteElement); }, options);
        EXPECT_EQ(code, 0);
        std::string pause = readFile(dir / "pause-001.txt");
        EXPECT_EQ(snapshotRow(pause, 22), c.message);
        EXPECT_EQ(elementCount(), c.elementsAfter);
        // A deleted element's record is kept by the undo history, nothing else holds it.
        EXPECT_EQ(liveElementRecords(), records);
        // A successful deletion gives 2 - 1 = 1 held record, a refused one 2 - 2 = 0.
        EXPECT_EQ(heldElementRecords(), c.benchSize - c.elementsAfter);
        if (c.elementsAfter == 1) {
            const Element* left = bench().head;
            // The survivor must have lost both links, whichever neighbour went; a stale pointer
            // would lead to the deleted record.
            EXPECT_EQ(left->prev, nullptr);
            EXPECT_EQ(left->next, nullptr);
            // Deleting number 1 renumbers the bench, so the survivor is the record that was
            // second.
            EXPECT_EQ(left, std::string(c.keys) == "1<Enter>" ? second : first);
        }
        // The list is shown again afterwards; the message area is cleared.
        EXPECT_EQ(screenRow(22), "");
        if (c.elementsAfter == 0) {
            EXPECT_EQ(screenText(3, 45, 58), "Keine Elemente");
        }
    }
}

TEST(DeleteElement, OnlyElementLeavesEmptyBench)
{
    std::size_t records = 0;
    int code = runCommandOn([&] { placeElement(50.0); records = liveElementRecords(); }, "1<Enter>",
                            [] { inMessageArea(deleteElement); });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(bench().head, nullptr);
    EXPECT_EQ(liveElementRecords(), records);  // kept by the undo history
    EXPECT_EQ(heldElementRecords(), 1u);
    // The empty-bench text takes two rows of the list area, 3 and 4.
    EXPECT_EQ(screenText(3, 45, 58), "Keine Elemente");
    EXPECT_EQ(screenText(4, 45, 53), "vorhanden");
}

TEST(MoveElement, RefusedMoveShowsOverlapAndKeepsPlace)
{
    const ScratchDirectory scratch("elements-move");
    const std::filesystem::path& dir = scratch.path;
    HeadlessOptions options;
    options.screenDir = dir.string();
    options.pauseSnaps = true;
    Element* second = nullptr;
    // Starts as the opposite of the expected result, so the check fails if the command never
    // assigns it.
    bool moved = true;
    // The keys choose element 2, take a snapshot while the new position is being asked, then enter
    // 300, where the third element already stands.
    int code = runCommandOn(
        [&] {
            placeElement(100.0);
            second = placeElement(200.0);
            placeElement(300.0);
        },
        "2<Enter><Snap>300<Enter>", [&] { inMessageArea([&] { moved = moveElementByNumber(); }); },
        options);
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(moved);
    std::string asked = readFile(dir / "snap-001.txt");
    EXPECT_EQ(snapshotRow(asked, 22), "Alte Position: 200.00");
    // The old position is offered as the default, written with four decimals; the comparison
    // covers the 25 characters of prompt and default.
    EXPECT_EQ(snapshotRow(asked, 23).substr(0, 25), "Neue Position:   200.0000");
    std::string pause = readFile(dir / "pause-001.txt");
    EXPECT_EQ(snapshotRow(pause, 22), "Überschneidung:");
    EXPECT_EQ(snapshotRow(pause, 23), "Dünne Linse wurde nicht verschoben");
    // The same record must be number 2 again, not a copy at the same place.
    EXPECT_EQ(elementNumber(2), second);
    EXPECT_EQ(second->position, 200.0);
    EXPECT_EQ(benchPositions(), (std::vector<double>{100, 200, 300}));
    EXPECT_EQ(screenText(4, 45, 66), " 2:   200  Dünne Linse");
}

TEST(MoveElement, AcceptedMoveRenumbers)
{
    bool moved = false;
    int code = runCommandOn(
        [] {
            placeElement(100.0);
            placeElement(200.0);
            placeElement(300.0);
        },
        "1<Enter>250<Enter>", [&] { inMessageArea([&] { moved = moveElementByNumber(); }); });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(moved);
    // The element from 100 now stands between the other two, so it becomes number 2 and the former
    // number 2 becomes number 1.
    EXPECT_EQ(benchPositions(), (std::vector<double>{200, 250, 300}));
    EXPECT_EQ(screenText(2, 45, 62), "Nr.  Pos.  Element");
    EXPECT_EQ(screenText(3, 45, 66), " 1:   200  Dünne Linse");
    EXPECT_EQ(screenText(4, 45, 66), " 2:   250  Dünne Linse");
    EXPECT_EQ(screenText(5, 45, 66), " 3:   300  Dünne Linse");
}

TEST(MoveElement, NoSuchElement)
{
    const ScratchDirectory scratch("elements-move-none");
    const std::filesystem::path& dir = scratch.path;
    HeadlessOptions options;
    options.screenDir = dir.string();
    options.pauseSnaps = true;
    bool moved = true;
    int code = runCommandOn([] { placeElement(100.0); }, "5<Enter>",
                            [&] { inMessageArea([&] { moved = moveElementByNumber(); }); }, options);
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(moved);
    EXPECT_EQ(snapshotRow(readFile(dir / "pause-001.txt"), 22), "Element Nr.5 nicht vorhanden!");
    EXPECT_EQ(benchPositions(), (std::vector<double>{100}));
}

TEST(MoveElement, EndedWhileAskingPutsElementBack)
{
    // The script runs out at "Neue Position: ": the element must not be lost.
    int code = runCommandOn([] { placeElement(100.0); placeElement(200.0); }, "2<Enter>",
                            [] { inMessageArea([] { moveElementByNumber(); }); });
    // Code 3 means the keys ran out before the command finished.
    EXPECT_EQ(code, 3);
    EXPECT_EQ(benchPositions(), (std::vector<double>{100, 200}));
    EXPECT_EQ(elementCount(), 2u);
}

TEST(MoveElement, DrawingScreenMoveIsSilent)
{
    Element* a = nullptr;
    Element* b = nullptr;
    std::string before, after;
    bool refused = true, accepted = false;
    int code = runCommandOn(
        [&] {
            a = placeElement(100.0);
            b = placeElement(200.0);
        },
        "", [&] {
            before = textScreenUtf8();
            // The order matters: position 100 is still occupied by the first element here, so this
            // move is refused. The next call then carries that element past 200 to 300, which
            // swaps the two numbers.
            refused = moveElement(b, 100.0);
            accepted = moveElement(a, 300.0);
            after = textScreenUtf8();
        });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(refused);
    EXPECT_TRUE(accepted);
    // Equal screen texts show that neither the refused nor the accepted move wrote a notice or
    // redrew the list.
    EXPECT_EQ(before, after);
    EXPECT_EQ(elementNumber(1), b);
    EXPECT_EQ(elementNumber(2), a);
    // A null element is answered with false rather than dereferenced.
    EXPECT_FALSE(moveElement(nullptr, 5.0));
}

TEST(EnterPosition, OverlapThenNoLeavesRecordUnlinked)
{
    const ScratchDirectory scratch("elements-enter");
    const std::filesystem::path& dir = scratch.path;
    HeadlessOptions options;
    options.screenDir = dir.string();
    options.pauseSnaps = true;
    Element* e = nullptr;
    bool inserted = true;
    // Enter accepts the default position 100, which collides with the placed element; n then
    // declines another try.
    int code = runCommandOn(
        [&] {
            placeElement(100.0);
            // This record is not linked into the bench yet; enterPosition has to do that.
            e = makeElement(100.0);
        },
        "<Enter><Snap>n", [&] {
            fullScreenWindow();
            gotoXY(1, 5);
            // The text is inserted into the prompt after "Position", which row 5 shows; the next
            // test passes an empty one and gets the bare word.
            inserted = enterPosition(e, "der linken Kante ");
        },
        options);
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(inserted);
    // While the question waits it stands in line 2 of the entry window, below the position.
    EXPECT_EQ(snapshotRow(readFile(dir / "snap-001.txt"), 7), "Neue Position eingeben? j/n");
    EXPECT_EQ(benchPositions(), (std::vector<double>{100}));
    EXPECT_NE(bench().head, e);
    std::string pause = readFile(dir / "pause-001.txt");
    EXPECT_EQ(snapshotRow(pause, 5), "Position der linken Kante");
    EXPECT_EQ(snapshotRow(pause, 22), "Überschneidung:");
    EXPECT_EQ(snapshotRow(pause, 23), "Dünne Linse wurde nicht eingebaut");
    // The question replaced line 2 of the entry window and was deleted after the answer.
    EXPECT_EQ(screenText(6, 1, 34), "auf der optischen Bank=   100.0000");
    EXPECT_EQ(screenRow(7), "");
    // After a refusal the record belongs to neither bench nor history, so the caller must release
    // it. An inserted record is left to the bench, as in the next test.
    releaseElementRecord(e);
}

TEST(EnterPosition, OverlapThenNewPosition)
{
    Element* e = nullptr;
    bool inserted = false;
    // Enter takes the colliding default 100, j asks for another position and 101 is accepted.
    int code = runCommandOn(
        [&] {
            placeElement(100.0);
            e = makeElement(100.0);
        },
        "<Enter>j101<Enter>", [&] {
            fullScreenWindow();
            gotoXY(1, 5);
            inserted = enterPosition(e, "");
        });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(inserted);
    EXPECT_EQ(benchPositions(), (std::vector<double>{100, 101}));
    // The new prompt replaced the first one on the entry window's line 1.
    EXPECT_EQ(screenRow(5), "Position");
    // A typed entry stays as typed, unlike the default with its four decimals.
    EXPECT_EQ(screenText(6, 1, 27), "auf der optischen Bank= 101");
    // The entry window must not remain set, or later output would be confined to its columns.
    EXPECT_EQ(windowLeft(), 1);
    EXPECT_EQ(windowRight(), 80);
}

} // namespace
