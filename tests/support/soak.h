// Test support for the random-input soak: seeded key scripts that lean on every main-menu
// entry, the model's invariants between commands, whole program runs in a child process with
// a watchdog, and the shrinking of a script that found a fault.
#pragma once

#include "platform/keyboard.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct SoakSettings {
    bool mouse = true;             // a mouse driver is installed
    std::size_t elementLimit = 0;  // BRELUX_ELEMENT_LIMIT for the run; 0: none
    int watchdogSeconds = 20;      // the longest the program may take to answer one event
};

// The main menu's keys besides its entries, whose runs the soak counts too.
inline constexpr std::array<Key, 3> soakMenuKeys{Key::F2, Key::F5, Key::F6};

// One action is a self-contained piece of key script: a key, a click, mouse motion, or a typed
// number or file name with its Enter. A script is a list of actions.
using SoakActions = std::vector<std::string>;

// The actions of one program run, about `events` events long, from the seed and the run's number.
SoakActions soakActions(uint64_t seed, int run, std::size_t events);
// The key script of the actions, in order.
std::string soakScript(const SoakActions& actions);
// The number of events the script of the actions makes.
std::size_t soakEventCount(const SoakActions& actions);

struct SoakOutcome {
    bool failed = false;
    std::string kind;               // "hang", "crash", "invariant", "exit", "leak"
    std::string detail;             // what was seen, with the event position
    std::size_t delivered = 0;      // events handed to the program
    std::size_t mostElements = 0;   // the most elements on the bench between two commands
    long long slowestMs = 0;        // the longest the program took to answer one event
    std::size_t slowestAfter = 0;   // the event it took so long after
    std::array<int, 20> commands{}; // runs per main-menu entry (index 1 ... 19)
    std::array<int, 20> helps{};    // F1 pages per main-menu entry
    std::array<int, soakMenuKeys.size()> menuKeys{};  // runs per key of soakMenuKeys
};

// Runs the whole program on `script` in a child process, in a fresh scratch directory holding
// the example benches, with BRELUX_LPT1 pointing into it; the model is checked after every
// command and at the end, the watchdog ends a run that stops answering, and a sanitizer
// report or a leak fails the run. `label` names the run in the watchdog's message; `quiet`
// keeps the child's error output away (while shrinking).
SoakOutcome runSoakScript(const std::string& script, const SoakSettings& settings, const std::string& label,
                          bool quiet = false);

// The first fault of the model as the main menu sees it between commands, or "" when the bench
// is ordered with no overlap or touching, its links agree both ways, every live element record
// is on it, the vector count is 1 ... 20, the scene is consistent and text mode is back.
std::string modelFault();
// The part of it that holds while a command waits for a key as well: the bench's order, its
// links and the vector count.
std::string benchFault();

// The shortest actions found (cutting the tail, then removing chunks) that still fail with the
// same kind of fault; gives up refining after `budgetSeconds`.
SoakActions shrinkSoakActions(SoakActions actions, const SoakOutcome& failure, const SoakSettings& settings,
                              double budgetSeconds);

// Runs the program in-process on `script` in a fresh scratch directory (given back afterwards),
// checking the model after every command; returns the faults seen (empty when none) and the
// exit code in `exitCode`.
std::vector<std::string> runCheckedSession(const std::string& script, const SoakSettings& settings, int& exitCode);
