/*
 * Builds random key scripts from a seed, plays them through the whole program and checks the bench
 * while and after commands run. runSoakScript forks: the child plays the script under two
 * observers and a watchdog thread and writes a text report into a pipe, and the parent joins that
 * report with the exit status into one outcome. shrinkSoakActions repeats such runs to cut a
 * failing script down. runCheckedSession plays a script in the calling process instead and
 * collects the faults in a list.
 */
#include "support/soak.h"

#include "app/program.h"
#include "bench/history.h"
#include "bench/model.h"
#include "bench/placement.h"
#include "files/benchfile.h"
#include "platform/backend.h"
#include "platform/cp437.h"
#include "platform/font.h"
#include "platform/headless/headless.h"
#include "ui/screen.h"
#include "support/testhome.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <sstream>
#include <thread>
#include <unordered_map>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Runs that never report (a wedged child) are killed after this long, whatever the watchdog does.
constexpr int childDeadlineSeconds = 900;

// The child's view of the run: what the watchdog and the command observer look at.
struct ChildState {
    // Atomic because the program's thread writes it at every event while the watchdog thread reads
    // it.
    std::atomic<long long> lastEventNs{0};
    std::atomic<std::size_t> delivered{0};
    // Stays null when the shared mapping could not be made, so childEvent tests it before
    // counting.
    std::atomic<std::size_t>* sharedDelivered = nullptr;  // seen by the parent after a crash too
    std::atomic<bool> stopWatchdog{false};
    // Indexed by menu entry, 1 to 19; slot 0 stays unused and is left out of the report.
    std::array<int, 20> commands{};
    std::array<int, 20> helps{};
    std::array<int, soakMenuKeys.size()> menuKeys{};
    uint64_t revisionAfterCommand = 0;  // the bench's revision when the last command ended
    uint64_t stateAfterCommand = 0;     // and the undo history's state
    // False until the first command has ended, as there is no earlier revision to compare with
    // before that.
    bool commandSeen = false;
    std::size_t mostElements = 0;
    long long slowestNs = 0;      // the longest time between two delivered events
    std::size_t slowestAfter = 0; // the event after which it was taken
    int reportFd = -1;
    int watchdogSeconds = 20;
    std::string label;
};

// Filled in after the fork, in the child's own copy of the memory; the parent learns of it through
// the pipe and the shared counter.
ChildState child;

// The faults that the in-process checked session collects.
std::vector<std::string>* sessionFaults = nullptr;

// The stored form (its hash) of the bench and the scene at every state of the undo history seen
// in this run: an undo or a redo that comes back to a state must give the same bytes again.
std::unordered_map<uint64_t, std::size_t> storedStates;

