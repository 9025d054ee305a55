#include "app/program.h"

// Placeholder until the main menu lands.
int runProgram() { return 0; }
