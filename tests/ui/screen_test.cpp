/*
 * Drives the text-screen input and output routines with scripted keys and checks what they return,
 * what they leave on the 80 by 25 screen and where the cursor stands. A typical test starts a
 * script, opens a window, calls one routine through runScripted and then reads the cells back.
 * runScripted gives true when the routine returned and false when the script ran out while it
 * still waited. A script without a final answer therefore freezes a routine in mid-input, so that
 * its prompts, defaults and markers can be inspected. Window, colour, cursor and the unread rest
 * of the script are shared state that lasts from one call to the next within a test.
 */
#include "ui/screen.h"

#include "bench/model.h"
#include "bench/placement.h"
#include "platform/cp437.h"
#include "platform/framebuffer.h"
#include "platform/iostatus.h"
#include "platform/keyboard.h"
#include "platform/textscreen.h"
#include "support/script.h"
#include "support/session.h"
#include "ui/keysource.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The low four bits of the attribute are the foreground colour; the mask drops the background, so
// 0x0E and 0x1E both count as yellow.
int foreground() { return textAttribute() & 0x0F; }

// ---- number entries ----

struct RealCase {
    const char* name;
    const char* script;
    double start;
    double expected;
    bool accepted;  // false: refused and asked again until the script ran out
};

class ReadRealConversion : public ::testing::TestWithParam<RealCase> {};

// A refused entry does not return: readReal asks again, finds no more keys and the run ends. The
// value must then still be the start value, which shows that nothing is stored before an entry is
// accepted.
TEST_P(ReadRealConversion, ConvertsOrAsksAgain)
{
    const RealCase& c = GetParam();
    startScript(c.script);
    messageWindow();
    double value = c.start;
    EXPECT_EQ(runScripted([&] { readReal("x= ", value); }), c.accepted);
    EXPECT_EQ(value, c.expected);
    // Holds for both outcomes: yellow is set after an accepted entry as well as while the routine
    // waits for the next one.
    EXPECT_EQ(foreground(), Colour::Yellow);
}

// Only leading blanks are tolerated, and an empty entry differs from one of blanks: the first
// keeps the value, the second is refused. In BackspaceEdits "13" loses its 3 and "2.5" is appended
// to the 1, giving 12.5. RefusedThenAccepted returns because the second entry, 7, is valid.
INSTANTIATE_TEST_SUITE_P(Cases, ReadRealConversion, ::testing::Values(
    RealCase{"EmptyKeepsTheValue", "<Enter>", 2.5, 2.5, true},
    RealCase{"LeadingBlanksAccepted", "  12.5<Enter>", 2.5, 12.5, true},
    RealCase{"TrailingBlankRefused", "12.5 <Enter>", 2.5, 2.5, false},
    RealCase{"LettersRefused", "abc<Enter>", 2.5, 2.5, false},
    RealCase{"Exponent", "1e3<Enter>", 0.0, 1000.0, true},
    RealCase{"SignedExponent", "-4.25E-2<Enter>", 0.0, -0.0425, true},
    RealCase{"PlusSign", "+7<Enter>", 0.0, 7.0, true},
    RealCase{"ExponentWithoutDigitsRefused", "1e<Enter>", 1.0, 1.0, false},
    RealCase{"SignAloneRefused", "-<Enter>", 1.0, 1.0, false},
    RealCase{"TwoPointsRefused", "1.2.3<Enter>", 1.0, 1.0, false},
    RealCase{"BlanksOnlyRefused", "   <Enter>", 1.0, 1.0, false},
    RealCase{"CommaRefused", "12,5<Enter>", 1.0, 1.0, false},
    RealCase{"BeyondDoubleRefused", "1e400<Enter>", 1.0, 1.0, false},
    RealCase{"BackspaceEdits", "13<Backspace>2.5<Enter>", 0.0, 12.5, true},
    RealCase{"RefusedThenAccepted", "abc<Enter>7<Enter>", 2.5, 7.0, true}),
    [](const ::testing::TestParamInfo<RealCase>& info) { return std::string(info.param.name); });

