/*
 * Turns the blocking key events of the key source into the dialogs' input: prompted numbers,
 * yes/no answers, menu and list choices; it also lays out the text windows these use. Both
 * selection routines run the same loop: draw the marker, wait in waitForKey, erase the marker,
 * then move or stop. The number prompts read a line and repeat until convertReal or convertInteger
 * accepts it or the line is empty. Routines leave the text window and colour changed for whoever
 * writes next, so the order of window calls matters. The text-mode flag and the one-shot menu
 * notice are shared state, put back by the registered reset.
 */
#include "ui/screen.h"

#include "bench/model.h"
#include "bench/placement.h"
#include "platform/backend.h"
#include "platform/cp437.h"
#include "platform/graph.h"
#include "platform/iostatus.h"
#include "platform/lineinput.h"
#include "platform/resets.h"
#include "platform/textscreen.h"
#include "ui/extras.h"
#include "ui/format.h"
#include "ui/keysource.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <optional>
#include <string>

namespace {

// Handed out by reference through textMode(), so code elsewhere can switch it; clearScreen chooses
// what to clear by it.
bool theTextMode = true;
// What the next menu selection shows in the free first line of its key help.
std::string theMenuNotice;
int theMenuNoticeColour = 0;

constexpr std::size_t maxPromptLength = 60;
// The heading takes the first of the side area's 24 rows, which leaves 23 for elements.
constexpr int shownElements = 23;
// The widest position of the side list: "-1.000e+300" and ten digits in fixed form.
constexpr int positionWidth = 11;
// The side area's size (columns 45-80, rows 2-25).
constexpr std::size_t listColumns = 36;
constexpr int listRows = 24;

void colour(int c) { setTextColour(c); }

void put(int c, std::string_view text)
{
    setTextColour(c);
    writeText(text);
}

// Returns a view into the caller's text, so that text must outlive the result. Shorter prompts
// pass unchanged.
std::string_view cutPrompt(std::string_view prompt)
{
    return prompt.substr(0, std::min(prompt.size(), maxPromptLength));
}

std::size_t skipBlanks(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    return i;
}

// Compares plain ASCII, so neither the locale nor a CP437 byte that is negative as a char can
// disturb it.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The widest default of a number prompt whose entry starts in column x of the window: the rest
// of its row but the last column, so it never wraps; at least the notices' 11.
int defaultWidth(int x) { return std::max(windowRight() - windowLeft() + 1 - x, 11); }

// The notice colour needs no reset: it is read only when the notice is not empty, and
// setMenuNotice sets both together.
const ResetRegistration registration{ResetLayer::Ui, "screen", [] {
    theTextMode = true;
    theMenuNotice.clear();
}};

} // namespace

// The standard decimal conversion: blanks, sign, digits with an optional point, exponent.
std::optional<double> convertReal(std::string_view text)
{
    std::size_t i = skipBlanks(text);
    // Leading blanks stay out of the text converted below, but the sign belongs to it.
    std::size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    int digits = 0;
    while (i < text.size() && isDigit(text[i])) { ++i; ++digits; }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) { ++i; ++digits; }
    }
    // Digits on either side of the point are enough: "5." and ".5" pass, while "", "-" and "."
    // fail here.
    if (digits == 0)
        return std::nullopt;
    // Once an "e" is there, at least one exponent digit must follow: "1e3" passes, "1e" and "1e+"
    // do not.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        int exponentDigits = 0;
        while (i < text.size() && isDigit(text[i])) { ++i; ++exponentDigits; }
        if (exponentDigits == 0)
            return std::nullopt;
    }
    // Anything left over, even a trailing blank, makes the text invalid. Having checked the syntax
    // here also keeps out forms strtod itself would take, such as "inf", "nan" or "0x10".
    if (i != text.size())
        return std::nullopt;
    // strtod needs a terminated string, which a string_view does not promise, hence the copy.
    std::string number(text.substr(start, i - start));
    // The decimal point is always ".", whatever locale a backend has set.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    double value = cLocale ? strtod_l(number.c_str(), nullptr, cLocale) : std::strtod(number.c_str(), nullptr);
    if (!std::isfinite(value))  // beyond the range of a double: asked again
        return std::nullopt;
    return value;
}

