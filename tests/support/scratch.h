// Test support: scratch directories in the temporary directory, made fresh for one test and
// removed afterwards, so that no test writes into the source tree or sees another's files.
#pragma once

#include <filesystem>
#include <string_view>

// Makes a fresh directory brelux-NAME-XXXXXX in the temporary directory; an empty path (and a
// failed test) when none can be made.
std::filesystem::path makeScratchDirectory(std::string_view name);
// Removes a scratch directory with everything in it, also when a test took away its
// permissions; errors are ignored.
void removeScratchDirectory(const std::filesystem::path& directory);

// A fresh scratch directory while the object lives, removed at the end. With `enter` it is the
// current directory meanwhile; either way the current directory at the start is current again
// at the end.
struct ScratchDirectory {
    explicit ScratchDirectory(std::string_view name, bool enter = false);
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    std::filesystem::path path;      // the scratch directory (empty when none could be made)
    std::filesystem::path previous;  // the current directory at the start
};