TEST(ReadReal, ShowsPromptAndGreyDefaultAndTypingCoversIt)
{
    // There is no Enter, so the run stops in the middle of the entry with the typed text and the
    // rest of the default both on the screen.
    startScript("ab");
    messageWindow();
    double value = 2.5;
    EXPECT_FALSE(runScripted([&] { readReal("x= ", value); }));
    // The default "    2.5000" starts at column 4; "ab" covers its first two cells.
    EXPECT_EQ(screenText(22, 1, 13), "x= ab  2.5000");
    // The prompt "x= " fills columns 1 to 3 in light red (0x0C), typed characters are yellow
    // (0x0E) and the uncovered default is dark grey (0x08). The default is ten cells wide and so
    // ends in column 13.
    EXPECT_EQ(screenAttribute(1, 22), 0x0C);
    EXPECT_EQ(screenAttribute(3, 22), 0x0C);
    EXPECT_EQ(screenAttribute(4, 22), 0x0E);
    EXPECT_EQ(screenAttribute(5, 22), 0x0E);
    EXPECT_EQ(screenAttribute(6, 22), 0x08);
    EXPECT_EQ(screenAttribute(13, 22), 0x08);
}

TEST(ReadReal, RefusedEntryIsClearedAndTheGreyDefaultReappears)
{
    startScript("abc<Enter>");
    messageWindow();
    double value = 2.5;
    EXPECT_FALSE(runScripted([&] { readReal("x= ", value); }));
    EXPECT_EQ(screenRow(22), "x=     2.5000");
    for (int column = 4; column <= 13; ++column)
        EXPECT_EQ(screenAttribute(column, 22), 0x08) << column;
    // The cursor is back on the first cell of the default, directly after the three-character
    // prompt, ready for the next attempt.
    EXPECT_EQ(cursorScreenColumn(), 4);
    EXPECT_EQ(cursorScreenRow(), 22);
}

TEST(ReadReal, PromptIsCutToSixtyCharacters)
{
    startScript("");
    // The message area is only 58 columns wide. On the full screen the 60 prompt characters and
    // the ten cells of the default fit on one row, so the cut can be seen without wrapping.
    fullScreenWindow();
    double value = 1.0;
    EXPECT_FALSE(runScripted([&] { readReal(std::string(70, 'P'), value); }));
    EXPECT_EQ(screenRow(1), std::string(60, 'P') + "    1.0000");
}

struct IntegerCase {
    const char* name;
    const char* script;
    int16_t start;
    int16_t expected;
    bool accepted;
};

class ReadIntegerConversion : public ::testing::TestWithParam<IntegerCase> {};

// Follows the same pattern as the real-number test: false from runScripted means that the entry
// was refused, and the start value 5 has to survive it.
TEST_P(ReadIntegerConversion, ConvertsOrAsksAgain)
{
    const IntegerCase& c = GetParam();
    startScript(c.script);
    messageWindow();
    int16_t value = c.start;
    EXPECT_EQ(runScripted([&] { readInteger("n= ", value); }), c.accepted);
    EXPECT_EQ(value, c.expected);
}

// The limits are those of a signed 16-bit number, and hexadecimal entries follow them too: $8000
// is 32768, one above the largest value, and is refused instead of wrapping to -32768. The value
// decides, not the length, so thirteen digits that amount to -12 are accepted.
INSTANTIATE_TEST_SUITE_P(Cases, ReadIntegerConversion, ::testing::Values(
    IntegerCase{"EmptyKeepsTheValue", "<Enter>", 5, 5, true},
    IntegerCase{"Decimal", "42<Enter>", 5, 42, true},
    IntegerCase{"LeadingBlanks", "  42<Enter>", 5, 42, true},
    IntegerCase{"TrailingBlankRefused", "42 <Enter>", 5, 5, false},
    IntegerCase{"Hexadecimal", "$1F<Enter>", 5, 31, true},
    IntegerCase{"HexadecimalLowerCase", "$ff<Enter>", 5, 255, true},
    IntegerCase{"DollarAloneRefused", "$<Enter>", 5, 5, false},
    IntegerCase{"PointRefused", "12.0<Enter>", 5, 5, false},
    IntegerCase{"LettersRefused", "abc<Enter>", 5, 5, false},
    IntegerCase{"Largest", "32767<Enter>", 5, 32767, true},
    IntegerCase{"BeyondTheRangeRefused", "32768<Enter>", 5, 5, false},
    IntegerCase{"Smallest", "-32768<Enter>", 5, -32768, true},
    IntegerCase{"BelowTheRangeRefused", "-32769<Enter>", 5, 5, false},
    IntegerCase{"HexBeyondTheRangeRefused", "$8000<Enter>", 5, 5, false},
    IntegerCase{"ManyDigitsRefused", "99999999999999999999<Enter>", 5, 5, false},
    IntegerCase{"LeadingZeros", "-0000000000012<Enter>", 5, -12, true},
    IntegerCase{"RefusedThenAccepted", "12.0<Enter>-3<Enter>", 5, -3, true}),
    [](const ::testing::TestParamInfo<IntegerCase>& info) { return std::string(info.param.name); });

