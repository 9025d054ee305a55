// The main menu's undo and redo commands (F5 "Rückgängig", F6 "Wiederholen"): they undo or redo
// one step of the history, show the restored state in the menu rows and the side list, and say
// in the message area what they changed.
#pragma once

// Main-menu F5 and F6.
void undoLastChange();
void redoLastChange();