long long nowNs()
{
    // The steady clock does not jump when the system time is set, so such a change cannot trip the
    // watchdog or distort the slowest gap.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// --- the generator -------------------------------------------------------------------------

uint64_t mix(uint64_t x)
{
    // Each step can be undone (an xor with the value's own shift, a product with an odd number
    // modulo 2^64), so different inputs keep different results. Zero stays zero.
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ULL;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBULL;
    x ^= x >> 31;
    return x;
}

// A small seeded generator whose sequence is the same with every standard library.
struct Rng {
    uint64_t state;
    uint64_t next()
    {
        // The unsigned addition wraps around by definition, and because the step is odd the state
        // passes through all 2^64 values before it repeats.
        state += 0x9E3779B97F4A7C15ULL;
        return mix(state);
    }
    // Gives 0 to n - 1; n must be positive, since zero would divide by zero.
    int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
    // Both ends are included: between(2, 7) is 2 + below(6), so 2 to 7.
    int between(int low, int high) { return low + below(high - low + 1); }
    template <class T, std::size_t N>
    const T& pick(const T (&items)[N]) { return items[below(static_cast<int>(N))]; }
};

// Ordinary sizes are mixed with the edges of 16-bit integers (32767, 32768, -32768), magnitudes
// near the limits of a double, forms with a leading $, stray blanks and texts such as abc that are
// no number.
const char* const numberTexts[] = {
    "12.5", "0", "-1", "100", "640", "-640", "1e3", "0.5", "  7", "3 ", "1e308", "-1e308",
    "1e-300", "$1F", "-$8000", "32767", "32768", "-32768", "99999", "abc", ".", "5.", ".5",
    "1E+2", "2.5e", "20", "21", "-0", "0.0001", "1", "2", "3", "10", "50", "200", "300", "-50",
    "1.5", "1.33", "-100", "1e-9", "4e2", "$7FFF", "+8", "0.0", "600", "-5", "25",
};

// Beside the plain names there are an empty one, wildcards, paths that lead out of the run's
// directory, and names of eight, nine and many more characters.
const char* const fileNames[] = {
    "bank", "BANK", "test", "a", "bank.odt", "TEST.ODT", "x y", "../oben", "/tmp", "kepler",
    "SPIEGEL", "galilei", "mikroskp", "relay4f", "neu", "", "*.ODT", "?", "LPT1", "info",
    "a.b.c", "12345678", "123456789", "langer-name-ohne-ende", "b\xC3\xA4nke", ".", "..",
};

// A bare < would open a named token in the script, so that character is written as <lt>.
const char* const punctuation[] = {
    ".", ",", "-", "+", "$", "*", "?", "/", "\\", ":", ";", "!", "\"", "'", "(", ")", "[", "]",
    "#", "%", "&", "=", "_", "~", "^", "|", "@", "<lt>", ">", "{", "}",
};

const char* const pageKeys[] = {"<Home>", "<End>", "<PgUp>", "<PgDn>"};
const char* const controlKeys[] = {"<C-Left>", "<C-Right>", "<C-Home>", "<C-End>", "<C-PgUp>", "<C-PgDn>"};
const char* const otherFunctionKeys[] = {"<F2>", "<F3>", "<F4>", "<F5>", "<F6>", "<F7>", "<F8>", "<F9>", "<F10>"};
const char* const quickKeys[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "<Up>", "<Down>",
                                 "<Left>", "<Right>", "<Enter>", "<Esc>", "<Ins>", "j", "n"};
const char* const moveKeys[] = {"1", "2", "3", "4", "6", "7", "8", "9", "<Up>", "<Down>", "<Left>", "<Right>"};

enum class Action {
    Enter, Esc, Up, Down, Keypad8, Keypad2, Digit, Yes, No, YesUpper, NoUpper, Left, Right, F1,
    Ins, PageKey, ControlKey, OtherFunctionKey, Backspace, Tab, Del, Letter, Blank, Punctuation,
    HighCharacter, MouseMove, ClickLeft, ClickRight, ClickMiddle, DragLeft, Number, FileName,
    TypedAhead, Burst, MenuRow, EscapeRun, PickEntry, BuildElement, UndoRedo, ParaxialPage, DrawingKeys,
    Pointing, MousePointsSetting,
};

// An action's chance is its weight divided by the sum of all weights. The weights below add up to
// 133, so Enter comes up in 14 of 133 draws; an action without a row would not be drawn by
// chooseAction.
struct WeightedAction {
    Action action;
    int weight;
};

// Leaning on what the menus and dialogs take; Enter and Esc bring every command back to the menu.
constexpr WeightedAction actionWeights[] = {
    {Action::Enter, 14}, {Action::Esc, 8}, {Action::Up, 6}, {Action::Down, 6}, {Action::Keypad8, 2},
    {Action::Keypad2, 2}, {Action::Digit, 10}, {Action::Yes, 1}, {Action::No, 5}, {Action::YesUpper, 1},
    {Action::NoUpper, 1}, {Action::Left, 3}, {Action::Right, 3}, {Action::F1, 3}, {Action::Ins, 2},
    {Action::PageKey, 2}, {Action::ControlKey, 1}, {Action::OtherFunctionKey, 1}, {Action::Backspace, 2},
    {Action::Tab, 1}, {Action::Del, 1}, {Action::Letter, 2}, {Action::Blank, 1}, {Action::Punctuation, 1},
    {Action::HighCharacter, 1}, {Action::MouseMove, 6}, {Action::ClickLeft, 3}, {Action::ClickRight, 2},
    {Action::ClickMiddle, 1}, {Action::DragLeft, 1}, {Action::Number, 6}, {Action::FileName, 3},
    {Action::TypedAhead, 2}, {Action::Burst, 1}, {Action::MenuRow, 4}, {Action::EscapeRun, 1},
    {Action::PickEntry, 6}, {Action::BuildElement, 3}, {Action::UndoRedo, 4},
    {Action::ParaxialPage, 2}, {Action::DrawingKeys, 3}, {Action::Pointing, 4}, {Action::MousePointsSetting, 1},
};

// Mouse motion in mickeys: below the key threshold, past it, or far past it, on one or both axes.
std::string mouseMotion(Rng& rng)
{
    // One draw in three is small, 0 to 40 mickeys, and the others are 61 to 200; the range between
    // is left out, so a motion falls clearly on one side of the threshold. The sign is a coin
    // toss.
    auto amount = [&]() {
        int size = rng.below(3) == 0 ? rng.between(0, 40) : rng.between(61, 200);
        return rng.below(2) ? size : -size;
    };
    int dx = 0, dy = 0;
    switch (rng.below(3)) {
    case 0: dx = amount(); break;
    case 1: dy = amount(); break;
    default: dx = amount(); dy = amount(); break;
    }
    return "<Mouse:" + std::to_string(dx) + "," + std::to_string(dy) + ">";
}

// A place of the pointer: mostly over the picture (the text screen's 640x400 pixels, of which the
// drawing screen takes 640x350), now and then just beside it.
std::string pointerPlace(Rng& rng)
{
    // The ranges reach four pixels past each edge: columns 0 to 639 become -4 to 643, rows 0 to
    // 399 become -4 to 403.
    return "<Pointer:" + std::to_string(rng.between(-4, 643)) + "," + std::to_string(rng.between(-4, 403)) + ">";
}

std::string numberText(Rng& rng)
{
    // A quarter of the texts are whole numbers, a quarter are decimals, and half come from the
    // table with its awkward forms.
    switch (rng.below(4)) {
    case 0: return std::to_string(rng.between(-1000, 1000));
    case 1: {
        char text[32];
        // The value lies between -2000.00 and 2000.00 and is printed with zero to four decimals:
        // 12345 becomes 123.45, which three decimals print as 123.450. The longest text has ten
        // characters and fits the buffer.
        std::snprintf(text, sizeof text, "%.*f", rng.between(0, 4), (rng.between(-200000, 200000)) / 100.0);
        return text;
    }
    default: return rng.pick(numberTexts);
    }
}

// Returns script text, which may hold several tokens; the multi-key actions start with keys meant
// to reach a known menu, so they can follow any other action.
std::string makeAction(Action action, Rng& rng)
{
    switch (action) {
    case Action::Enter: return "<Enter>";
    case Action::Esc: return "<Esc>";
    case Action::Up: return "<Up>";
    case Action::Down: return "<Down>";
    case Action::Keypad8: return "8";
    case Action::Keypad2: return "2";
    case Action::Digit: return std::string(1, static_cast<char>('0' + rng.below(10)));
    case Action::Yes: return "j";
    case Action::No: return "n";
    case Action::YesUpper: return "J";
    case Action::NoUpper: return "N";
    case Action::Left: return "<Left>";
    case Action::Right: return "<Right>";
    case Action::F1: return "<F1>";
    case Action::Ins: return "<Ins>";
    case Action::PageKey: return rng.pick(pageKeys);
    case Action::ControlKey: return rng.pick(controlKeys);
    case Action::OtherFunctionKey: return rng.pick(otherFunctionKeys);
    case Action::Backspace: return "<Backspace>";
    case Action::Tab: return "<Tab>";
    case Action::Del: return "<Del>";
    case Action::Letter: {
        int letter = rng.below(52);
        // 0 to 25 give the small letters and 26 to 51 the capitals: 30 is 'A' + 4, an E.
        return std::string(1, static_cast<char>(letter < 26 ? 'a' + letter : 'A' + letter - 26));
    }
    case Action::Blank: return " ";
    case Action::Punctuation: return rng.pick(punctuation);
    case Action::HighCharacter: {
        // Any CP437 byte but the blank, written as the character it shows.
        std::string text;
        // Half the draws take 128 to 255 and half 1 to 31; codes 32 to 127 do not come from here.
        int code = rng.below(2) ? rng.between(128, 255) : rng.between(1, 31);
        appendUtf8(text, cp437ToUnicode(static_cast<uint8_t>(code)));
        return text;
    }
    case Action::MouseMove: return mouseMotion(rng);
    case Action::ClickLeft: return "<Click:L>";
    case Action::ClickRight: return "<Click:R>";
    case Action::ClickMiddle: return "<Click:M>";
    // The motion sits between press and release, so the button is held down while the mouse moves.
    case Action::DragLeft: return "<Press:L>" + mouseMotion(rng) + "<Release:L>";
    case Action::Number: return numberText(rng) + "<Enter>";
    case Action::FileName: return std::string(rng.pick(fileNames)) + "<Enter>";
    case Action::TypedAhead: return std::string("<Ahead>") + rng.pick(quickKeys);
    case Action::Burst: {
        // Keys typed faster than the program answers: all but the first are already waiting.
        std::string key = rng.pick(moveKeys);
        std::string text = key;
        // With the first key this makes three to eight equal keys, and <Ahead> marks all but that
        // first one.
        for (int n = rng.between(2, 7); n > 0; --n)
            text += "<Ahead>" + key;
        return text;
    }
    case Action::MenuRow: {
        // A walk to some row and Enter, as a user picks a menu entry.
        std::string step = rng.below(2) ? "<Down>" : "<Up>";
        std::string text;
        // Zero steps are possible too, which takes the row where the marker already stands.
        for (int n = rng.between(0, 18); n > 0; --n)
            text += step;
        return text + (rng.below(4) ? "<Enter>" : "<F1>");
    }
    case Action::EscapeRun: {
        std::string text;
        for (int n = rng.between(2, 4); n > 0; --n)
            text += "<Esc>";
        return text + "n";
    }
    case Action::BuildElement: {
        // From the main menu into the add-element menu, some kind, and plausible parameters.
        std::string text = "<Esc>n<Down><Down><Enter>";
        // Zero to eleven steps down choose the kind, so the first row can be chosen as well.
        for (int n = rng.between(0, 11); n > 0; --n)
            text += "<Down>";
        text += "<Enter>";
        // Two parameters in three are whole numbers from 1 to 600; the third comes from numberText
        // and may be out of range or no number at all. The count is drawn without regard to the
        // kind, so there can be too few or too many answers.
        for (int n = rng.between(2, 7); n > 0; --n)
            text += (rng.below(3) ? std::to_string(rng.between(1, 600)) : numberText(rng)) + "<Enter>";
        return text + (rng.below(2) ? "n" : "j");
    }
    case Action::UndoRedo: {
        // Undo and redo in the main menu, often several steps back and some forward again.
        std::string text;
        // F5 is drawn twice as often as F6, so a run of steps tends to go in one direction.
        for (int n = rng.between(1, 4); n > 0; --n)
            text += rng.below(3) ? "<F5>" : "<F6>";
        return text;
    }
    case Action::ParaxialPage: {
        // The main menu's F2 page of the bench's paraxial data, left with a key or after its help.
        std::string text = "<Esc>n<F2>";
        return text + (rng.below(4) ? "<Enter>" : "<F1><Esc><Enter>");
    }
    case Action::DrawingKeys: {
        // Into the drawing screen (entry 6), then its keys: cursor steps, picking an element and
        // moving it (live with Ins), the marks on and off, undoing a move, the mouse (motion,
        // clicks and drags at pointer places); Esc leaves it.
        static const char* const drawingKeys[] = {
            "<F2>", "<F5>", "<Enter>", "<Ins>", "0", "<Esc>", "<Left>", "<Right>", "<Up>", "<Down>",
            "<C-Left>", "<C-Right>", "4", "6", "<Home>", "<PgDn>",
        };
        std::string text = "<Esc>n<Down><Down><Down><Down><Down><Down><Enter>";
        // Four steps in five are keys from the list; the last fifth is split evenly between a
        // mouse motion and a Pointing action. The call back into makeAction goes one level deep,
        // as Pointing makes no further call to it.
        for (int n = rng.between(2, 16); n > 0; --n)
            text += rng.below(5)   ? std::string(rng.pick(drawingKeys))
                    : rng.below(2) ? mouseMotion(rng)
                                   : makeAction(Action::Pointing, rng);
        return text + "<Esc>";
    }
    case Action::Pointing: {
        // The pointer somewhere, then a click there, a drag to other places, or nothing.
        std::string text = pointerPlace(rng);
        // The three cases are equally likely: a click, a drag, or the pointer left where it was
        // put.
        switch (rng.below(3)) {
        case 0: return text + "<Click:L>";
        case 1:
            text += "<Press:L>";
            // A drag has one to four legs; three legs in four jump to a pointer place and the rest
            // are relative motions.
            for (int n = rng.between(1, 4); n > 0; --n)
                text += rng.below(4) ? pointerPlace(rng) : mouseMotion(rng);
            return text + "<Release:L>";
        default: return text;
        }
    }
    case Action::MousePointsSetting:
        // "Maus zeigt" (the Extras page's third row) switched, back in the main menu.
        return "<Esc>n<F10><Down><Down><Enter><Esc>";
    case Action::PickEntry: {
        // In the main menu: Esc and "n" put the marker on the last row, k steps down is entry k.
        std::string text = "<Esc>n";
        // The marker starts on the last row, so the first step down wraps to entry 1 and nineteen
        // steps reach entry 19.
        for (int n = rng.between(1, 19); n > 0; --n)
            text += "<Down>";
        // One pick in eight asks for the entry's help page with F1 instead of running it.
        return text + (rng.below(8) ? "<Enter>" : "<F1>");
    }
    }
    // The cases above all return; this gives a result for a value outside the enumeration.
    return "<Enter>";
}

Action chooseAction(Rng& rng)
{
    // Summed once, at the first call, so a changed weight needs no second number kept in step.
    static const int total = [] {
        int sum = 0;
        for (const WeightedAction& w : actionWeights)
            sum += w.weight;
        return sum;
    }();
    // The roll is 0 to total - 1 and is reduced by each weight it passes: a roll of 15 exceeds
    // Enter's 14, leaves 1, and 1 is below Esc's 8, so Esc is taken. The return after the loop is
    // not reached, because the roll is smaller than the sum.
    int roll = rng.below(total);
    for (const WeightedAction& w : actionWeights) {
        if (roll < w.weight)
            return w.action;
        roll -= w.weight;
    }
    return Action::Enter;
}

// --- the child's side of a run -------------------------------------------------------------

void writeAll(int fd, const std::string& text)
{
    // A pipe may accept a part of the text, so the loop goes on from what was written. An error
    // ends it quietly; the parent then has a shorter report and still has the exit status to judge
    // by.
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

std::string countsLine(const char* name, const std::array<int, 20>& counts)
{
    std::string line = name;
    // The order and number of values must match parseCounts, which reads entries 1 to 19 by
    // position.
    for (int entry = 1; entry <= 19; ++entry)
        line += " " + std::to_string(counts[entry]);
    return line + "\n";
}

void report(const std::string& kind, const std::string& detail)
{
    // One keyword and its values go on each line, which is the form parseReport reads. The figures
    // come before a possible fail line, so a failed run delivers its counts too.
    std::string text = "delivered " + std::to_string(child.delivered.load()) + "\n";
    text += "elements " + std::to_string(child.mostElements) + "\n";
    // Nanoseconds are cut down to whole milliseconds, so 2,999,999 is reported as 2.
    text += "slowest " + std::to_string(child.slowestNs / 1000000) + " " + std::to_string(child.slowestAfter) + "\n";
    text += countsLine("commands", child.commands);
    text += countsLine("helps", child.helps);
    text += "keys";
    for (int runs : child.menuKeys)
        text += " " + std::to_string(runs);
    text += "\n";
    if (!kind.empty()) {
        // The parser works line by line, so a line break inside the detail would cut it off there.
        std::string line = detail;
        for (char& c : line)
            if (c == '\n')
                c = ' ';
        text += "fail " + kind + " " + line + "\n";
    }
    writeAll(child.reportFd, text);
}

// Ends the child at once from wherever a check found the fault. _exit takes the watchdog thread
// along and runs no exit handlers or static destructors, but it does not flush the streams either,
// hence the two flushes. The parent takes the kind from the fail line, not from exit code 2.
[[noreturn]] void childFails(const std::string& kind, const std::string& detail)
{
    report(kind, detail);
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(2);
}

// The position of the last event, as the messages name it.
std::string eventPosition()
{
    std::size_t delivered = child.delivered.load();
    return delivered == 0 ? std::string("before the first event") : "after event " + std::to_string(delivered);
}

// Runs on the program's thread as the headless observer. The gap is worked out before the time and
// the count are updated, because it belongs to the events already delivered: a 250 ms wait between
// the fourth and fifth event is stored with slowestAfter = 4.
void childEvent(std::size_t)
{
    const long long now = nowNs();
    const long long gap = now - child.lastEventNs.load();
    // The time before the first event is start-up, so it is not counted as an answer time.
    if (gap > child.slowestNs && child.delivered.load() > 0) {
        child.slowestNs = gap;
        child.slowestAfter = child.delivered.load();
    }
    child.lastEventNs.store(now);
    child.delivered.fetch_add(1);
    // The same count in shared memory outlives a crash, in which no report is written.
    if (child.sharedDelivered)
        child.sharedDelivered->fetch_add(1);
    // While a command waits the bench must be sound too (a record may be on its way in).
    if (std::string fault = benchFault(); !fault.empty())
        childFails("invariant", "while a command waited for event " + std::to_string(child.delivered.load()) + ": " + fault);
}

// What ran in the main menu, as a fault names it.
std::string commandName(int entry, bool helpWanted, Key key)
{
    // A key other than None names the command by itself; the entry number matters only without
    // one.
    if (key != Key::None)
        return "main-menu key " + std::string(keyName(key));
    return "main-menu entry " + std::to_string(entry) + (helpWanted ? " (F1)" : "");
}

// Runs as the command observer. At this point the strict modelFault applies, whereas childEvent
// has to make do with benchFault, as a waiting command may have the graphics screen open or hold a
// record not yet linked in.
void childCommand(int entry, bool helpWanted, Key key)
{
    // An entry outside 1 to 19 is not counted, which keeps the index inside the arrays.
    if (entry >= 1 && entry <= 19)
        ++(helpWanted ? child.helps : child.commands)[static_cast<std::size_t>(entry)];
    for (std::size_t i = 0; i < soakMenuKeys.size(); ++i)
        if (key == soakMenuKeys[i])
            ++child.menuKeys[i];
    // Live records include those held by the undo history, so this peak can be higher than the
    // number of elements on the bench.
    child.mostElements = std::max(child.mostElements, liveElementRecords());
    std::string fault = modelFault();
    // Between two commands the menu changes nothing; a page that only shows may not either.
    if (fault.empty() && child.commandSeen && (helpWanted || key == Key::F2) &&
        (benchRevision() != child.revisionAfterCommand || historyState() != child.stateAfterCommand))
        fault = "the bench or the scene changed although the command only shows a page";
    // The new baseline is stored after the comparison above, so the next command is measured
    // against the state this one left behind.
    child.revisionAfterCommand = benchRevision();
    child.stateAfterCommand = historyState();
    child.commandSeen = true;
    if (!fault.empty())
        childFails("invariant", "after " + commandName(entry, helpWanted, key) + ", " + eventPosition() + ": " + fault);
}

// Runs on its own thread, wakes every 100 ms and ends the process when the time since the last
// event exceeds the bound. It is the one that can still act while the program's thread is stuck.
void watchdog()
{
    // The cast comes before the product: 20 seconds are 20,000,000,000 ns, too much for a 32-bit
    // int.
    const long long bound = static_cast<long long>(child.watchdogSeconds) * 1000000000LL;
    while (!child.stopWatchdog.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // The run may have ended during the sleep, and a finished run must not be reported as a
        // hang.
        if (child.stopWatchdog.load())
            return;
        if (nowNs() - child.lastEventNs.load() > bound) {
            std::string detail = "no answer within " + std::to_string(child.watchdogSeconds) + " s " + eventPosition();
            std::fprintf(stderr, "soak watchdog (%s): %s\n", child.label.c_str(), detail.c_str());
            // The report goes out before the abort, so the parent finds a hang already recorded
            // and does not class the abort signal as a crash.
            report("hang", detail);
            std::fflush(stderr);
            std::abort();
        }
    }
}

bool leaksFound()
{
#if defined(__SANITIZE_ADDRESS__)
    // The recoverable check returns non-zero for leaks and lets the process go on, so the fault
    // can still be reported as kind "leak". Builds without the address sanitizer report no leaks.
    return __lsan_do_recoverable_leak_check() != 0;
#else
    return false;
#endif
}

// Environment of a run: the plotter channel and the element limit.
void setRunEnvironment(const fs::path& dir, const SoakSettings& settings)
{
    // History states seen in an earlier run of this process must not be compared with those of the
    // new one.
    storedStates.clear();
    clearTestHome();
    setenv("BRELUX_LPT1", (dir / "LPT1.PLT").c_str(), 1);
    // A limit of zero means none; the variable is then removed, so that a value inherited from
    // outside has no effect.
    if (settings.elementLimit)
        setenv("BRELUX_ELEMENT_LIMIT", std::to_string(settings.elementLimit).c_str(), 1);
    else
        unsetenv("BRELUX_ELEMENT_LIMIT");
}

// Plays the script in the forked process and ends it on every path, so control does not come back
// to the parent's code. A failing check leaves through childFails; the last lines report success.
[[noreturn]] void runChild(const std::string& script, const SoakSettings& settings, const fs::path& dir)
{
    // Relative file names typed by the script then resolve inside the scratch directory.
    if (chdir(dir.c_str()) != 0)
        childFails("exit", "cannot enter the scratch directory");
    setRunEnvironment(dir, settings);
    setHeadlessObserver(childEvent);
    setCommandObserver(childCommand);
    // Parsed before the watchdog starts: it bounds the program's answers, not the parsing.
    ScriptParse parsed = parseKeyScript(script);
    if (!parsed.error.empty())
        childFails("exit", "the script does not parse: " + parsed.error);
    child.watchdogSeconds = settings.watchdogSeconds;
    // Set before the thread starts; with the initial zero the watchdog could take the whole clock
    // reading for a wait and report a hang at once.
    child.lastEventNs.store(nowNs());
    // The thread has to be started here in the child, as fork carries over just the calling
    // thread.
    std::thread dog(watchdog);
    HeadlessOptions options;
    options.mouse = settings.mouse;
    useBackend(headlessBackend());
    startHeadless(options, std::move(parsed.events));
    int exitCode = runProgram();

    // The flag comes first, as join waits for the watchdog to see it, which takes up to one sleep
    // of 100 ms. From then on no second thread can write into the report; the checks below are
    // bounded by the parent's deadline alone.
    child.stopWatchdog.store(true);
    dog.join();
    setHeadlessObserver(nullptr);
    setCommandObserver(nullptr);
    // 0 is a confirmed end and 3 a script that ran out; other codes are faults.
    if (exitCode != 0 && exitCode != 3)
        childFails("exit", "exit code " + std::to_string(exitCode) + " " + eventPosition() +
                               (fatalErrorMessage().empty() ? "" : ": " + fatalErrorMessage()));
    // A script that ran out may have left a command half done; only a confirmed end is back in the menu.
    if (std::string fault = exitCode == 0 ? modelFault() : benchFault(); !fault.empty())
        childFails("invariant", "at the end of the run, " + eventPosition() + ": " + fault);
    if (leaksFound())
        childFails("leak", "a leak at the end of the run (see the report above)");
    // An empty kind writes no fail line, which together with exit status 0 means success to the
    // parent.
    report("", "");
    std::fflush(stdout);
    std::fflush(stderr);
    // The child is a copy of the test process, so a normal exit would also run the exit handlers
    // and static destructors it inherited.
    _exit(0);
}

// Reads what countsLine wrote; a line cut short leaves the remaining entries at zero.
std::array<int, 20> parseCounts(std::istringstream& line)
{
    std::array<int, 20> counts{};
    for (int entry = 1; entry <= 19; ++entry)
        line >> counts[static_cast<std::size_t>(entry)];
    return counts;
}

// Fills in the outcome by keyword, so missing or unknown lines do no harm: an empty text from a
// crashed child leaves the outcome as it was.
void parseReport(const std::string& text, SoakOutcome& outcome)
{
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "delivered") {
            words >> outcome.delivered;
        } else if (word == "slowest") {
            words >> outcome.slowestMs >> outcome.slowestAfter;
        } else if (word == "elements") {
            words >> outcome.mostElements;
        } else if (word == "commands") {
            outcome.commands = parseCounts(words);
        } else if (word == "helps") {
            outcome.helps = parseCounts(words);
        } else if (word == "keys") {
            for (int& runs : outcome.menuKeys)
                words >> runs;
        } else if (word == "fail" && !outcome.failed) {
            // The first fail line wins, as the watchdog and a failing check could each have
            // written one.
            outcome.failed = true;
            words >> outcome.kind;
            // The blanks before the detail are skipped, and the rest of the line is taken whole
            // with its inner blanks.
            std::getline(words >> std::ws, outcome.detail);
        }
    }
}