TEST(ReadInteger, ShowsNoDefaultAndTypesInYellow)
{
    // The second entry is left open, so the screen shows the state after one refusal and one newly
    // typed digit.
    startScript("abc<Enter>7");
    messageWindow();
    int16_t value = 5;
    EXPECT_FALSE(runScripted([&] { readInteger("n= ", value); }));
    // The refused "abc" was cleared; only the new "7" stands after the prompt.
    EXPECT_EQ(screenRow(22), "n= 7");
    EXPECT_EQ(screenAttribute(1, 22), 0x0C);
    EXPECT_EQ(screenAttribute(4, 22), 0x0E);
}

// ---- yes/no, pause, waiting ----

struct YesNoCase {
    const char* name;
    const char* script;
    bool answered;
    bool answer;
    const char* text;
};

class AskYesNo : public ::testing::TestWithParam<YesNoCase> {};

TEST_P(AskYesNo, OnlyJAndNAnswer)
{
    const YesNoCase& c = GetParam();
    startScript(c.script);
    messageWindow();
    // Starts as the opposite of the expected answer, so the comparison below can succeed only if
    // askYesNo delivered the right one.
    bool answer = !c.answer;
    EXPECT_EQ(runScripted([&] { answer = askYesNo(); }), c.answered);
    if (c.answered) {
        EXPECT_EQ(answer, c.answer);
    }
    // Checked for unanswered scripts as well: ignored keys must leave no trace, so the row stays
    // empty until J or N is pressed.
    EXPECT_EQ(screenRow(22), c.text);
}

// In OthersIgnored the "y" is passed over like the "x" before it; only the final "n" ends the
// question. Enter and Esc, and the clicks that stand for them, give no default answer.
INSTANTIATE_TEST_SUITE_P(Cases, AskYesNo, ::testing::Values(
    YesNoCase{"SmallJ", "j", true, true, "Ja"},
    YesNoCase{"CapitalJ", "J", true, true, "Ja"},
    YesNoCase{"SmallN", "n", true, false, "Nein"},
    YesNoCase{"CapitalN", "N", true, false, "Nein"},
    YesNoCase{"OthersIgnored", "<Enter><Esc><Click:L><Click:R><F1><Mouse:0,61>xyn", true, false, "Nein"},
    YesNoCase{"EnterEscClicksDoNotAnswer", "<Enter><Esc><Click:L><Click:R>", false, false, ""}),
    [](const ::testing::TestParamInfo<YesNoCase>& info) { return std::string(info.param.name); });

TEST(AskYesNoText, NoLineEndFollows)
{
    startScript("j");
    messageWindow();
    writeText("Frage? ");
    ASSERT_TRUE(runScripted([] { askYesNo(); }));
    EXPECT_EQ(screenRow(22), "Frage? Ja");
    // whereX and whereY count within the window, screenRow on the whole screen: "Frage? Ja" has
    // nine characters, so the cursor waits in column 10 of window row 1, which is screen row 22.
    EXPECT_EQ(whereX(), 10);
    EXPECT_EQ(whereY(), 1);
}

TEST(PressAnyKey, PromptsInWhiteOnTheLastRowAndTakesAnyEvent)
{
    // Motion of 61 mickeys is just enough to become a cursor key event, and that already counts as
    // a key press here.
    startScript("<Mouse:0,61>");
    fullScreenWindow();
    ASSERT_TRUE(runScripted([] { pressAnyKey(); }));
    EXPECT_EQ(screenRow(25), "Weiter mit Tastendruck");
    EXPECT_EQ(screenAttribute(1, 25), 0x0F);
    EXPECT_EQ(foreground(), Colour::Yellow);
}

