// The command line: which display backend to use and, for the headless backend, the key
// script and where snapshots go. Parsed in full (key script included) before the program
// starts, so that every mistake is a usage error with a clear message.
#pragma once

#include "platform/headless/headless.h"

#include <cstddef>
#include <string>
#include <vector>

struct Options {
    enum Action { Run, Help, Version, UsageError };
    Action action = Run;
    std::string backend;             // "window", "terminal", "headless", or empty: choose
    std::string keysSource;          // "--keys" or the keys file's name (for messages)
    std::vector<ScriptEvent> script; // the parsed key script (headless)
    HeadlessOptions headless;        // screen directory, pause snapshots, mouse
    bool mouse = true;               // false with --no-mouse (every backend)
    bool fullscreen = false;         // --fullscreen: the window starts fullscreen
    int scale = 0;                   // --scale N: the window starts at N x 640x400 (0: as last time)
    std::size_t elementLimit = 0;    // BRELUX_ELEMENT_LIMIT: live element records (0: none)
    std::string benchFile;           // a bench file to start with (ODT or JSON), or empty
    std::string error;               // the usage error's text (without the program name)
};

// Parses the arguments after the program name; reads a keys file and the environment.
Options parseOptions(const std::vector<std::string>& arguments);
// The text of --help.
std::string usageText();
// The text of --version: "brelux " and the version.
std::string versionText();