// A fresh scratch directory with copies of the example benches.
std::optional<fs::path> makeScratchDirectory()
{
    std::string pattern = (fs::temp_directory_path() / "brelux-soak-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data()))
        return std::nullopt;
    fs::path dir(name.data());
    std::error_code error;
    // The run gets copies, so a script can overwrite them without touching the source tree. With
    // the error code a missing examples directory gives an empty loop instead of an exception.
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(BRELUX_SOURCE_DIR) / "examples", error))
        if (entry.path().extension() == ".ODT")
            fs::copy_file(entry.path(), dir / entry.path().filename(), error);
    return dir;
}

void removeScratchDirectory(const fs::path& dir)
{
    std::error_code error;
    // Deleting the entries needs the owner's rights on the directory, so they are added back
    // first.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(dir, error);
}

void loadFontsOnce()
{
    // The static's initializer runs once per process. runSoakScript calls this before the fork, so
    // the children inherit the result instead of loading the fonts again.
    static bool loaded = [] {
        std::string error;
        return loadFonts(error);
    }();
    (void)loaded;
}

// Takes the place of childCommand in the in-process session: a fault is added to the list and the
// run goes on.
void collectSessionFault(int entry, bool helpWanted, Key key)
{
    std::string fault = modelFault();
    if (!fault.empty() && sessionFaults)
        sessionFaults->push_back("after " + commandName(entry, helpWanted, key) + ": " + fault);
}