TEST(PressAnyKey, InAShortWindowTheCursorStaysWhereItIs)
{
    // One event for each of the two pressAnyKey calls: the first takes the "x", the second the
    // right click.
    startScript("x<Click:R>");
    setTextWindow(1, 1, 80, 2);
    gotoXY(5, 1);
    ASSERT_TRUE(runScripted([] { pressAnyKey(); }));
    EXPECT_EQ(screenRow(1), "    Weiter mit Tastendruck");
    // The message area has four rows: the prompt goes where the cursor stands.
    messageWindow();
    // The line end moves the cursor to the second window row, which is screen row 23; the prompt
    // is expected there and not on row 25.
    writeLine("Meldung");
    ASSERT_TRUE(runScripted([] { pressAnyKey(); }));
    EXPECT_EQ(screenRow(23), "Weiter mit Tastendruck");
    EXPECT_EQ(screenRow(25), "");
}

TEST(WaitForKey, EndsOnACharacterOrACodeOfItsSets)
{
    // The first wait discards "a", F2 and Enter and stops at "q". F1 must remain unread, because
    // the second wait continues in the same script.
    startScript("a<F2><Enter>q<F1>");
    KeyEvent event;
    ASSERT_TRUE(runScripted([&] { event = waitForKey(keySet({'q'}), KeySet{}); }));
    EXPECT_EQ(event.character, 'q');
    ASSERT_TRUE(runScripted([&] { event = waitForKey(KeySet{}, keySet({Key::F1})); }));
    // Events that carry a key code have the character 27, so a caller has to look at the key to
    // tell F1 from the others.
    EXPECT_EQ(event.character, 27);
    EXPECT_EQ(event.key, Key::F1);
}

// ---- selection menus ----

struct MenuCase {
    const char* name;
    const char* script;
    int16_t startRow;
    int choice;
    bool helpWanted;
    int16_t finalRow;
};

class MenuSelect : public ::testing::TestWithParam<MenuCase> {};

// The row is passed by reference and comes back as the place where the selection ended, while the
// choice counts from 1 at the first row: row 7 in a menu that starts on row 3 is choice 5.
TEST_P(MenuSelect, MovesTheMarkerAndChooses)
{
    const MenuCase& c = GetParam();
    startScript(c.script);
    int16_t row = c.startRow;
    MenuChoice result;
    ASSERT_TRUE(runScripted([&] { result = menuSelect(3, 21, row, EscLabel::End); }));
    EXPECT_EQ(result.choice, c.choice);
    EXPECT_EQ(result.helpWanted, c.helpWanted);
    EXPECT_EQ(row, c.finalRow);
    EXPECT_EQ(foreground(), Colour::Yellow);
    // While it waits the menu writes its key help into the message area, so the full-height window
    // has to be in force again when it returns.
    EXPECT_EQ(windowTop(), 1);
    EXPECT_EQ(windowBottom(), 25);
    EXPECT_EQ(screenText(c.finalRow, 1, 1), " ");  // the marker is erased
}

// Rows 3 to 21 make 19 choices. Up from row 3 wraps to row 21, and 21 - 3 + 1 = 19. Esc gives the
// same result from whatever row it is pressed on in these cases, since it selects the last row and
// moves the marker there. F1 keeps the row and sets only the help flag.
INSTANTIATE_TEST_SUITE_P(Cases, MenuSelect, ::testing::Values(
    MenuCase{"Enter", "<Enter>", 3, 1, false, 3},
    MenuCase{"UpOnTheFirstRowWraps", "<Up><Enter>", 3, 19, false, 21},
    MenuCase{"DownOnTheLastRowWraps", "<Down><Enter>", 21, 1, false, 3},
    MenuCase{"KeypadEightIsUp", "8<Enter>", 3, 19, false, 21},
    MenuCase{"KeypadTwoIsDown", "22<Enter>", 3, 3, false, 5},
    MenuCase{"EscChoosesTheLastRow", "<Esc>", 5, 19, false, 21},
    MenuCase{"F1OnTheCurrentRow", "<Down><F1>", 6, 5, true, 7},
    MenuCase{"MouseDownThenLeftClick", "<Mouse:0,61><Click:L>", 3, 2, false, 4},
    MenuCase{"RightClickIsEsc", "<Click:R>", 3, 19, false, 21},
    MenuCase{"SidewaysIsIgnored", "<Mouse:200,0><Mouse:-200,0><Left><Right>x9<Tab><Enter>", 3, 1, false, 3}),
    [](const ::testing::TestParamInfo<MenuCase>& info) { return std::string(info.param.name); });

