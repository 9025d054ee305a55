// The bench-as-a-whole commands: clearing the bench, and listing, reading, writing and
// deleting bench files in the current directory.
#pragma once

// Releases all elements; with ask it asks first and reports.
void clearBench(bool ask);
// Main-menu entries 14, 15 and 16.
void readBench();
void writeBench();
void deleteBenchFile();