// The script cut into single tokens: one <Named> key or mouse token or one character each; an
// <Ahead> stays with the token it marks.
SoakActions scriptTokens(const std::string& script)
{
    // An <Ahead> waits in `pending` until the token it marks arrives: "<Ahead>4<Esc>a" gives
    // "<Ahead>4", "<Esc>" and "a". Removing the pieces one by one thus cannot attach the mark to
    // another key.
    SoakActions tokens;
    std::string pending;
    for (std::size_t pos = 0; pos < script.size();) {
        std::size_t start = pos;
        if (script[pos] == '<') {
            std::size_t close = script.find('>', pos);
            // Without a closing > the rest of the script becomes one token, so the loop still
            // ends.
            pos = close == std::string::npos ? script.size() : close + 1;
        } else {
            // Called for its effect on `pos`, which moves past the whole character, so a
            // multi-byte one is not cut apart.
            decodeUtf8(script, pos);
        }
        std::string token = script.substr(start, pos - start);
        if (token == "<Ahead>") {
            pending += token;
            continue;
        }
        tokens.push_back(pending + token);
        pending.clear();
    }
    return tokens;
}

void collectEventFault(std::size_t index)
{
    std::string fault = benchFault();
    // A broken bench would give a message at every later event, so nothing is added here once the
    // list holds ten.
    if (!fault.empty() && sessionFaults && sessionFaults->size() < 10)
        sessionFaults->push_back("while a command waited for event " + std::to_string(index + 1) + ": " + fault);
}

} // namespace

