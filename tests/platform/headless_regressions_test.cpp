// Key scripts that the fuzzing of the key-script parser found faults with, kept as ordinary tests.
#include "app/reset.h"
#include "platform/backend.h"
#include "platform/headless/headless.h"
#include "ui/keysource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A NUL character in a script used to type byte 0, which the keyboard takes as the start of an
// extended key: the next key vanished as its scan code, so "\0;" came out as F1 (scan code 59).
TEST(KeyScriptRegression, NulTypesAQuestionMarkAndKeepsTheNextKey)
{
    const std::string script("a\0;", 3);
    ScriptParse parsed = parseKeyScript(script);
    ASSERT_EQ(parsed.error, "");
    ASSERT_EQ(parsed.events.size(), 3u);
    for (const ScriptEvent& e : parsed.events)
        EXPECT_EQ(e.type, ScriptEvent::Key);
    EXPECT_EQ(parsed.events[1].code, '?');

    resetProgramState();
    useBackend(headlessBackend());
    startHeadless(HeadlessOptions{}, parsed.events);
    initKeySource();
    std::vector<int> characters;
    try {
        for (;;) {
            KeyEvent e = readKeyEvent();
            EXPECT_EQ(e.key, Key::None);
            characters.push_back(e.character);
        }
    } catch (const ProgramExit& exit) {
        EXPECT_EQ(exit.exitCode, 3);
    }
    EXPECT_EQ(characters, (std::vector<int>{'a', '?', ';'}));
}

} // namespace
