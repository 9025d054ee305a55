// The recovery file through the real program: written while changes are unsaved, current on
// every way out but the confirmed end (SIGTERM and SIGHUP as the terminal backend handles them,
// the window's close button, a key script that runs out), removed by the confirmed end and when
// the bench is written; the question at the next start with j and with n; the close question.
#include "app/program.h"
#include "app/reset.h"
#include "bench/model.h"
#include "bench/placement.h"
#include "files/benchfile.h"
#include "homesession.h"
#include "platform/cp437.h"
#include "support/files.h"
#include "support/session.h"
#include "support/testhome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string entry(int k) { return menuEntry(k); }
// Title screen, a thin lens (f 100, diameter 50) at 123.
const std::string lens = "<Enter>" + entry(2) + "<Enter><Enter><Enter>123<Enter><Esc>";

class Recovery : public HomeSession {
protected:
    Recovery() : HomeSession("XDG_STATE_HOME", "state") {}
    void TearDown() override
    {
        setCommandObserver(nullptr);
        HomeSession::TearDown();
    }
    fs::path copy() const { return dir / "state" / "brelux" / "recovery.ODT"; }
    // The files kept aside, recovery-YYYYMMDD-HHMMSS.ODT.
    std::vector<std::string> keptAside() const
    {
        std::vector<std::string> names;
        for (const fs::directory_entry& e : fs::directory_iterator(dir / "state" / "brelux"))
            if (e.path().filename() != "recovery.ODT")
                names.push_back(e.path().filename().string());
        return names;
    }
};

struct WayOut {
    const char* what;
    const char* keys;
    int exitCode;
};

// Each way out leaves the bench as it stood in the copy, byte for byte as a bench file.
TEST_F(Recovery, EveryWayOutButTheConfirmedEndLeavesTheCopyCurrent)
{
    const WayOut ways[] = {
        {"SIGTERM", "<Term>", 143},
        {"SIGHUP (terminal hung up)", "<Hup>", 129},
        {"the key script runs out", "", 3},
        // On the drawing screen the close question cannot be shown: it ends at once.
        {"window closed on the drawing screen", "<Esc>n<Down><Down><Down><Down><Down><Down><Enter><Close>", 0},
        {"window closed, the question answered j", "<Close>j", 0},
    };
    for (const WayOut& way : ways) {
        SCOPED_TRACE(way.what);
        // A second change after the first, so that the copy must follow the later state.
        EXPECT_EQ(run(lens + entry(9) + "7<Enter>" + way.keys), way.exitCode);
        if (std::string(way.keys) == "<Close>j") {
            // Answered j, as the end question: the copy goes as on a confirmed end.
            EXPECT_FALSE(fs::exists(copy()));
            continue;
        }
        ASSERT_TRUE(fs::exists(copy()));
        EXPECT_EQ(readBytes(copy()), encodeCurrentBench());
        EXPECT_EQ(scene().lightSourcePosition, 7.0);
        EXPECT_EQ(elementCount(), 1u);
    }
}

TEST_F(Recovery, TheConfirmedEndAndWritingTheBenchRemoveIt)
{
    // Written at the first change already, before any way out: the add command is the second
    // entry of the run (the first is the Esc of the entry's walk, answered n).
    static fs::path watched;
    static std::vector<bool> present;
    watched = copy();
    present.clear();
    setCommandObserver([](int, bool, Key) { present.push_back(fs::exists(watched)); });
    EXPECT_EQ(run(lens), 3);
    setCommandObserver(nullptr);
    EXPECT_EQ(present, (std::vector<bool>{false, true}));
    EXPECT_EQ(run(lens + entry(19) + "j"), 0);
    EXPECT_FALSE(fs::exists(copy()));
    // Written to a bench file, nothing is unsaved: no copy after that command.
    EXPECT_EQ(run(lens + entry(15) + "bank<Enter>"), 3);
    EXPECT_TRUE(fs::exists("BANK.ODT"));
    EXPECT_FALSE(fs::exists(copy()));
    // Nothing changed at all: no copy either.
    EXPECT_EQ(run("<Enter>" + entry(9) + "<Enter><Term>"), 143);
    EXPECT_FALSE(fs::exists(copy()));
}

TEST_F(Recovery, TheNextStartOffersIt)
{
    EXPECT_EQ(run(lens + "<Term>"), 143);
    const std::vector<uint8_t> stored = readBytes(copy());
    // j: the bench is back (and the copy stays, the bench still being in no bench file).
    EXPECT_EQ(run("<Enter><Snap>j<Snap>", true), 3);
    const std::vector<std::string> asked = snap("snap-001.txt");
    EXPECT_EQ(asked[21], "Ungesicherte Änderungen gefunden. Wiederherstellen? j/n");
    EXPECT_EQ(asked[0], "B R E L U X   --   O P T I S C H E   B A N K");
    EXPECT_EQ(utf8(cp437(snap("snap-002.txt")[2]).substr(44)), " 1:   123  Dünne Linse");
    EXPECT_EQ(encodeCurrentBench(), stored);
    EXPECT_TRUE(fs::exists(copy()));
    // The restore is one step that F5 takes back.
    EXPECT_EQ(run("<Enter>j<F5><Snap>", true), 3);
    EXPECT_EQ(elementCount(), 0u);
    EXPECT_EQ(snap("snap-001.txt")[21], "Rückgängig: Datei recovery.ODT gelesen");
    // That is a change too, not in any bench file: the copy holds the empty bench now.
    EXPECT_EQ(readBytes(copy()), encodeCurrentBench());
    EXPECT_EQ(run(lens + "<Term>"), 143);
    const std::vector<uint8_t> declined = readBytes(copy());
    // n: an empty bench, and the copy kept aside under a dated name, with the same bytes.
    EXPECT_EQ(run("<Enter>n<Snap>", true), 3);
    EXPECT_EQ(elementCount(), 0u);
    EXPECT_FALSE(fs::exists(copy()));
    const std::vector<std::string> aside = keptAside();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(aside[0].size(), std::string("recovery-YYYYMMDD-HHMMSS.ODT").size());
    EXPECT_EQ(aside[0].substr(0, 9), "recovery-");
    EXPECT_EQ(readBytes(dir / "state" / "brelux" / aside[0]), declined);
    // And no question at the next start.
    EXPECT_EQ(run("<Enter><Snap>", true), 3);
    EXPECT_EQ(snap("snap-001.txt")[21], "");
}