// A key bound by the caller ends the selection with its code and the marker where it stood;
// without the binding the same key is ignored.
TEST(MenuSelectBoundKeys, ABoundKeyEndsTheSelectionOnTheCurrentRow)
{
    // Down moves the marker from row 3 to row 4, F3 is not bound and is skipped, and F2 ends the
    // selection with choice 4 - 3 + 1 = 2.
    startScript("<Down><F3><F2>");
    int16_t row = 3;
    MenuChoice result;
    ASSERT_TRUE(runScripted([&] { result = menuSelect(3, 21, row, EscLabel::End, keySet({Key::F2})); }));
    EXPECT_EQ(result.boundKey, Key::F2);
    EXPECT_EQ(result.choice, 2);
    EXPECT_FALSE(result.helpWanted);
    EXPECT_EQ(row, 4);
    EXPECT_EQ(screenText(4, 1, 1), " ");

    // The row is still 4 from the first selection, so Enter gives choice 2 again. A changed row
    // would show that the unbound F2 had an effect.
    startScript("<F2><Enter>");
    ASSERT_TRUE(runScripted([&] { result = menuSelect(3, 21, row, EscLabel::End); }));
    EXPECT_EQ(result.boundKey, Key::None);
    EXPECT_EQ(result.choice, 2);
}

struct EscLabelCase {
    EscLabel escLabel;
    const char* label;
};

class MenuKeyHelp : public ::testing::TestWithParam<EscLabelCase> {};

TEST_P(MenuKeyHelp, WritesTheKeyHelpInTheMessageArea)
{
    // With no keys at all the menu stops at its first wait, before it would erase the marker on
    // leaving.
    startScript("");
    int16_t row = 5;
    EXPECT_FALSE(runScripted([&] { menuSelect(3, 21, row, GetParam().escLabel); }));
    EXPECT_EQ(screenRow(22), "");
    EXPECT_EQ(screenRow(23), std::string("Cursortasten ↑,↓:  Bewege Cursor »,  Esc-Taste: ") + GetParam().label);
    EXPECT_EQ(screenRow(24), "Enter-Taste:  gewählten Punkt bearbeiten");
    EXPECT_EQ(screenRow(25), "F1-Taste:  Informationen zum gewählten Punkt");
    // Colours: green words, light red key names, the light blue marker sign.
    const int green = 0x02, red = 0x0C, blue = 0x09;
    // Pairs of column and attribute, mostly on both sides of a colour change: the arrows stand in
    // columns 14 and 16 with a green comma between them, "Esc" fills 38 to 40, and the label
    // begins in 49. Columns count screen cells, not bytes of the literal.
    const std::pair<int, int> row23[] = {{1, green}, {13, green}, {14, red}, {15, green}, {16, red},
                                         {17, green}, {33, green}, {34, blue}, {35, green}, {38, red},
                                         {40, red}, {41, green}, {49, green}};
    for (auto [column, attribute] : row23)
        EXPECT_EQ(screenAttribute(column, 23), attribute) << column;
    EXPECT_EQ(screenAttribute(5, 24), red);
    EXPECT_EQ(screenAttribute(6, 24), green);
    EXPECT_EQ(screenAttribute(2, 25), red);
    EXPECT_EQ(screenAttribute(3, 25), green);
    // While waiting: the marker on its row, a black blank after it, the cursor in column 2.
    EXPECT_EQ(screenText(5, 1, 1), "»");
    EXPECT_EQ(screenAttribute(1, 5), 0x09);
    EXPECT_EQ(screenAttribute(2, 5), 0x00);
    EXPECT_EQ(cursorScreenColumn(), 2);
    EXPECT_EQ(cursorScreenRow(), 5);
}

INSTANTIATE_TEST_SUITE_P(Labels, MenuKeyHelp, ::testing::Values(
    EscLabelCase{EscLabel::End, "Ende"}, EscLabelCase{EscLabel::MainMenu, "Hauptmenü"},
    EscLabelCase{EscLabel::Continue, "Weiter"}));

