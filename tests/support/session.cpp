/*
 * Plays a key script through the whole program in this process and hands back its exit code and
 * last screen; the helpers repeat key texts and read single rows or cells.
 */
#include "support/session.h"

#include "app/program.h"
#include "platform/cp437.h"
#include "platform/textscreen.h"
#include "support/testhome.h"

#include <gtest/gtest.h>

SessionResult runSession(std::string_view keys, HeadlessOptions options)
{
    ScriptParse parsed = parseKeyScript(keys);
    EXPECT_EQ(parsed.error, "") << "bad key script";
    clearTestHome();
    useBackend(headlessBackend());
    startHeadless(options, parsed.events);
    SessionResult result;
    result.exitCode = runProgram();
    // The screen as the user last saw it, before the exit handler cleared it.
    restoreFinalScreen();
    result.screen = textScreenUtf8();
    return result;
}

std::string repeatKeys(std::string_view keys, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += keys;
    return out;
}

std::string screenRow(int row)
{
    std::string text = screenText(row, 1, screenColumns);
    // Trimming bytes after the conversion is sound, because a space byte does not occur inside a
    // multi-byte UTF-8 character.
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

std::string screenText(int row, int from, int to)
{
    std::string line;
    // Both ends are included, and the raw character bytes are gathered first and converted
    // together.
    for (int x = from; x <= to; ++x)
        line.push_back(static_cast<char>(cellAt(x, row).character));
    return utf8(line);
}

int screenAttribute(int column, int row) { return cellAt(column, row).attribute; }
