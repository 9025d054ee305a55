// Test support for the element commands: runs one command directly on the headless backend
// with a key script (without the title screen and main menu), and builds benches by hand.
#pragma once

#include "app/reset.h"
#include "bench/catalogue.h"
#include "bench/model.h"
#include "bench/placement.h"
#include "platform/backend.h"
#include "platform/cp437.h"
#include "platform/headless/headless.h"
#include "support/session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace elementtests {

// Starts from the program's start-up state and runs `body` on the key script. Returns 0 when
// body returned, or the exit code when the script ran out while the command waited (3).
inline int runCommand(std::string_view keys, const std::function<void()>& body, HeadlessOptions options = {})
{
    ScriptParse parsed = parseKeyScript(keys);
    EXPECT_EQ(parsed.error, "") << "bad key script";
    useBackend(headlessBackend());
    resetProgramState();
    startHeadless(options, parsed.events);
    try {
        body();
    } catch (const ProgramExit& exit) {
        return exit.exitCode;
    }
    return 0;
}

// Like runCommand, but the bench is built by `setup` after the reset and before the keys.
inline int runCommandOn(const std::function<void()>& setup, std::string_view keys,
                        const std::function<void()>& body, HeadlessOptions options = {})
{
    return runCommand(keys, [&] { setup(); body(); }, options);
}

// A thin lens record at `position` (thickness `thickness`), named like the dialog names it.
inline Element* makeElement(double position, double thickness = 0.0, int16_t kind = ThinLens)
{
    Element* e = newElementRecord();
    setKindFields(*e, kind);
    e->position = position;
    e->thickness = thickness;
    e->halfAperture = 25.0;
    return e;
}

// Puts an element on the bench, failing the test if it does not fit.
inline Element* placeElement(double position, double thickness = 0.0, int16_t kind = ThinLens)
{
    Element* e = makeElement(position, thickness, kind);
    EXPECT_TRUE(linkElement(e)) << "element at " << position;
    return e;
}

// The positions along the list, for comparing benches.
inline std::vector<double> benchPositions()
{
    std::vector<double> positions;
    for (Element* e = bench().head; e; e = e->next)
        positions.push_back(e->position);
    return positions;
}

// A fresh scratch directory for snapshots.
inline std::filesystem::path scratchDirectory(const std::string& name)
{
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("brelux-elements-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// The text of a snapshot file (UTF-8 lines), or "" when it is missing.
inline std::string readSnapshot(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Line `row` (1-25) of a snapshot's text.
inline std::string snapshotRow(const std::string& snapshot, int row)
{
    std::istringstream in(snapshot);
    std::string line;
    for (int i = 1; std::getline(in, line); ++i)
        if (i == row)
            return line;
    return {};
}

} // namespace elementtests