// Blanks, sign, then decimal digits or "$" and hexadecimal digits; 16-bit range only.
std::optional<int16_t> convertInteger(std::string_view text)
{
    std::size_t i = skipBlanks(text);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    }
    // Catches an empty text as well as a lone sign or a lone "$", which would otherwise count as
    // 0.
    if (i == text.size())
        return std::nullopt;
    long value = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        int digit;
        if (isDigit(c)) digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return std::nullopt;
        value = value * base + digit;
        // Tested after every digit so that a long entry cannot overflow. 32768 itself has to pass,
        // because the sign is applied only after the loop: "-32768" is valid, while "32768" fails
        // the range test below.
        if (value > 32768)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > 32767 || value < -32768)
        return std::nullopt;
    return static_cast<int16_t>(value);
}

namespace {

// Marks a row in columns 1 and 2 and parks the cursor in column 2. The text colour is Black
// afterwards, so a selection sets yellow again before it returns.
void writeMarker(int row)
{
    gotoXY(1, row);
    put(Colour::LightBlue, "\xAF");
    put(Colour::Black, " ");
    gotoXY(2, row);
}

// Blanks column 1 only; the cursor ends in column 2, where a caller may go on writing over the
// chosen row.
void eraseMarker(int row)
{
    gotoXY(1, row);
    writeText(" ");
}

// Whether a click stands on the screen cells of columns left..right, rows top..bottom.
bool clickWithin(const KeyEvent& click, int left, int right, int top, int bottom)
{
    return click.at.column >= left && click.at.column <= right && click.at.row >= top && click.at.row <= bottom;
}

} // namespace

bool& textMode() { return theTextMode; }

void clearScreen()
{
    if (theTextMode)
        clearWindow();
    else
        clearDevice();
}

void fullScreenWindow() { setTextWindow(1, 1, screenColumns, screenRows); }

void messageWindow()
{
    setTextWindow(1, 22, 58, 25);
    clearScreen();
    gotoXY(1, 1);
}

void listWindow() { setTextWindow(sideAreaColumn, 2, screenColumns, 25); }

KeySet keySet(std::initializer_list<int> characters)
{
    KeySet set;
    // The mask keeps the index inside the 256 bits, as set() throws beyond them, and it maps a
    // sign-extended char to its byte: -124 becomes 132.
    for (int c : characters)
        set.set(static_cast<std::size_t>(c & 0xFF));
    return set;
}

KeySet keySet(std::initializer_list<Key> keys)
{
    KeySet set;
    for (Key k : keys)
        set.set(keyByte(k));
    return set;
}

// An event passes on either test, and others are dropped. Since special keys and mouse events all
// carry character 27, a `characters` set holding 27 would let every one of them through.
KeyEvent waitForKey(const KeySet& characters, const KeySet& keys)
{
    for (;;) {
        KeyEvent event = readKeyEvent();
        if (characters.test(event.character) || keys.test(keyByte(event.key)))
            return event;
    }
}

bool askYesNo()
{
    // Only the character is looked at, so Esc, Enter and mouse clicks, all arriving as 27, do not
    // answer the question.
    uint8_t c = 0;
    do
        c = readKeyEvent().character;
    while (c != 'j' && c != 'J' && c != 'n' && c != 'N');
    bool yes = c == 'j' || c == 'J';
    writeText(yes ? "Ja" : "Nein");
    pauseMilliseconds(100);
    return yes;
}

bool confirmedWhenAsking(std::string_view question)
{
    if (!extraOn(Extra::Confirmations))
        return true;
    put(Colour::LightCyan, question);
    // The answer word is written in the question's light cyan; yellow returns only afterwards.
    const bool yes = askYesNo();
    colour(Colour::Yellow);
    return yes;
}

