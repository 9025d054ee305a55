// Test support for the matrix, vector, settings and help commands: one command run directly
// on the headless backend with a key script, from the program's start-up state, and the
// screen read back as text.
#pragma once

#include "app/reset.h"
#include "platform/backend.h"
#include "platform/font.h"
#include "platform/headless/headless.h"
#include "platform/textscreen.h"
#include "support/files.h"
#include "support/scratch.h"
#include "support/script.h"
#include "support/session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Resets the program state, runs `setup` (bench, scene), starts the script and runs `command`.
// Returns true when the command returned, false when the script ran out while it waited.
inline bool runScriptedCommand(const std::function<void()>& setup, std::string_view keys,
                               const std::function<void()>& command)
{
    startScript(keys, {}, setup);
    return runScripted(command);
}

// The whole screen as one text, rows joined by '\n' (UTF-8, trailing blanks removed).
inline std::string wholeScreen()
{
    std::string text;
    for (int row = 1; row <= screenRows; ++row)
        text += screenRow(row) + "\n";
    return text;
}

// The foreground colour of one cell.
inline int foreground(int column, int row) { return screenAttribute(column, row) & 0x0F; }

// Runs the whole program on `keys` and returns the screen of its final snapshot (taken
// before the exit handler clears the screen), 25 UTF-8 lines; the exit code goes to `exitCode`.
inline std::vector<std::string> sessionFinalScreen(std::string_view keys, int& exitCode)
{
    std::string error;
    loadFonts(error);  // the snapshot's picture needs the font
    const ScratchDirectory scratch("session");
    std::vector<std::string> lines;
    if (scratch.path.empty())
        return lines;
    const std::filesystem::path& dir = scratch.path;
    HeadlessOptions options;
    options.screenDir = dir.string();
    exitCode = runSession(keys, options).exitCode;
    lines = textLines(readFile(dir / "final.txt"));
    lines.resize(screenRows);
    return lines;
}

// A fresh temporary directory that is the current directory while the object lives; the old
// current directory comes back afterwards. BRELUX_INFO_DIR is set to `infoDir` meanwhile
// (empty: help pages are looked for nowhere but below the current directory).
class TemporaryWorkDirectory {
public:
    explicit TemporaryWorkDirectory(const std::string& infoDir = "") : scratch_("work", true)
    {
        if (const char* value = std::getenv("BRELUX_INFO_DIR")) {
            hadInfoDir_ = true;
            oldInfoDir_ = value;
        }
        setenv("BRELUX_INFO_DIR", infoDir.c_str(), 1);
    }
    ~TemporaryWorkDirectory()
    {
        if (hadInfoDir_)
            setenv("BRELUX_INFO_DIR", oldInfoDir_.c_str(), 1);
        else
            unsetenv("BRELUX_INFO_DIR");
    }
    TemporaryWorkDirectory(const TemporaryWorkDirectory&) = delete;
    TemporaryWorkDirectory& operator=(const TemporaryWorkDirectory&) = delete;
    const std::filesystem::path& path() const { return scratch_.path; }

private:
    ScratchDirectory scratch_;
    bool hadInfoDir_ = false;
    std::string oldInfoDir_;
};
