// The help viewer: page files and where they are found, paging at 23 lines, Esc, colour codes
// across pages, Ctrl-Z, the notice for a missing page, and codes cut off by the end.
#include "app/help.h"

#include "app/commandscript.h"
#include "platform/memory.h"
#include "platform/textscreen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Shown on row 25 while more pages follow. "Esc" begins at column 33 (22 characters of text and 10
// blanks before it), the column whose colour the tests check.
const std::string longPrompt = "Weiter mit Tastendruck          Esc: Information beenden                   -->";
const std::string shortPrompt = "Weiter mit Tastendruck";
// Takes the place of the page text on row 1 when a page cannot be loaded.
const std::string notice = "Keine Informationen vorhanden oder zu wenig Speicherplatz";

void writeFile(const fs::path& path, const std::string& bytes)
{
    // The output stream creates no directories, so a missing info directory has to exist before
    // the file is opened.
    fs::create_directories(path.parent_path());
    // Binary mode keeps CR LF and Ctrl-Z exactly as given. The unnamed stream closes at the end of
    // the statement, so the file is complete before the viewer reads it.
    std::ofstream(path, std::ios::binary) << bytes;
}

// "Zeile 1" ... "Zeile n", each with CR LF.
std::string lines(int n, int from = 1)
{
    std::string text;
    // The last number is from + n - 1: lines(11, 20) gives "Zeile 20" to "Zeile 30".
    for (int i = from; i < from + n; ++i)
        text += "Zeile " + std::to_string(i) + "\r\n";
    return text;
}

class HelpViewer : public testing::Test {
protected:
    TemporaryWorkDirectory work;  // help pages only below it
    // A memory limit set by one test must not reach the next one.
    void TearDown() override { resetMemory(); }

    // Writing a name again replaces the earlier page, which lets the loops below reuse one file.
    void page(const std::string& name, const std::string& bytes) { writeFile(work.path() / "info" / name, bytes); }

    // Runs the viewer from its first page with the given keys. True means the viewer ended; false
    // means the keys ran out while it still waited, with its current page left on the screen for
    // the checks. The topic selects the file name: 0 info, 1 menu, 2 neuelm, followed by the
    // number.
    bool show(int topic, int16_t number, std::string_view keys)
    {
        return runScriptedCommand([] {}, keys, [=] { showHelp(topic, number); });
    }
};

TEST_F(HelpViewer, ThirtyLinesGiveTwoPages)
{
    page("menu5.txt", lines(30));
    EXPECT_FALSE(show(1, 5, ""));
    EXPECT_EQ(screenRow(1), "Zeile 1");
    EXPECT_EQ(screenRow(23), "Zeile 23");
    EXPECT_EQ(screenRow(24), "");
    EXPECT_EQ(screenRow(25), longPrompt);
    EXPECT_EQ(foreground(1, 25), 15);
    EXPECT_EQ(foreground(33, 25), 12);  // "Esc"
    EXPECT_EQ(foreground(36, 25), 15);
    EXPECT_EQ(foreground(1, 1), 14);

    EXPECT_FALSE(show(1, 5, "x"));
    EXPECT_EQ(screenRow(1), "Zeile 24");
    EXPECT_EQ(screenRow(7), "Zeile 30");
    EXPECT_EQ(screenRow(8), "");
    EXPECT_EQ(screenRow(25), shortPrompt);

    EXPECT_TRUE(show(1, 5, "xy"));
}

TEST_F(HelpViewer, EscOnTheFirstOfThreePagesEnds)
{
    // 60 lines make pages of 23, 23 and 14, so the page after Enter is not yet the last and keeps
    // the long prompt.
    page("info0.txt", lines(60));
    EXPECT_TRUE(show(0, 0, "<Esc>"));
    // Enter turns the page instead.
    EXPECT_FALSE(show(0, 0, "<Enter>"));
    EXPECT_EQ(screenRow(1), "Zeile 24");
    EXPECT_EQ(screenRow(25), longPrompt);
}