SoakActions soakActions(uint64_t seed, int run, std::size_t events)
{
    // Seed and run number are scaled by different odd numbers and then mixed, so neighbouring runs
    // start from unrelated states. The + 1 keeps seed 0 with run 0 away from mix(0), which is
    // zero.
    Rng rng{mix(seed * 0x100000001B3ULL + static_cast<uint64_t>(run) * 0x9E3779B97F4A7C15ULL + 1)};
    SoakActions actions;
    std::size_t count = 0;
    // Each action is parsed by itself to count its events. The last one is kept whole, so the
    // total may exceed `events` but does not fall short of it.
    while (count < events) {
        std::string action = makeAction(chooseAction(rng), rng);
        count += parseKeyScript(action).events.size();
        actions.push_back(std::move(action));
    }
    return actions;
}

std::string soakScript(const SoakActions& actions)
{
    std::string script;
    for (const std::string& action : actions)
        script += action;
    return script;
}

std::size_t soakEventCount(const SoakActions& actions) { return parseKeyScript(soakScript(actions)).events.size(); }

// Plays one script in a child process and sorts its end into "exit", "hang", "crash" or the kind
// the child reported. Setup failures come back as an "exit" outcome too, so a caller has one
// result to look at.
SoakOutcome runSoakScript(const std::string& script, const SoakSettings& settings, const std::string& label, bool quiet)
{
    SoakOutcome outcome;
    std::optional<fs::path> dir = makeScratchDirectory();
    if (!dir) {
        outcome.failed = true;
        outcome.kind = "exit";
        outcome.detail = "no scratch directory";
        return outcome;
    }
    loadFontsOnce();
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        removeScratchDirectory(*dir);
        outcome.failed = true;
        outcome.kind = "exit";
        outcome.detail = "no pipe";
        return outcome;
    }
    // The event count lives in memory shared with the child, so that a crash still tells where.
    void* shared = mmap(nullptr, sizeof(std::atomic<std::size_t>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    // Unlike ordinary globals, which fork copies, this mapping stays the same memory in both
    // processes. Without it the run still works, but a crash loses its position.
    auto* sharedDelivered = shared == MAP_FAILED ? nullptr : new (shared) std::atomic<std::size_t>(0);
    // Text still in the buffers would be copied by the fork and printed a second time when the
    // child flushes.
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        child.sharedDelivered = sharedDelivered;
        // Standard error alone is silenced, and only in the child, so the parent's messages still
        // appear.
        if (quiet) {
            int null = open("/dev/null", O_WRONLY);
            if (null >= 0)
                dup2(null, STDERR_FILENO);
        }
        child.reportFd = pipeFds[1];
        child.label = label;
        runChild(script, settings, *dir);
    }
    // The parent must close its copy of the writing end, or read would not see the end of the pipe
    // after the child is gone.
    close(pipeFds[1]);
    std::string text;
    bool killed = false;
    if (pid > 0) {
        const auto deadline = Clock::now() + std::chrono::seconds(childDeadlineSeconds);
        char buffer[4096];
        for (;;) {
            pollfd waiting{pipeFds[0], POLLIN, 0};
            // Worked out anew in each round, so the 900 seconds bound the whole run and not each
            // single wait.
            int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
            // A poll error is treated like a passed deadline: the child is killed, so the waitpid
            // below cannot block on a wedged process.
            if (left <= 0 || poll(&waiting, 1, left) <= 0) {
                kill(pid, SIGKILL);
                killed = true;
                break;
            }
            ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
            // Zero means that the writing end is closed, normally because the child has ended.
            if (n <= 0)
                break;
            text.append(buffer, static_cast<std::size_t>(n));
        }
    }
    close(pipeFds[0]);
    int status = 0;
    if (pid > 0)
        waitpid(pid, &status, 0);
    // Done after waitpid, when the child can no longer write into the directory.
    removeScratchDirectory(*dir);

    parseReport(text, outcome);
    if (sharedDelivered) {
        // After a crash the report is missing and its count is zero, while the shared counter
        // still holds the number reached; the larger one is right in both cases.
        outcome.delivered = std::max(outcome.delivered, sharedDelivered->load());
        munmap(shared, sizeof(std::atomic<std::size_t>));
    }
    // The order decides the kind: a failed fork first, then a run killed at the deadline, and a
    // crash last. A fail line read from the pipe outranks the last two.
    if (pid < 0) {
        outcome.failed = true;
        outcome.kind = "exit";
        outcome.detail = "cannot start the run (fork failed)";
    } else if (killed && !outcome.failed) {
        outcome.failed = true;
        outcome.kind = "hang";
        outcome.detail = "the run did not end within " + std::to_string(childDeadlineSeconds) + " s";
    } else if (!outcome.failed && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
        outcome.failed = true;
        outcome.kind = "crash";
        // A signal is named by its number; a process that ended by itself without a fail line is
        // named by its exit status.
        outcome.detail = WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status))
                                             : "ended with status " + std::to_string(WEXITSTATUS(status));
        outcome.detail += " (a sanitizer report or a fault; see the output above), " +
                          std::string(outcome.delivered ? "after event " + std::to_string(outcome.delivered)
                                                        : "position unknown");
    }
    return outcome;
}

