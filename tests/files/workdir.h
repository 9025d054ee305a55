// Test support for the bench file tests: a fresh temporary directory as the current
// directory for one test, small file helpers, and file commands run on a headless key script.
#pragma once

#include "app/reset.h"
#include "platform/backend.h"
#include "platform/headless/headless.h"
#include "platform/mousedriver.h"
#include "ui/keysource.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

// Makes a fresh temporary directory the current one; gives the old one back at the end.
class WorkDirectory : public ::testing::Test {
protected:
    void SetUp() override
    {
        old = std::filesystem::current_path();
        char pattern[] = "/tmp/brelux-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        std::filesystem::current_path(dir);
    }
    void TearDown() override
    {
        std::filesystem::current_path(old);
        std::error_code ignored;
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(dir, ignored);
    }
    std::filesystem::path old;
    std::filesystem::path dir;
};

inline void writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> readBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string readText(const std::filesystem::path& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A freshly reset program with the key script `keys`; with a snapshot directory every pause
// writes pause-NNN.txt there (the messages that a pause shows).
inline void startFileScript(std::string_view keys, const std::string& snapshotDir = {})
{
    resetProgramState();
    resetMouseDriver();
    ScriptParse parsed = parseKeyScript(keys);
    EXPECT_EQ(parsed.error, "") << "bad key script " << keys;
    useBackend(headlessBackend());
    HeadlessOptions options;
    options.mouse = false;
    options.screenDir = snapshotDir;
    options.pauseSnaps = !snapshotDir.empty();
    startHeadless(options, parsed.events);
    initKeySource();
}

// Runs a command; true when it returned, false when the script ran out while it waited.
template <class Command>
bool runFileCommand(Command command)
{
    try {
        command();
        return true;
    } catch (const ProgramExit& exit) {
        EXPECT_EQ(exit.exitCode, 3);
        return false;
    }
}