TEST_F(Recovery, ClosingTheWindowAsksWhenChangesAreUnsaved)
{
    // Nothing unsaved: the window closes at once.
    EXPECT_EQ(run("<Enter><Close>"), 0);
    // Unsaved: the question over the menu; n goes on where it was, the screen as before.
    EXPECT_EQ(run(lens + "<Snap><Close><Snap>n<Snap>" + entry(9) + "5<Enter>"), 3);
    const std::vector<std::string> asked = snap("snap-002.txt");
    EXPECT_EQ(asked[21], "Ungesicherte Änderungen!");
    EXPECT_EQ(asked[22], "Programm beenden? j/n");
    EXPECT_EQ(snap("snap-003.txt"), snap("snap-001.txt"));
    EXPECT_EQ(scene().lightSourcePosition, 5.0);
    // Asked inside a dialog, the dialog goes on after n.
    EXPECT_EQ(run(lens + entry(9) + "4<Close>n2<Enter>"), 3);
    EXPECT_EQ(scene().lightSourcePosition, 42.0);
}

struct FileCase {
    const char* what;
    std::string keys;
    bool asks;  // the close asks and the copy keeps the bench, or it ends at once without one
};

// The bench saved in a file that the program then deletes is in no file: the close asks as for
// any unsaved change, and the copy keeps the bench from that command on, also when an undo
// brings back the state that the deleted file held. Deleting any other file changes nothing.
TEST_F(Recovery, DeletingTheFileTheBenchIsSavedAsLeavesItUnsaved)
{
    const auto read = [](const char* name) { return entry(14) + name + "<Enter>"; };
    const auto write = [](const char* name) { return entry(15) + name + "<Enter>"; };
    const auto remove = [](const char* name) { return entry(16) + name + "<Enter>"; };
    const FileCase cases[] = {
        {"written, then deleted", lens + write("bank") + remove("bank"), true},
        {"read whole, then deleted", lens + write("bank") + entry(1) + "j" + read("bank") + remove("bank"), true},
        {"changed, deleted, and the change undone", lens + write("bank") + entry(9) + "7<Enter>" + remove("bank") + "<F5>",
         true},
        {"deleted, changed, and the change undone", lens + write("bank") + remove("bank") + entry(9) + "7<Enter><F5>",
         true},
        {"deleted, then written again", lens + write("bank") + remove("bank") + write("bank"), false},
        {"saved as another file since", lens + write("andere") + write("bank") + remove("andere"), false},
    };
    static fs::path watched;
    static bool presentAfterLastCommand;
    watched = copy();
    setCommandObserver([](int, bool, Key) { presentAfterLastCommand = fs::exists(watched); });
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove("BANK.ODT");
        fs::remove("ANDERE.ODT");
        presentAfterLastCommand = false;
        const int exitCode = run(c.keys + "<Close><Snap>");
        EXPECT_EQ(elementCount(), 1u);
        EXPECT_EQ(presentAfterLastCommand, c.asks);
        if (!c.asks) {
            EXPECT_EQ(exitCode, 0);
            EXPECT_FALSE(fs::exists(copy()));
            continue;
        }
        EXPECT_EQ(exitCode, 3);  // the script ran out at the question
        const std::vector<std::string> asked = snap("snap-001.txt");
        EXPECT_EQ(asked[21], "Ungesicherte Änderungen!");
        EXPECT_EQ(asked[22], "Programm beenden? j/n");
        EXPECT_TRUE(fs::exists(copy()));
        EXPECT_EQ(readBytes(copy()), encodeCurrentBench());
    }
}

// The copy read back by its path is the file the bench is saved as: nothing unsaved removes it
// (the close ends at once and the file stays with the bench), and once the copy written after a
// change replaces it, an undo back to what was read leaves the bench unsaved.
TEST_F(Recovery, TheCopyReadByNameIsNotRemovedAsACopy)
{
    const std::string readCopy = entry(14) + "state/brelux/recovery<Enter>";
    EXPECT_EQ(run(lens + "<Term>"), 143);
    EXPECT_EQ(run("<Enter>j" + readCopy + "<Close>", true), 0);
    ASSERT_TRUE(fs::exists(copy()));
    EXPECT_EQ(elementCount(), 1u);
    EXPECT_EQ(readBytes(copy()), encodeCurrentBench());

    EXPECT_EQ(run("<Enter>j" + readCopy + entry(9) + "7<Enter><F5><Close><Snap>", true), 3);
    EXPECT_EQ(snap("snap-001.txt")[21], "Ungesicherte Änderungen!");
    EXPECT_EQ(scene().lightSourcePosition, 0.0);
    ASSERT_TRUE(fs::exists(copy()));
    EXPECT_EQ(readBytes(copy()), encodeCurrentBench());
}

} // namespace
