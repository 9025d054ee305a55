// Test support for the bench file tests: a fresh scratch directory as the current directory for
// one test, and file commands run on a headless key script.
#pragma once

#include "support/files.h"
#include "support/scratch.h"
#include "support/script.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

// Makes a fresh scratch directory the current one; gives the old one back at the end.
class WorkDirectory : public ::testing::Test {
protected:
    ScratchDirectory scratch{"files", true};
    const std::filesystem::path& dir = scratch.path;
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
