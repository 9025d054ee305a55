// Entry point: reads the options, chooses the backend and runs the program.
#include "app/program.h"

int main() { return runProgram(); }
