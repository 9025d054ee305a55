// Names of exported files: the bench file last read or written gives them their stem, the
// moment of the export the rest, so that one export never replaces another.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

// Remembers the bench file last read or written (its name as given, CP437).
void rememberBenchFileName(std::string_view cp437Name);
// The stem of that file without directories and extension; "brelux" when there is none.
std::string benchFileStem();
// STEM-YYYYMMDD-HHMMSS for the local time `when`, CP437; when files of that name are in the
// current directory already, STEM-YYYYMMDD-HHMMSS-2 (-3, ...).
std::string exportBaseName(std::time_t when);
// Back to the state at program start (no file remembered).
void resetExportNames();
