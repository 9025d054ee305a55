#include "app/recovery.h"

#include "app/filecommands.h"
#include "bench/history.h"
#include "files/benchfile.h"
#include "platform/backend.h"
#include "platform/cp437.h"
#include "platform/filesystem.h"
#include "platform/iostatus.h"
#include "platform/resets.h"
#include "platform/textscreen.h"
#include "ui/screen.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// At most one write in this time, and never more often than ten times the last write took
// (a large bench takes long to store).
constexpr auto writeInterval = std::chrono::seconds(3);

struct RecoveryState {
    bool written = false;        // the copy on disk is this run's
    uint64_t writtenState = 0;   // the history state it holds
    Clock::time_point lastWrite{};
    Clock::duration lastWriteTook{};
    bool offered = false;
    bool closeConfirmed = false; // a close request was answered j
};
RecoveryState theRecovery;

bool writeCopy()
{
    const std::optional<std::string> path = recoveryPath();
    if (!path)
        return false;
    std::error_code error;
    fs::create_directories(fs::path(*path).parent_path(), error);
    const Clock::time_point start = Clock::now();
    const std::vector<uint8_t> bytes = encodeCurrentBench();
    const std::optional<FileIdentity> replaced = fileIdentity(*path);
    const bool stored = writeFileSafely(*path, bytes);
    takeIoStatus();
    theRecovery.lastWrite = Clock::now();
    theRecovery.lastWriteTook = theRecovery.lastWrite - start;
    if (stored) {
        // The copy's place may hold the file the bench is saved as (read or written there by
        // its path): once the copy replaces it, no file holds the saved state.
        benchFileGone(replaced);
        theRecovery.written = true;
        theRecovery.writtenState = historyState();
    }
    return stored;
}

void removeCopy()
{
    const std::optional<std::string> path = recoveryPath();
    // A copy that the bench was since read from or written to by name is the user's bench file.
    if (path && theRecovery.written && fileIdentity(*path) != savedBenchFile()) {
        std::error_code ignored;
        fs::remove(*path, ignored);
    }
    theRecovery.written = false;
}

// recovery-YYYYMMDD-HHMMSS.ODT beside it (with -2, -3, ... when that exists).
std::string asideName(const std::string& path)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const fs::path directory = fs::path(path).parent_path();
    std::string name = (directory / ("recovery-" + std::string(stamp) + ".ODT")).string();
    for (int n = 2; fs::exists(name); ++n)
        name = (directory / ("recovery-" + std::string(stamp) + "-" + std::to_string(n) + ".ODT")).string();
    return name;
}

const ResetRegistration registration{ResetLayer::App, "recovery", resetRecovery};

} // namespace

std::optional<std::string> recoveryPath() { return xdgProgramFile("XDG_STATE_HOME", ".local/state", "recovery.ODT"); }

void keepRecoveryCurrent(RecoveryWrite when)
{
    if (!unsavedChanges()) {
        if (theRecovery.written)
            removeCopy();
        return;
    }
    if (theRecovery.written && theRecovery.writtenState == historyState())
        return;
    const Clock::duration wait = std::max<Clock::duration>(writeInterval, 10 * theRecovery.lastWriteTook);
    if (when == RecoveryWrite::Now || !theRecovery.written || Clock::now() - theRecovery.lastWrite >= wait)
        writeCopy();
}

void finishRecovery(bool confirmedEnd)
{
    if (confirmedEnd || theRecovery.closeConfirmed)
        removeCopy();
    else
        keepRecoveryCurrent(RecoveryWrite::Now);
}

void offerRecovery()
{
    if (theRecovery.offered)
        return;
    theRecovery.offered = true;
    const std::optional<std::string> path = recoveryPath();
    if (!path || !fs::is_regular_file(*path))
        return;
    messageWindow();
    setTextColour(Colour::LightCyan);
    writeText(cp437("Ungesicherte Änderungen gefunden. Wiederherstellen? j/n "));
    const bool restore = askYesNo();
    messageWindow();
    setTextColour(Colour::Yellow);
    if (!restore) {
        std::error_code error;
        fs::rename(*path, asideName(*path), error);
        return;
    }
    const FileContents file = readWholeFile(*path);
    takeIoStatus();
    fullScreenWindow();
    if (file.opened && loadBench(file.bytes, "recovery.ODT")) {
        // The restored bench is in no bench file; the copy on disk is still its own.
        markUnsaved();
        theRecovery.written = true;
        theRecovery.writtenState = historyState();
        theRecovery.lastWrite = Clock::now();
    }
    pauseMilliseconds(noticePauseMs);
    showElementList();
}

bool confirmCloseRequest()
{
    if (!unsavedChanges()) {
        theRecovery.closeConfirmed = true;
        return true;
    }
    // Whatever comes of the question, the copy is current first: a session that ends the
    // program after closing its window leaves the work on disk.
    keepRecoveryCurrent(RecoveryWrite::Now);
    if (!textMode())
        return true;
    const TextScreenCopy shown = copyTextScreen();
    const int left = windowLeft(), top = windowTop(), right = windowRight(), bottom = windowBottom();
    const int x = whereX(), y = whereY();
    const uint8_t attribute = textAttribute();
    messageWindow();
    setTextColour(Colour::LightCyan);
    writeLine(cp437("Ungesicherte Änderungen!"));
    writeText("Programm beenden? j/n ");
    const bool end = askYesNo();
    restoreTextScreen(shown);
    setTextWindow(left, top, right, bottom);
    gotoXY(x, y);
    setTextAttribute(attribute);
    theRecovery.closeConfirmed = end;
    return end;
}

void resetRecovery() { theRecovery = RecoveryState{}; }
