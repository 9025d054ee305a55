/*
 * Checks how a command line becomes an Options value. Each test hands an argument list to
 * parseOptions and compares the fields of the result: the action first, then either the error text
 * or the settings for a run. Key scripts are checked as parsed events, both from an argument and
 * from a file written to a scratch directory. The tests share the process environment, because
 * parseOptions also reads BRELUX_ELEMENT_LIMIT; whoever sets that variable has to remove it again,
 * or later parses see it.
 */
#include "app/options.h"

#include "support/scratch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

namespace {

// One row of the table below. The helpers ok, bad and special fill it by position, so the order of
// the fields is part of their contract: a field inserted in the middle has to be added at the same
// place in all three.
struct OptionsCase {
    std::vector<std::string> arguments;
    Options::Action action;
    std::string backend;       // expected backend (Run only)
    std::string error;         // a part of the usage error's text (UsageError only)
    std::size_t events = 0;    // parsed script events
    std::string screenDir;
    bool pauseSnaps = false;
    bool mouse = true;
};

// A command line that must lead to a run. An empty backend means that the arguments choose none,
// which parseOptions reports as an empty string; the defaults stand for a run without script,
// screen directory or pauses and with the mouse on.
OptionsCase ok(std::vector<std::string> arguments, std::string backend, std::size_t events = 0,
               std::string screenDir = "", bool pauseSnaps = false, bool mouse = true)
{
    return {std::move(arguments), Options::Run, std::move(backend), "", events, std::move(screenDir),
            pauseSnaps, mouse};
}

// The values after the error text only fill the row: the test leaves a UsageError row once it has
// compared the message.
OptionsCase bad(std::vector<std::string> arguments, std::string error)
{
    return {std::move(arguments), Options::UsageError, "", std::move(error), 0, "", false, true};
}

// For Help and Version, where the action is all that the test compares.
OptionsCase special(std::vector<std::string> arguments, Options::Action action)
{
    return {std::move(arguments), action, "", "", 0, "", false, true};
}

// Positions in script errors start at 1 and count characters, not bytes: in "Bänke<F13>" five
// letters precede the token, so it stands at 6, although ä takes two bytes in UTF-8. Events are
// not tokens either: "<Enter>ab<Esc>j" gives 5, but the two tokens "<Click:L><Mouse:-3,+4>" give
// 3. An empty script is accepted as 0 events, whereas an empty screen directory is an error.
const OptionsCase cases[] = {
    // Choosing the backend.
    ok({}, "", 0),
    ok({"--window"}, "window"),
    ok({"--terminal"}, "terminal"),
    ok({"--headless"}, "headless"),
    ok({"--headless", "--headless"}, "headless"),
    bad({"--window", "--terminal"}, "--window and --terminal exclude each other"),
    ok({"--no-mouse"}, "", 0, "", false, false),
    ok({"--window", "--no-mouse"}, "window", 0, "", false, false),
    // Key scripts: --keys implies headless; the script is parsed before the program starts.
    ok({"--keys", "<Enter>ab<Esc>j"}, "headless", 5),
    ok({"--keys=<F1><Snap>"}, "headless", 2),
    ok({"--headless", "--keys", ""}, "headless", 0),
    ok({"--keys", "<Click:L><Mouse:-3,+4>"}, "headless", 3),
    bad({"--keys", "ab<Bogus>c"}, "--keys: unknown token <Bogus> at position 3"),
    bad({"--keys", "Bänke<F13>"}, "--keys: unknown token <F13> at position 6"),
    bad({"--keys", "<Enter"}, "unterminated token \"<Enter\" at position 1"),
    bad({"--keys", "<Press:X>"}, "unknown token <Press:X> at position 1"),
    bad({"--keys"}, "--keys needs a value"),
    bad({"--keys", "a", "--keys", "b"}, "only one of --keys and --keys-file"),
    bad({"--keys", "a", "--keys-file", "f"}, "only one of --keys and --keys-file"),
    bad({"--window", "--keys", "a"}, "--keys works only with --headless, not with --window"),
    bad({"--keys-file", "/no/such/file"}, "cannot read keys file /no/such/file"),
    // Snapshots.
    ok({"--keys", "x", "--screen-dir", "out", "--pause-snaps"}, "headless", 1, "out", true),
    ok({"--headless", "--screen-dir=out"}, "headless", 0, "out"),
    ok({"--headless", "--pause-snaps", "--no-mouse"}, "headless", 0, "", true, false),
    bad({"--screen-dir", "out"}, "--screen-dir works only with --headless"),
    bad({"--terminal", "--pause-snaps"}, "--pause-snaps works only with --headless, not with --terminal"),
    bad({"--headless", "--screen-dir"}, "--screen-dir needs a directory"),
    bad({"--headless", "--screen-dir", ""}, "--screen-dir needs a directory"),
    // Help, version, mistakes.
    special({"--help"}, Options::Help),
    special({"--window", "--version"}, Options::Version),
    bad({"--bogus"}, "unknown option --bogus"),
    bad({"-h"}, "unknown option -h"),
    bad({"--help=yes"}, "unknown option --help=yes"),
    bad({"bench.odt", "other.odt"}, "unexpected argument \"other.odt\""),
    bad({"--headless", "-"}, "unexpected argument \"-\""),
};

TEST(Options, TableOfCommandLines)
{
    ::unsetenv("BRELUX_ELEMENT_LIMIT");
    // The limit variable is removed before the loop because a malformed value in the caller's
    // environment would turn every expected run into a usage error.
    for (const OptionsCase& c : cases) {
        std::string line;
        // The brackets keep an empty argument visible in the failure message, as " []".
        for (const std::string& a : c.arguments)
            line += " [" + a + "]";
        Options options = parseOptions(c.arguments);
        EXPECT_EQ(options.action, c.action) << line << ": " << options.error;
        if (c.action == Options::UsageError) {
            // The row holds just a part of the message, so this searches instead of comparing for
            // equality.
            EXPECT_NE(options.error.find(c.error), std::string::npos) << line << ": " << options.error;
            continue;
        }
        if (c.action != Options::Run)
            continue;
        EXPECT_EQ(options.error, "") << line;
        EXPECT_EQ(options.backend, c.backend) << line;
        EXPECT_EQ(options.script.size(), c.events) << line;
        EXPECT_EQ(options.headless.screenDir, c.screenDir) << line;
        EXPECT_EQ(options.headless.pauseSnaps, c.pauseSnaps) << line;
        EXPECT_EQ(options.headless.mouse, c.mouse) << line;
        // The mouse setting is kept twice, for the program and for the headless backend;
        // --no-mouse has to reach both.
        EXPECT_EQ(options.mouse, c.mouse) << line;
    }
}

TEST(Options, FullscreenAndScaleChooseHowTheWindowStarts)
{
    struct Case {
        std::vector<std::string> arguments;
        bool fullscreen;
        int scale;
        // Must not be null, since the loop reads its first character to tell the two kinds of row
        // apart.
        const char* error;  // a part of the usage error, or empty
    };
    // A scale of 0 is the result when --scale is absent, which is unambiguous because the accepted
    // range is 1 to 8. The rows try both sides of its limits: 1 and 8 pass, 0 and 9 fail.
    const Case cases[] = {
        {{"--fullscreen"}, true, 0, ""},
        {{"--window", "--scale", "3"}, false, 3, ""},
        {{"--scale=1", "--fullscreen"}, true, 1, ""},
        {{"--scale", "8"}, false, 8, ""},
        {{"--scale", "9"}, false, 0, "--scale needs a whole number from 1 to 8"},
        {{"--scale", "0"}, false, 0, "--scale needs a whole number from 1 to 8"},
        {{"--scale", "2.5"}, false, 0, "--scale needs a whole number from 1 to 8"},
        {{"--scale"}, false, 0, "--scale needs a whole number from 1 to 8"},
        {{"--fullscreen=1"}, false, 0, "unknown option --fullscreen=1"},
        {{"--terminal", "--fullscreen"}, false, 0, "--fullscreen works only with a window, not with --terminal"},
        {{"--headless", "--scale", "2"}, false, 0, "--scale works only with a window, not with --headless"},
    };
    for (const Case& c : cases) {
        Options options = parseOptions(c.arguments);
        const std::string line = c.arguments[0] + (c.arguments.size() > 1 ? " " + c.arguments[1] : "");
        if (*c.error) {
            EXPECT_EQ(options.action, Options::UsageError) << line;
            EXPECT_NE(options.error.find(c.error), std::string::npos) << line << ": " << options.error;
            continue;
        }
        EXPECT_EQ(options.action, Options::Run) << line << ": " << options.error;
        EXPECT_EQ(options.fullscreen, c.fullscreen) << line;
        EXPECT_EQ(options.scale, c.scale) << line;
    }
}

TEST(Options, KeysFileIgnoresLineBreaks)
{
    const ScratchDirectory scratch("keys");
    const std::filesystem::path file = scratch.path / "keys.txt";
    FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // Positions count in the script without its line breaks.
    std::fputs("<Enter>\nab\n<Bad>", f);
    // Closing flushes the text to disk, so it has to come before parseOptions opens the file.
    std::fclose(f);
    Options broken = parseOptions({"--keys-file", file.string()});
    EXPECT_EQ(broken.action, Options::UsageError);
    // "<Enter>" is 7 characters and "ab" 2, so the bad token starts at 10; counting the two line
    // breaks would give 12. The message starts with the file's path, where a script given by
    // --keys has the option's name.
    EXPECT_EQ(broken.error, file.string() + ": unknown token <Bad> at position 10");

    f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // Even inside a token: a long line may be broken anywhere.
    std::fputs("<Enter>\r\nab\n\n<Es\nc>j\n<F\r\n1>", f);
    std::fclose(f);
    Options options = parseOptions({"--keys-file", file.string()});
    ASSERT_EQ(options.action, Options::Run) << options.error;
    EXPECT_EQ(options.backend, "headless");
    // An assertion that ends the test, because the loop below indexes six events.
    ASSERT_EQ(options.script.size(), 6u);
    // The last code, from the F1 token split across lines, is told from the character with the
    // same code, ';', by its type alone: ExtendedKey instead of Key.
    const uint8_t codes[] = {13, 'a', 'b', 27, 'j', 59};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(options.script[i].type, i < 5 ? ScriptEvent::Key : ScriptEvent::ExtendedKey) << i;
        EXPECT_EQ(options.script[i].code, codes[i]) << i;
    }
}