struct PickCase {
    const char* name;
    const char* script;
    int choice;
};

class ListPick : public ::testing::TestWithParam<PickCase> {};

// Unlike menuSelect, listPick takes no start row from its caller; it begins on the first row it is
// given and returns only the choice.
TEST_P(ListPick, StartsOnTheFirstRowAndWraps)
{
    startScript(GetParam().script);
    setTextWindow(41, 5, 80, 20);
    gotoXY(1, 8);
    int choice = 0;
    ASSERT_TRUE(runScripted([&] { choice = listPick(2, 6); }));
    EXPECT_EQ(choice, GetParam().choice);
    EXPECT_EQ(foreground(), Colour::Yellow);
}

// Rows 2 to 6 make five choices, so Up from the first gives 5. Esc, F1 and the right click do not
// leave the list; a choice has to be made.
INSTANTIATE_TEST_SUITE_P(Cases, ListPick, ::testing::Values(
    PickCase{"Enter", "<Enter>", 1},
    PickCase{"UpWraps", "<Up><Enter>", 5},
    PickCase{"DownAndKeypad", "<Down>2<Enter>", 3},
    PickCase{"KeypadEightWraps", "8<Enter>", 5},
    PickCase{"DownOnTheLastRowWraps", "<Up><Down><Enter>", 1},
    PickCase{"EscAndF1AreIgnored", "<Esc><F1><Click:R><Down><Enter>", 2},
    PickCase{"MouseClick", "<Mouse:0,61><Click:L>", 2}),
    [](const ::testing::TestParamInfo<PickCase>& info) { return std::string(info.param.name); });

TEST(ListPickScreen, WritesItsKeyHelpAtTheCursorAndTheMarkerInTheWindow)
{
    startScript("");
    // The rows passed to listPick count within this window: its row 2 is screen row 6, where the
    // marker is expected. The cursor row 8 is screen row 12, and the key help begins one row below
    // it.
    setTextWindow(41, 5, 80, 20);
    gotoXY(1, 8);
    EXPECT_FALSE(runScripted([] { listPick(2, 6); }));
    EXPECT_EQ(screenText(13, 41, 80), "↑,↓ :  Bewegen des Cursors »            ");
    EXPECT_EQ(screenText(14, 41, 80), "Enter :  Punkt bearbeiten               ");
    EXPECT_EQ(screenAttribute(41, 13), 0x0C);
    EXPECT_EQ(screenAttribute(42, 13), 0x02);
    EXPECT_EQ(screenAttribute(68, 13), 0x09);
    EXPECT_EQ(screenAttribute(41, 14), 0x0C);
    EXPECT_EQ(screenText(6, 41, 41), "»");
}

// ---- element list ----

void putElements(int count)
{
    // Positions rise by 10 with the number, so the list order matches the numbering. A failed
    // ASSERT leaves only this helper, not the test that called it.
    for (int n = 1; n <= count; ++n) {
        Element* element = newElementRecord();
        ASSERT_NE(element, nullptr);
        element->position = 10.0 * n;
        element->name = "Blende Nummer " + std::to_string(n);
        ASSERT_TRUE(linkElement(element));
    }
}

void expectMessageAreaOpen(bool yellow = true)
{
    // The window limits are screen coordinates, whereas the cursor position below is relative to
    // the window, so 1, 1 means screen column 1 of row 22.
    EXPECT_EQ(windowLeft(), 1);
    EXPECT_EQ(windowTop(), 22);
    EXPECT_EQ(windowRight(), 58);
    EXPECT_EQ(windowBottom(), 25);
    EXPECT_EQ(whereX(), 1);
    EXPECT_EQ(whereY(), 1);
    if (yellow) {
        EXPECT_EQ(foreground(), Colour::Yellow);
    }
}

TEST(ShowElementList, EmptyBench)
{
    startScript("");
    showElementList();
    EXPECT_EQ(screenRow(2), "");
    // The list window begins in column 45, which puts 44 blanks before its text when the whole row
    // is read.
    EXPECT_EQ(screenRow(3), std::string(44, ' ') + "Keine Elemente");
    EXPECT_EQ(screenRow(4), std::string(44, ' ') + "vorhanden");
    EXPECT_EQ(screenAttribute(45, 3), 0x07);
    expectMessageAreaOpen();
}

