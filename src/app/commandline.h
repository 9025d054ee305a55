// The subcommands that work without a display: report, draw, plot and convert, each on a bench
// file (.ODT) or a JSON bench, and the bench file given to start the program with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// True when the word is a subcommand's name.
bool isSubcommand(const std::string& word);
// Runs the subcommand arguments[0] with the rest; returns the exit code: 0 done, 1 failed (one
// line on stderr names the file and the reason; nothing is written), 2 a usage error.
int runSubcommand(const std::vector<std::string>& arguments);

// Reads a bench given on the command line: a bench file's bytes, or a JSON bench turned into
// them. False with the reason when it cannot be read or is not a usable bench.
bool readBenchArgument(const std::string& path, std::vector<uint8_t>& file, std::string& error);