TEST_F(HelpViewer, ColourCodeHoldsAcrossPages)
{
    // ESC "12" at the start of line 20: light red from there on, also on the second page.
    page("menu1.txt", lines(19) + "\x1B" "12" + lines(11, 20));
    EXPECT_FALSE(show(1, 1, ""));
    EXPECT_EQ(screenRow(20), "Zeile 20");
    EXPECT_EQ(foreground(1, 19), 14);
    EXPECT_EQ(foreground(1, 20), 12);
    EXPECT_EQ(foreground(1, 23), 12);
    EXPECT_FALSE(show(1, 1, "x"));
    EXPECT_EQ(screenRow(1), "Zeile 24");
    EXPECT_EQ(foreground(1, 1), 12);
}

struct CodeCase {
    const char* code;
    int colour;  // of the text after it
};

TEST_F(HelpViewer, ColourCodes)
{
    // The two characters after ESC are read as one number, with a leading blank or sign allowed; a
    // trailing blank or a missing digit makes the code invalid, and the yellow 14 stays. Either
    // way both characters vanish from the text. The literals are split because a hex escape would
    // otherwise swallow the digits after it.
    const CodeCase cases[] = {
        {"\x1B" "12", 12}, {"\x1B" " 9", 9}, {"\x1B" "02", 2}, {"\x1B" "+5", 5}, {"\x1B" "-0", 0},
        {"\x1B" "x1", 14}, {"\x1B" "1x", 14}, {"\x1B" "  ", 14}, {"\x1B" "9 ", 14},
        {"\x1B" "+ ", 14}, {"\x1B" "- ", 14}, {"\x1B" " -", 14}, {"\x1B" "+-", 14}, {"\x1B" "--", 14},
    };
    for (const CodeCase& c : cases) {
        // 26 lines in all, so that a second page exists for the check after the prompt.
        page("menu2.txt", std::string(c.code) + "Text\r\n" + lines(25));
        // The + 1 keeps the ESC byte out of the failure message.
        EXPECT_FALSE(show(1, 2, "")) << c.code + 1;
        EXPECT_EQ(screenRow(1), "Text") << c.code + 1;
        EXPECT_EQ(foreground(1, 1), c.colour) << c.code + 1;
        // An invalid code changes nothing after the page prompt either.
        EXPECT_FALSE(show(1, 2, "x")) << c.code + 1;
        EXPECT_EQ(foreground(1, 1), c.colour) << c.code + 1;
    }
}

TEST_F(HelpViewer, AboveFifteenBlinks)
{
    page("menu3.txt", "\x1B" "30Text");
    EXPECT_FALSE(show(1, 3, ""));
    // 30 is 16 + 14: yellow with the blink bit, 0x8E.
    EXPECT_EQ(screenAttribute(1, 1), 0x80 | (30 % 16));
}

TEST_F(HelpViewer, ANegativeCodeIsItsColourByte)
{
    // -1 is the byte 255: colour 255 mod 16 = 15, blinking; -5 is 251: 11, blinking.
    const std::pair<const char*, int> cases[] = {{"\x1B" "-1", 0x8F}, {"\x1B" "-5", 0x8B}};
    for (const auto& [code, attribute] : cases) {
        page("menu3.txt", std::string(code) + "Text");
        EXPECT_FALSE(show(1, 3, "")) << code + 1;
        EXPECT_EQ(screenAttribute(1, 1), attribute) << code + 1;
    }
}

TEST_F(HelpViewer, CtrlZEndsTheText)
{
    // The 30 lines after Ctrl-Z would fill a second page if they were read; the short prompt and
    // the single closing key show that they are not.
    page("menu4.txt", "eins\r\nzwei\x1A" "drei\r\n" + lines(30));
    EXPECT_FALSE(show(1, 4, ""));
    EXPECT_EQ(screenRow(1), "eins");
    EXPECT_EQ(screenRow(2), "zwei");
    EXPECT_EQ(screenRow(3), "");
    EXPECT_EQ(screenRow(25), shortPrompt);
    EXPECT_TRUE(show(1, 4, "x"));
}

