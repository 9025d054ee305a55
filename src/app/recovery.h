// The recovery file: while the bench has changes that no bench file holds, a copy of it in
// $XDG_STATE_HOME/brelux/recovery.ODT (default ~/.local/state), written by the safe write after
// main-menu commands at most every few seconds, and on every way out but the confirmed end,
// which removes it. At the next start the main menu offers to restore it; declined, it is kept
// aside as recovery-YYYYMMDD-HHMMSS.ODT. Closing the window asks first when changes are unsaved.
#pragma once

#include <optional>
#include <string>

// The recovery file's path, or nothing when neither XDG_STATE_HOME (absolute) nor HOME names a
// directory for it.
std::optional<std::string> recoveryPath();

// After a main-menu command: brings the copy up to date when the last write is a few seconds
// old (or `now`), removes it when nothing is unsaved (unless the bench is saved as that very
// file, read or written there by its path).
enum class RecoveryWrite { WhenDue, Now };
void keepRecoveryCurrent(RecoveryWrite when);
// At the end of the run: a confirmed end (the end question, or the close question, answered
// j) removes the copy, any other brings it up to date.
void finishRecovery(bool confirmedEnd);
// At start-up, in the main menu: when a recovery file exists, asks whether to restore it
// ("Ungesicherte Änderungen gefunden. Wiederherstellen? j/n"); j reads it as the bench, n
// keeps it aside under a dated name.
void offerRecovery();
// The handler of a request to close the window: true (end) when nothing is unsaved, else the
// end question of the main menu, asked in the message area over whatever is shown; on the
// graphics screen, where it cannot be shown, the copy is brought up to date and it ends.
bool confirmCloseRequest();

// Back to the state at program start.
void resetRecovery();
