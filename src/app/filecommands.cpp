#include "app/filecommands.h"

#include "bench/placement.h"

// Placeholder until the file commands land.
void clearBench(bool) { releaseAllElements(); }
void readBench() {}
void writeBench() {}
void deleteBenchFile() {}
