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

} // namespace
