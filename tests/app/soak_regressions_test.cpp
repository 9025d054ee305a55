// Key scripts that the random-input soak met on its way, run as ordinary tests through the whole
// program in a scratch directory, with the model checked after every command and while every
// command waits (the same checks as in the soak).
#include "support/session.h"
#include "support/soak.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

struct SoakRegression {
    const char* name;
    const char* script;
    int exitCode;               // 0: the end was confirmed; 3: the script ran out in a command
    const char* screenRowText;  // a row of the last screen that shows where the run ended
    int screenRowNumber;
};

void PrintTo(const SoakRegression& regression, std::ostream* out) { *out << regression.name; }

const SoakRegression regressions[] = {
    // The script runs out while the plot command asks for the title: the run ends inside the
    // command, with the plotter mode still set and the bench untouched.
    {"ScriptEndsInsideThePlotCommand",
     "<Down><Down><Down><Down><Down><Down><Down><Down><Down><Down><Down><Down><Down><Down><Down>"
     "<Enter><Enter>22<Enter><Ahead>j",
     3, "Überschrift für den Plotterausdruck:", 1},
    // Light kept between two plane mirrors (at 100 and 300, source at 150, one ray on the axis)
    // is traced until the passage limit, as no key arrives to stop it; the slowest answer of the
    // soak. The drawing ends and the vector table follows.
    {"LightBetweenTwoMirrorsEndsAtThePassageLimit",
     "<Enter><Down><Enter><Down><Down><Down><Down><Down><Down><Down><Down><Down><Enter>200<Enter>100<Enter>"
     "<Enter>200<Enter>300<Enter><Esc><Down><Down><Down><Down><Down><Down><Down><Enter>150<Enter>"
     "<Up><Up><Up><Enter><Esc>",
     3, "          Anfangsvektoren                       Endvektoren", 1},
};

class SoakRegressions : public testing::TestWithParam<SoakRegression> {};

TEST_P(SoakRegressions, TheModelStaysIntact)
{
    const SoakRegression& regression = GetParam();
    int exitCode = -1;
    std::vector<std::string> faults = runCheckedSession(regression.script, SoakSettings{}, exitCode);
    EXPECT_TRUE(faults.empty()) << faults.front();
    EXPECT_EQ(exitCode, regression.exitCode);
    restoreFinalScreen();
    EXPECT_EQ(screenRow(regression.screenRowNumber), regression.screenRowText);
}

INSTANTIATE_TEST_SUITE_P(Scripts, SoakRegressions, testing::ValuesIn(regressions),
                         [](const testing::TestParamInfo<SoakRegression>& info) { return std::string(info.param.name); });

} // namespace