void readReal(std::string_view prompt, double& value, int decimals)
{
    put(Colour::LightRed, cutPrompt(prompt));
    // The place right behind the prompt, kept so that each new attempt starts there and wipes the
    // rejected entry.
    int x = whereX(), y = whereY();
    for (;;) {
        gotoXY(x, y);
        clearToEndOfLine();
        // The grey default is only painted, then the cursor goes back to its start so that typing
        // covers it. After a prompt of the full 60 columns in an 80-column window, x is 61 and 19
        // columns remain for it.
        put(Colour::DarkGrey, numberText(value, 10, decimals, defaultWidth(x)));
        gotoXY(x, y);
        colour(Colour::Yellow);
        std::string line =
            readLine(255, extraOn(Extra::EntryReplacesDefault) ? FieldStart::ClearOnFirstKey : FieldStart::Keep);
        // Keeps the stored value, not the rounded one on show: with four decimals 2.41734 appears
        // as 2.4173, yet Enter leaves 2.41734. A line of blanks is not empty and is asked again.
        if (line.empty())
            return;
        if (std::optional<double> number = convertReal(line)) {
            value = *number;
            return;
        }
    }
}

// Works like readReal but shows no default, so the prompt has to tell the user the current value
// if that matters.
void readInteger(std::string_view prompt, int16_t& value)
{
    put(Colour::LightRed, cutPrompt(prompt));
    colour(Colour::Yellow);
    int x = whereX(), y = whereY();
    for (;;) {
        gotoXY(x, y);
        clearToEndOfLine();
        std::string line = readLine(255);
        if (line.empty())
            return;
        if (std::optional<int16_t> number = convertInteger(line)) {
            value = *number;
            return;
        }
    }
}

void pressAnyKey()
{
    gotoXY(1, 25);
    put(Colour::White, "Weiter mit Tastendruck");
    colour(Colour::Yellow);
    // Any single event goes on, including a click or a cursor key made from mouse motion.
    readKeyEvent();
}

// `row` is both input and output: the marker starts there, and the last position is written back,
// so a caller that keeps the variable reopens the menu on the same entry. It must lie in
// firstRow..lastRow on entry, as it is not checked.
MenuChoice menuSelect(int firstRow, int lastRow, int16_t& row, EscLabel escLabel, const KeySet& boundKeys,
                      int lastColumn)
{
    messageWindow();
    put(Colour::Green, "");
    if (!theMenuNotice.empty()) {
        put(theMenuNoticeColour, theMenuNotice);
        // Cleared once shown, so the notice appears in one menu only.
        theMenuNotice.clear();
    }
    writeLine();
    put(Colour::Green, "Cursortasten ");
    put(Colour::LightRed, "\x18");
    put(Colour::Green, ",");
    put(Colour::LightRed, "\x19");
    put(Colour::Green, ":  Bewege Cursor ");
    put(Colour::LightBlue, "\xAF");
    put(Colour::Green, ",  ");
    put(Colour::LightRed, "Esc");
    put(Colour::Green, "-Taste: ");
    switch (escLabel) {
    case EscLabel::End: writeText("Ende"); break;
    case EscLabel::MainMenu: writeText(cp437("Hauptmenü")); break;
    case EscLabel::Continue: writeText("Weiter"); break;
    }
    writeLine();
    put(Colour::LightRed, "Enter");
    put(Colour::Green, cp437("-Taste:  gewählten Punkt bearbeiten"));
    writeLine();
    put(Colour::LightRed, "F1");
    put(Colour::Green, cp437("-Taste:  Informationen zum gewählten Punkt"));
    // The marker rows are screen rows, so the message window must be left before the loop; the
    // full-screen window also stays set on return.
    fullScreenWindow();

    static const KeySet characters = keySet({'2', '8'});
    static const KeySet menuKeys = keySet({Key::Enter, Key::Esc, Key::F1, Key::Up, Key::Down});
    const KeySet keys = menuKeys | boundKeys;
    MenuChoice result;
    for (;;) {
        writeMarker(row);
        const KeyEvent event = waitForKey(characters, keys);
        eraseMarker(row);
        // Has to come before the key handling: a click also carries Enter, and would otherwise
        // choose the marked row instead of the one under the pointer. With "Maus zeigt" off the
        // click has no pointing and does act as plain Enter.
        if (event.pointing == Pointing::Click) {
            if (!clickWithin(event, 1, lastColumn, firstRow, lastRow))
                continue;
            row = static_cast<int16_t>(event.at.row);
            eraseMarker(row);  // the cursor where Enter on that row leaves it
            break;
        }
        result.helpWanted = event.key == Key::F1;
        // A key that the menu itself uses keeps its menu meaning even when bound. A bound key
        // leaves the row alone, so `choice` still names the marked entry it applies to.
        if (boundKeys.test(keyByte(event.key)) && !menuKeys.test(keyByte(event.key))) {
            result.boundKey = event.key;
            break;
        }
        // The digits 8 and 2 serve as Up and Down.
        Key key = event.character == '8' ? Key::Up : event.character == '2' ? Key::Down : event.key;
        // Both ends wrap: with rows 3 to 14, Up on 3 goes to 14 and Down on 14 to 3. Esc yields
        // the same choice as Enter on the last row, so the last entry should be the one that
        // leaves the menu.
        if (key == Key::Up) row = row > firstRow ? row - 1 : lastRow;
        else if (key == Key::Down) row = row < lastRow ? row + 1 : firstRow;
        else if (key == Key::Esc) row = static_cast<int16_t>(lastRow);
        if (key == Key::Enter || key == Key::Esc || result.helpWanted)
            break;
    }
    // Rows become 1-based entries: with firstRow 3, row 7 is choice 5.
    result.choice = row - firstRow + 1;
    colour(Colour::Yellow);
    return result;
}

