// Test support for the bench file tests: a fresh scratch directory as the current directory for
// one test, and file commands run on a headless key script.
#pragma once

#include "app/reset.h"
#include "support/files.h"
#include "support/scratch.h"
#include "support/script.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

// Makes a fresh scratch directory the current one; gives the old one back at the end.
class WorkDirectory : public ::testing::Test {
protected:
    ScratchDirectory scratch{"files", true};
    const std::filesystem::path& dir = scratch.path;
};

// A WorkDirectory that is also the program's configuration directory (XDG_CONFIG_HOME, with
// brelux.conf at configFile()); the program is reset before and after the test.
class ConfigWorkDirectory : public WorkDirectory {
protected:
    void SetUp() override
    {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        oldConfig_ = old ? old : "";
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        resetProgramState();
    }
    void TearDown() override
    {
        setenv("XDG_CONFIG_HOME", oldConfig_.c_str(), 1);
        resetProgramState();
    }
    std::filesystem::path configFile() const { return dir / "config" / "brelux" / "brelux.conf"; }

private:
    std::string oldConfig_;
};

// A freshly reset program without a mouse and with the key script `keys`; with a snapshot
// directory every pause writes pause-NNN.txt there (the messages that a pause shows).
inline void startFileScript(std::string_view keys, const std::string& snapshotDir = {})
{
    HeadlessOptions options;
    options.mouse = false;
    options.screenDir = snapshotDir;
    options.pauseSnaps = !snapshotDir.empty();
    startScript(keys, options);
}