TEST_F(HelpViewer, MissingEmptyOrTooLargePageGivesTheNotice)
{
    // The notice behaves like a text of one page: short prompt, and any key ends it.
    auto expectNotice = [&](int topic, int16_t number, const char* what) {
        EXPECT_FALSE(show(topic, number, "")) << what;
        EXPECT_EQ(screenRow(1), notice) << what;
        EXPECT_EQ(foreground(1, 1), 11) << what;
        EXPECT_EQ(screenRow(25), shortPrompt) << what;
        EXPECT_TRUE(show(topic, number, "x")) << what;
    };
    expectNotice(1, 3, "missing info/menu3.txt");
    page("menu6.txt", "");
    expectNotice(1, 6, "empty file");
    fs::create_directories(work.path() / "info" / "menu8.txt");
    expectNotice(1, 8, "a directory of that name");
    page("menu9.txt", "0123456789");
    // One byte less than the 10 the page needs.
    setMemoryLimit(9);
    expectNotice(1, 9, "larger than the largest free block");
    resetMemory();
    // The same file shows once the limit is gone, so the limit alone caused the notice.
    EXPECT_FALSE(show(1, 9, ""));
    EXPECT_EQ(screenRow(1), "0123456789");
}

TEST_F(HelpViewer, CodeCutOffByTheEndOfTheFile)
{
    // Neither the lone ESC nor the digit after it may appear behind "abc".
    const char* endings[] = {"abc\x1B", "abc\x1B" "1"};
    for (const char* text : endings) {
        page("menu10.txt", text);
        EXPECT_FALSE(show(1, 10, "")) << text;
        EXPECT_EQ(screenRow(1), "abc");
        EXPECT_EQ(screenRow(25), shortPrompt);
        EXPECT_TRUE(show(1, 10, "x")) << text;
    }
    // A complete code as the last three bytes takes effect and ends the text.
    page("menu10.txt", "abc\x1B" "12");
    EXPECT_FALSE(show(1, 10, ""));
    EXPECT_EQ(screenRow(25), shortPrompt);
    // A code colours only what follows it, so "abc" stays yellow.
    EXPECT_EQ(foreground(1, 1), 14);
}

TEST_F(HelpViewer, LargePageIsShownWhole)
{
    // 1000 lines of 40 bytes: 40,000 bytes, 44 pages; the last holds lines 990 to 1000.
    std::string text;
    for (int i = 1; i <= 1000; ++i) {
        std::string line = "Zeile " + std::to_string(i);
        // The dots pad each line to 38 characters, so that CR LF makes it 40 bytes whatever the
        // length of the number.
        text += line + std::string(38 - line.size(), '.') + "\r\n";
    }
    ASSERT_EQ(text.size(), 40000u);
    page("neuelm1.txt", text);
    EXPECT_FALSE(show(2, 1, std::string(43, 'x')));
    EXPECT_EQ(screenRow(1).substr(0, 9), "Zeile 990");
    EXPECT_EQ(screenRow(11).substr(0, 10), "Zeile 1000");
    EXPECT_EQ(screenRow(25), shortPrompt);
}

TEST_F(HelpViewer, FileNames)
{
    page("neuelm12.txt", "zwoelf");
    EXPECT_FALSE(show(2, 12, ""));
    EXPECT_EQ(screenRow(1), "zwoelf");
    // The number keeps two characters: 123 reads as 12.
    EXPECT_FALSE(show(2, 123, ""));
    EXPECT_EQ(screenRow(1), "zwoelf");
    // Names are matched ignoring case.
    page("MENU7.TXT", "sieben");
    EXPECT_FALSE(show(1, 7, ""));
    EXPECT_EQ(screenRow(1), "sieben");
}

TEST(HelpViewerLookup, InfoDirectoryServesWhenTheCurrentOneHasNoPages)
{
    // Declared before the work directory, so it is destroyed after it and exists as long as the
    // viewer may look there.
    TemporaryWorkDirectory pages;
    // The page lies directly in this directory, not in an info directory below it.
    writeFile(pages.path() / "menu5.txt", "ausgeliehen");
    TemporaryWorkDirectory work(pages.path().string());
    auto run = [] { return runScriptedCommand([] {}, "", [] { showHelp(1, 5); }); };
    EXPECT_FALSE(run());
    EXPECT_EQ(screenRow(1), "ausgeliehen");
    // A page below the current directory comes first.
    writeFile(work.path() / "info" / "menu5.txt", "eigene");
    // The search is made anew for each call: the page written since the first run is found at
    // once.
    EXPECT_FALSE(run());
    EXPECT_EQ(screenRow(1), "eigene");
}

} // namespace
