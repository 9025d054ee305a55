// The program's spine: start-up order, exit handler, title screen and the main menu with its
// 19 entries, from which every command is reached.
#pragma once

// Runs the program on the active backend from start-up to the end; returns the exit code
// (0 after the end confirmation, or the code of an endProgram call).
int runProgram();