// A second call before the next menu replaces the first notice, and an empty text withdraws it.
void setMenuNotice(std::string_view text, int colour)
{
    // One column short of the message area, so that it does not wrap.
    theMenuNotice = text.substr(0, std::min<std::size_t>(text.size(), 57));
    theMenuNoticeColour = colour;
}

int listPick(int firstRow, int lastRow)
{
    put(Colour::Green, "");
    writeLine();
    put(Colour::LightRed, "\x18");
    put(Colour::Green, ",");
    put(Colour::LightRed, "\x19");
    put(Colour::Green, " :  Bewegen des Cursors ");
    put(Colour::LightBlue, "\xAF");
    writeLine();
    put(Colour::LightRed, "Enter");
    put(Colour::Green, " :  Punkt bearbeiten");

    static const KeySet characters = keySet({'2', '8'});
    // Esc is not in the set and is ignored, so a selection always ends with a valid entry.
    static const KeySet keys = keySet({Key::Enter, Key::Up, Key::Down});
    int row = firstRow;
    for (;;) {
        writeMarker(row);
        const KeyEvent event = waitForKey(characters, keys);
        eraseMarker(row);
        if (event.pointing == Pointing::Click) {
            // Clicks come in screen coordinates, while the rows here count from the window's top.
            // In a window starting at screen row 6, `top` is 5 and a click on screen row 10 means
            // window row 5.
            const int top = windowTop() - 1;
            if (!clickWithin(event, windowLeft(), windowRight(), top + firstRow, top + lastRow))
                continue;
            row = event.at.row - top;
            eraseMarker(row);
            break;
        }
        Key key = event.character == '8' ? Key::Up : event.character == '2' ? Key::Down : event.key;
        if (key == Key::Up) row = row > firstRow ? row - 1 : lastRow;
        else if (key == Key::Down) row = row < lastRow ? row + 1 : firstRow;
        if (key == Key::Enter)
            break;
    }
    colour(Colour::Yellow);
    return row - firstRow + 1;
}

void showElementList()
{
    listWindow();
    clearScreen();
    colour(Colour::LightGrey);
    const Element* element = bench().head;
    if (!element) {
        gotoXY(1, 2);
        writeLine("Keine Elemente");
        writeText("vorhanden");
    } else {
        writeText("Nr.  Pos.  Element");
    }
    // Element n stands in row n + 1, below the heading. An empty bench skips the loop, and
    // elements after the 23rd are not shown.
    for (int n = 1; element && n <= shownElements; ++n, element = element->next) {
        gotoXY(1, n + 1);
        // With the widest position, number, colon and gaps take 17 of the 36 columns, leaving 19
        // for the name.
        std::string row = integerText(n, 2) + ": " + numberText(element->position, 5, 0, positionWidth) + "  " + withoutControlBytes(element->name);
        // A long name wraps into the next row, which the next element overwrites; in the
        // window's last row it would scroll the list, so there it ends one column early.
        if (n + 1 == listRows && row.size() >= listColumns)
            row.resize(listColumns - 1);
        writeText(row);
    }
    colour(Colour::Yellow);
    messageWindow();
}

// Taking the status also resets it, so a second call does not repeat a failure; keep the result if
// it is needed twice.
bool ioSucceeded() { return takeIoStatus() == 0; }
