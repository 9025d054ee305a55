// Runs the built program as a user would and checks its exit codes and messages.
#include "platform/render.h"
#include "support/binary.h"
#include "support/files.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

class Binary : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(dir.empty()); }

    // Runs the program with the arguments (and an environment prefix such as "VAR=x").
    RunResult run(const std::vector<std::string>& arguments, const std::string& environment = "")
    {
        return runBinary(dir, arguments, environment);
    }

    ScratchDirectory scratch{"main"};
    const std::filesystem::path& dir = scratch.path;
};

TEST_F(Binary, UnknownTokenIsAUsageErrorBeforeTheProgramStarts)
{
    RunResult r = run({"--headless", "--keys", "ab<Bogus>", "--screen-dir", "shots"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("unknown token <Bogus> at position 3"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    // Nothing ran: no snapshot directory, no final snapshot.
    EXPECT_FALSE(std::filesystem::exists(dir / "shots"));
}

TEST_F(Binary, UnknownOptionIsAUsageError)
{
    RunResult r = run({"--colour"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("unknown option --colour"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--help"), std::string::npos) << r.err;
}

TEST_F(Binary, HelpAndVersion)
{
    RunResult help = run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("Usage: brelux [--window | --terminal | --headless]", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("--keys-file FILE"), std::string::npos);
    EXPECT_EQ(help.err, "");

    RunResult version = run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, std::string("brelux ") + BRELUX_VERSION + "\n");
}

// The window's libraries are opened with the first window: the libraries the dynamic loader
// maps at start-up (as ldd lists them) hold the C library but not SDL2.
TEST_F(Binary, StartsWithoutTheWindowLibraries)
{
    RunResult r = run({"--version"}, "LD_TRACE_LOADED_OBJECTS=1");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("libc.so"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("libSDL2"), std::string::npos) << r.out;
}

TEST_F(Binary, ScriptThatRunsOutEndsWithCode3AndFinalSnapshot)
{
    RunResult r = run({"--keys", "<Snap>", "--screen-dir", "shots"});
    EXPECT_EQ(r.exitCode, 3) << r.err;
    for (const char* name : {"snap-001", "final"}) {
        std::string text = readFile(dir / "shots" / (std::string(name) + ".txt"));
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 25) << name;
        std::string attributes = readFile(dir / "shots" / (std::string(name) + ".attr"));
        // 25 lines of 80 two-digit numbers and 79 blanks.
        EXPECT_EQ(attributes.size(), 25u * (80 * 3));
        std::optional<RgbImage> picture = readPng((dir / "shots" / (std::string(name) + ".png")).string());
        ASSERT_TRUE(picture) << name;
        EXPECT_EQ(picture->width, 640);
        EXPECT_EQ(picture->height, 400);
    }
}

TEST_F(Binary, MissingFontIsOneClearLineAndExitCode1)
{
    RunResult r = run({"--keys", "x", "--screen-dir", "shots"}, "BRELUX_FONT_DIR=" + quoted((dir / "nofonts").string()));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("default8x16.psf.gz"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("console-data"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // Without a screen directory no font is needed.
    RunResult plain = run({"--keys", ""}, "BRELUX_FONT_DIR=" + quoted((dir / "nofonts").string()));
    EXPECT_EQ(plain.exitCode, 3) << plain.err;
}

TEST_F(Binary, ElementLimitFromTheEnvironment)
{
    // BRELUX_ELEMENT_LIMIT=1: one thin lens fits; the second choice of the thin lens finds no
    // room. A limit that is no whole number is a usage error before the program starts.
    const std::string keys = "<Enter><Down><Enter><Enter><Enter><Enter><Enter><Enter><Snap>x";
    RunResult r = run({"--keys", keys, "--screen-dir", "shots"}, "BRELUX_ELEMENT_LIMIT=1");
    EXPECT_EQ(r.exitCode, 3) << r.err;
    const std::vector<std::string> snap = textLines(readFile(dir / "shots" / "snap-001.txt"));
    ASSERT_EQ(snap.size(), 25u);
    EXPECT_EQ(snap[21].substr(0, 33), "Kein Platz für weitere Elemente!");

    RunResult bad = run({"--keys", keys}, "BRELUX_ELEMENT_LIMIT=one");
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find("BRELUX_ELEMENT_LIMIT"), std::string::npos) << bad.err;
}

TEST_F(Binary, NoDisplayBackendPointsToHeadless)
{
    RunResult r = run({}, "env -u DISPLAY -u WAYLAND_DISPLAY TERM=dumb");
    if (r.exitCode != 1)
        GTEST_SKIP() << "a display backend is available here";
    EXPECT_NE(r.err.find("--headless"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

} // namespace