// Returns the first fault found, or an empty text. It reads and changes nothing, so it can run
// while a command is waiting for input.
std::string benchFault()
{
    const std::size_t live = liveElementRecords();
    const Element* head = bench().head;
    if (head && head->prev)
        return "the first element has a prev link";
    std::size_t count = 0;
    const Element* previous = nullptr;
    for (const Element* e = head; e; previous = e, e = e->next) {
        ++count;
        std::string number = "element " + std::to_string(count);
        // Stops the walk on a list that loops back: with 5 live records it ends at the seventh
        // step. One element above the live count is tolerated here.
        if (count > live + 1)
            return "the list is longer than the number of live element records (a cycle?)";
        if (e->prev != previous)
            return number + ": prev does not link back to its left neighbour";
        // Checked before the overlap, since a comparison with NaN is false and would be reported
        // as an overlap.
        if (!std::isfinite(e->position) || !std::isfinite(e->thickness))
            return number + ": position or thickness is not finite";
        // The comparison is strict, so touching counts as a fault: after an element at 10 with
        // thickness 5 the next may stand at 15.1 but not at 15.
        if (previous && !(previous->position + previous->thickness < e->position)) {
            char text[160];
            // Seventeen significant digits tell any two doubles apart, so a tiny overlap shows in
            // the message.
            std::snprintf(text, sizeof text, ": overlaps or touches its left neighbour (%.17g + %.17g >= %.17g)",
                          previous->position, previous->thickness, e->position);
            return number + text;
        }
    }
    if (vectorCount() < 1 || vectorCount() > maxVectors)
        return "vector count " + std::to_string(vectorCount());
    return {};
}

