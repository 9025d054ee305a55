// Puts every module's state back to its value at program start. The start-up calls it, so
// that a run in-process (tests) begins exactly like a fresh program.
#pragma once

void resetProgramState();
