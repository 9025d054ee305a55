// The program's spine: start-up order, exit handler, title screen and the main menu with its
// 19 entries, from which every command is reached.
#pragma once

#include "platform/filesystem.h"
#include "platform/keyboard.h"

#include <cstdint>
#include <string>
#include <vector>

// Runs the program on the active backend (already open) from start-up to the end; returns
// the exit code: 0 after the end confirmation, the code of an endProgram call, 1 after a
// fatal error (its message is shown and printed to stderr).
int runProgram();

// The title screen; waits for one key event, F1 shows the general information.
void titleScreen();
// The world window of every picture, as the start-up sets it after the title screen: x -5 ...
// 645, y 355 ... -5 over the whole screen.
void setPictureWorldWindow();

// A bench file (its bytes, CP437 name, the identity of the file they came from) that the next
// run reads as its first command, as if read with "Optische Bank von Datei lesen".
void setStartBench(std::vector<uint8_t> file, std::string name, FileIdentity identity = {});

// Draws the main menu and runs commands until one needs a redraw, F1 was pressed, or the
// end was confirmed.
void mainMenu();
// The main-menu entries that show a value after their text.
enum class MenuValue { None, LightSource, LightDirection, YScale, LeftMargin, RightMargin };
// Writes the value as it stands now into its main-menu row (full-screen window), bounded by
// its slot and blanking what is left of a wider old value; the slot ends before the side area.
void writeMenuValue(MenuValue value);
// Leaves a cleared full-screen text window in light grey (closes a graphics mode first).
void exitHandler();

// The message of the fatal error that ended the last run; empty when there was none. The
// run prints it to stderr itself; a backend that hides stderr while open may print it again.
const std::string& fatalErrorMessage();

// Called after every command the main menu ran: entry 1 ... 19 (helpWanted when F1 showed the
// entry's page instead) and Key::None, or entry 0 and the menu key (F2, F5, F6) whose command
// ran; nullptr: nobody. For tests that check the model between commands.
void setCommandObserver(void (*observer)(int entry, bool helpWanted, Key key));

// True once "Programm beenden? j/n " was answered with j.
bool quitRequested();
// The screen row of the main menu's marker (3 ... 21); it survives commands and redraws.
int16_t mainMenuRow();
// Back to the state at program start: marker on row 3, no end requested.
void resetMainMenu();