TEST(ShowElementList, OneElementWithItsRoundedPosition)
{
    startScript("");
    Element* element = newElementRecord();
    element->position = 12.5;  // a half: shown as 13
    // The name is converted to code page 437 before it is stored, since the umlaut takes two bytes
    // in a UTF-8 literal but one cell on the screen.
    element->name = cp437("Dünne Linse");
    ASSERT_TRUE(linkElement(element));
    showElementList();
    EXPECT_EQ(screenRow(2), std::string(44, ' ') + "Nr.  Pos.  Element");
    EXPECT_EQ(screenRow(3), std::string(44, ' ') + " 1:    13  Dünne Linse");
    EXPECT_EQ(screenRow(4), "");
    EXPECT_EQ(screenAttribute(45, 3), 0x07);
    expectMessageAreaOpen();
}

TEST(ShowElementList, ThirtyElementsShowTheFirstTwentyThree)
{
    startScript("");
    putElements(30);
    // The side area has 24 rows, 2 to 25. The heading takes the first, which leaves rows 3 to 25
    // for 23 elements.
    showElementList();
    EXPECT_EQ(screenText(3, 45, 80), " 1:    10  Blende Nummer 1          ");
    EXPECT_EQ(screenText(21, 45, 80), "19:   190  Blende Nummer 19         ");
    // Elements 20 ... 23 stand on rows 22 ... 25, whose columns 45 ... 58 the message area
    // cleared again: "20:   200  Ble" is gone, "nde Nummer 20" is left.
    for (int n = 20; n <= 23; ++n) {
        EXPECT_EQ(screenText(n + 2, 45, 58), std::string(14, ' ')) << n;
        EXPECT_EQ(screenText(n + 2, 59, 80), "nde Nummer " + std::to_string(n) + "         ") << n;
    }
    for (int row = 1; row <= 25; ++row)
        EXPECT_EQ(screenRow(row).find("Nummer 24"), std::string::npos) << row;
    expectMessageAreaOpen();
}

// ---- screen areas ----

TEST(ScreenAreas, MessageWindowClearsItsAreaOnly)
{
    startScript("");
    // Marks the first and last cells of the message area, and one cell just outside it, to show
    // that clearing reaches both corners and stops at column 58.
    gotoXY(1, 22);
    writeText("a");
    gotoXY(58, 25);
    writeText("bc");  // b in column 58, c in 59
    messageWindow();
    EXPECT_EQ(screenText(22, 1, 1), " ");
    EXPECT_EQ(screenText(25, 58, 59), " c");
    // The colour is left out here, because opening the message area is not expected to choose one;
    // showElementList is held to yellow.
    expectMessageAreaOpen(false);
}

TEST(ScreenAreas, ListWindowIsTheSideArea)
{
    startScript("");
    listWindow();
    EXPECT_EQ(windowLeft(), 45);
    EXPECT_EQ(windowTop(), 2);
    EXPECT_EQ(windowRight(), 80);
    EXPECT_EQ(windowBottom(), 25);
    fullScreenWindow();
    EXPECT_EQ(windowLeft(), 1);
    EXPECT_EQ(windowRight(), 80);
}

TEST(ScreenAreas, ClearScreenClearsTheGraphicsScreenWhileAGraphicsModeIsOpen)
{
    startScript("");
    writeText("Text");
    // textMode() gives access to the flag itself, and clearScreen goes by it: while it is false
    // the pixels are cleared and the text cells keep their contents.
    textMode() = false;
    framebufferPixels()[1000] = 5;
    clearScreen();
    EXPECT_EQ(framebufferPixels()[1000], 0);
    EXPECT_EQ(screenRow(1), "Text");
    // The flag has to be set back before the second call, which then clears the text that the
    // first one left alone.
    textMode() = true;
    clearScreen();
    EXPECT_EQ(screenRow(1), "");
}

TEST(IoStatus, ReadingTheStatusResetsIt)
{
    setIoStatus(2);
    // The order of these two checks is the test: the first call reports the failure and resets the
    // status, so the second finds success. A caller that needs the result twice must keep it.
    EXPECT_FALSE(ioSucceeded());
    EXPECT_TRUE(ioSucceeded());
}

} // namespace