// The strict check for the moments between commands: it also asks for text mode, which a drawing
// command in progress would not meet. It records the stored form of each new history state, so its
// calls build on each other.
std::string modelFault()
{
    // This must come first, as the walk below has no guard of its own against a list that loops.
    if (std::string fault = benchFault(); !fault.empty())
        return fault;
    std::size_t count = 0;
    for (const Element* e = bench().head; e; e = e->next) {
        ++count;
        // The index is checked both ways, from number to element and back, with numbers that start
        // at 1.
        if (elementNumber(static_cast<int>(count)) != e || numberOfElement(e) != count)
            return "element " + std::to_string(count) + " of the list has another number in the placing index";
    }
    const std::size_t live = liveElementRecords();
    // Every live record must be on the bench or in the history: with 4 on the bench and 3 held, 7
    // must be live. More means a record nobody owns, fewer a record counted twice or already gone.
    if (count + heldElementRecords() != live)
        return std::to_string(count) + " elements on the bench and " + std::to_string(heldElementRecords()) +
               " kept by the undo history but " + std::to_string(live) + " element records live";
    if (elementCount() != count)
        return "the placing index counts " + std::to_string(elementCount()) + " elements, the list " +
               std::to_string(count);
    const SceneSettings& s = scene();
    if (s.lightDirection != 1 && s.lightDirection != -1)
        return "light direction " + std::to_string(s.lightDirection);
    // Margins of -100 and 540 give 640 / 640, a scale of 1. The tolerance is relative, so it suits
    // small and large scales; the exact comparison lets equal infinities pass, whose difference is
    // NaN.
    double expected = (s.rightMargin - s.leftMargin) / 640.0;
    if (!(std::fabs(s.xScale - expected) <= 1e-12 * std::fabs(expected)) && s.xScale != expected)
        return "x scale does not follow the margins";
    if (!textMode())
        return "the graphics mode is still open in the main menu";
    if (plotterMode())
        return "plotter mode is still set in the main menu";
    const std::vector<uint8_t> bytes = encodeCurrentBench();
    // Just the hash is kept for each state, which saves memory over a long run.
    const std::size_t hash =
        std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // emplace keeps the first entry, so later visits are compared with the first one: if state 7
    // gave hash h and an undo returns from state 8 to 7, the bench must give h again.
    auto [seen, first] = storedStates.emplace(historyState(), hash);
    if (!first && seen->second != hash)
        return "the stored bench of history state " + std::to_string(historyState()) +
               " differs from what it was when that state was first seen (undo or redo)";
    return {};
}

