// Test support: runs the built program as a user would, in a directory of the test's, and
// collects its exit code and what it printed.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// A text quoted for the shell.
std::string quoted(const std::string& text);

// Runs the program in `dir` with the arguments (and an environment prefix such as "VAR=x"),
// standard input empty; stdout and stderr go to files in `dir`.
RunResult runBinary(const std::filesystem::path& dir, const std::vector<std::string>& arguments,
                    const std::string& environment = "");
