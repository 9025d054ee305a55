// Test support: every test process gets configuration and state directories of its own
// (XDG_CONFIG_HOME and XDG_STATE_HOME point below a fresh scratch directory before any test
// runs, and again, emptied, before each test), so that no test reads or writes the user's
// ~/.config or ~/.local/state, nor what a test before it left there.
#pragma once

#include <filesystem>
#include <string>

// The directory below which this process's config/ and state/ are.
const std::filesystem::path& testHomeDirectory();
// Empties them: a run of the program starts with no configuration file and no recovery file.
// Program runs of the test support call it; a test that wants such files points the variables
// to directories of its own.
void clearTestHome();

// Sets an environment variable while the object lives and gives the old value (or its
// absence) back at the end.
struct ScopedEnvironment {
    ScopedEnvironment(const char* name, const std::string& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    const char* name;
    bool had = false;
    std::string old;
};