TEST(Options, ElementLimitFromTheEnvironment)
{
    ::setenv("BRELUX_ELEMENT_LIMIT", "3", 1);
    // Without the variable the limit is 0, as the last check shows after removing it.
    EXPECT_EQ(parseOptions({"--headless"}).elementLimit, 3u);
    ::setenv("BRELUX_ELEMENT_LIMIT", "three", 1);
    Options bad = parseOptions({"--headless"});
    EXPECT_EQ(bad.action, Options::UsageError);
    EXPECT_NE(bad.error.find("BRELUX_ELEMENT_LIMIT"), std::string::npos);
    ::unsetenv("BRELUX_ELEMENT_LIMIT");
    EXPECT_EQ(parseOptions({"--headless"}).elementLimit, 0u);
}

TEST(Options, HelpNamesEveryOptionAndVersionTheNumber)
{
    std::string usage = usageText();
    for (const char* option : {"--window", "--terminal", "--headless", "--keys", "--keys-file",
                               "--screen-dir", "--pause-snaps", "--no-mouse", "--fullscreen", "--scale",
                               "--help", "--version"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    // The whole text is compared, so the closing line break belongs to what versionText must
    // return.
    EXPECT_EQ(versionText(), std::string("brelux ") + BRELUX_VERSION + "\n");
}

} // namespace
