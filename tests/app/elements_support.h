// Test support for the element commands: runs one command directly on the headless backend
// with a key script (without the title screen and main menu), and builds benches through placement.
#pragma once

#include "app/reset.h"
#include "bench/catalogue.h"
#include "bench/model.h"
#include "bench/placement.h"
#include "platform/backend.h"
#include "platform/cp437.h"
#include "platform/headless/headless.h"
#include "support/files.h"
#include "support/scratch.h"
#include "support/script.h"
#include "support/session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace elementtests {

// Starts from the program's start-up state and runs `body` on the key script. Returns 0 when
// body returned, or the exit code when the script ran out while the command waited (3).
inline int runCommand(std::string_view keys, const std::function<void()>& body, HeadlessOptions options = {})
{
    startScript(keys, options);
    return runToEnd(body).value_or(0);
}

// Like runCommand, but the bench is built by `setup` after the reset and before the keys.
inline int runCommandOn(const std::function<void()>& setup, std::string_view keys,
                        const std::function<void()>& body, HeadlessOptions options = {})
{
    startScript(keys, options, setup);
    return runToEnd(body).value_or(0);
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
    for (const Element* e = bench().head; e; e = e->next)
        positions.push_back(e->position);
    return positions;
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
