// Test support for the settings and the recovery file: the whole program run in a scratch
// working directory whose subdirectory stands for the user's configuration or state
// directory (the variable points to it while the fixture lives), with snapshots.
#pragma once

#include "app/reset.h"
#include "files/workdir.h"
#include "support/files.h"
#include "support/session.h"
#include "support/testhome.h"

#include <filesystem>
#include <string>
#include <vector>

// Main-menu entry k from anywhere in the menu: Esc puts the marker on the last entry (and asks
// whether to end, answered n), k steps down from there is entry k.
inline std::string menuEntry(int k) { return "<Esc>n" + repeatKeys("<Down>", k) + "<Enter>"; }

class HomeSession : public WorkDirectory {
protected:
    // `variable` (XDG_CONFIG_HOME or XDG_STATE_HOME) names dir/`subdirectory`.
    HomeSession(const char* variable, const char* subdirectory)
        : home(dir / subdirectory), environment(variable, home.string())
    {
    }
    void SetUp() override { resetProgramState(); }
    void TearDown() override { resetProgramState(); }
    // Runs the program on `keys` with snapshots in snaps/, from an empty home directory unless
    // `keep` (what the last run left there, or what the test put there).
    int run(const std::string& keys, bool keep = false)
    {
        if (!keep)
            std::filesystem::remove_all(home);
        std::filesystem::remove_all(dir / "snaps");
        std::filesystem::create_directory(dir / "snaps");
        HeadlessOptions options;
        options.screenDir = (dir / "snaps").string();
        return runSession(keys, options).exitCode;
    }
    // The 25 rows of a snapshot (UTF-8, trailing blanks removed).
    std::vector<std::string> snap(const std::string& name)
    {
        std::vector<std::string> rows = textLines(readFile(dir / "snaps" / name));
        rows.resize(25);
        return rows;
    }
    const std::filesystem::path home;
    const ScopedEnvironment environment;
};