// Returns a shorter script, cut into single tokens, that still fails with the same kind. It
// assumes that the given actions fail; if no shorter candidate does, they come back unshortened.
SoakActions shrinkSoakActions(SoakActions actions, const SoakOutcome& failure, const SoakSettings& settings,
                              double budgetSeconds)
{
    const auto start = Clock::now();
    // Looked at between runs, so the last run may go past the budget.
    auto timeLeft = [&] {
        return std::chrono::duration<double>(Clock::now() - start).count() < budgetSeconds;
    };
    auto fails = [&](const SoakActions& candidate) {
        SoakOutcome outcome = runSoakScript(soakScript(candidate), settings, "shrinking", true);
        // The kind must match but the detail may differ, as event numbers change when actions are
        // removed.
        return outcome.failed && outcome.kind == failure.kind;
    };
    // The shortest failing prefix: a fault needs only the events up to where it showed.
    std::size_t low = 0, high = actions.size();
    // The prefix of length `high` is known to fail and the one of length `low` did not. With 8
    // actions and a fault that shows from the fifth, it tries 4, 6 and 5 and stops at 5.
    while (high - low > 1 && timeLeft()) {
        std::size_t middle = low + (high - low) / 2;
        if (fails(SoakActions(actions.begin(), actions.begin() + static_cast<std::ptrdiff_t>(middle))))
            high = middle;
        else
            low = middle;
    }
    // `high` moves only to lengths that failed, so the cut is valid even if time ran out during
    // the search.
    actions.resize(high);
    // Then chunks that the fault does not need, halving the chunk size: whole actions first,
    // then the single keys of what is left.
    auto removeChunks = [&](SoakActions& pieces) {
        // Eight pieces are tried in chunks of 4, 2 and 1; the integer division then gives 0 and
        // ends the loop.
        for (std::size_t chunk = pieces.size() / 2; chunk >= 1 && timeLeft(); chunk /= 2) {
            for (std::size_t at = 0; at < pieces.size() && timeLeft();) {
                SoakActions candidate = pieces;
                std::size_t end = std::min(candidate.size(), at + chunk);
                candidate.erase(candidate.begin() + static_cast<std::ptrdiff_t>(at),
                                candidate.begin() + static_cast<std::ptrdiff_t>(end));
                // After a removal `at` stays, because the following pieces have moved into the
                // gap. `pieces` is replaced only by a candidate that failed, so it still shows the
                // fault at any moment.
                if (!candidate.empty() && fails(candidate))
                    pieces = std::move(candidate);
                else
                    at += chunk;
            }
        }
    };
    removeChunks(actions);
    SoakActions keys = scriptTokens(soakScript(actions));
    removeChunks(keys);
    return keys;
}

// Runs in the calling process, so the current directory and both environment variables are changed
// for the run and put back at the end. exitCode stays -1 if there is no scratch directory.
std::vector<std::string> runCheckedSession(const std::string& script, const SoakSettings& settings, int& exitCode)
{
    std::vector<std::string> faults;
    exitCode = -1;
    std::optional<fs::path> dir = makeScratchDirectory();
    if (!dir)
        return {"no scratch directory"};
    loadFontsOnce();
    const fs::path old = fs::current_path();
    const char* oldPlotter = std::getenv("BRELUX_LPT1");
    const char* oldLimit = std::getenv("BRELUX_ELEMENT_LIMIT");
    // Copied into strings, because later setenv calls may invalidate the pointers that getenv
    // returned.
    const std::optional<std::string> savedPlotter = oldPlotter ? std::optional<std::string>(oldPlotter) : std::nullopt;
    const std::optional<std::string> savedLimit = oldLimit ? std::optional<std::string>(oldLimit) : std::nullopt;
    fs::current_path(*dir);
    setRunEnvironment(*dir, settings);

    ScriptParse parsed = parseKeyScript(script);
    // The error becomes one of the faults, and the session still runs with the events that were
    // parsed.
    if (!parsed.error.empty())
        faults.push_back("the script does not parse: " + parsed.error);
    // Points at a local list, so it has to be reset before this function returns; the collectors
    // test it for null.
    sessionFaults = &faults;
    setCommandObserver(collectSessionFault);
    setHeadlessObserver(collectEventFault);
    HeadlessOptions options;
    options.mouse = settings.mouse;
    useBackend(headlessBackend());
    startHeadless(options, std::move(parsed.events));
    exitCode = runProgram();
    setCommandObserver(nullptr);
    setHeadlessObserver(nullptr);
    sessionFaults = nullptr;
    // A script that ran out with code 3 may have stopped inside a command, so just the weaker
    // benchFault is asked then.
    if (std::string fault = exitCode == 0 ? modelFault() : benchFault(); !fault.empty())
        faults.push_back("at the end: " + fault);
    if (exitCode != 0 && exitCode != 3)
        faults.push_back("exit code " + std::to_string(exitCode) + ": " + fatalErrorMessage());

    // The process leaves the scratch directory before that is deleted further down.
    fs::current_path(old);
    // A variable that was not set before is removed again, not left behind as an empty one.
    if (savedPlotter) setenv("BRELUX_LPT1", savedPlotter->c_str(), 1); else unsetenv("BRELUX_LPT1");
    if (savedLimit) setenv("BRELUX_ELEMENT_LIMIT", savedLimit->c_str(), 1); else unsetenv("BRELUX_ELEMENT_LIMIT");
    removeScratchDirectory(*dir);
    return faults;
}
