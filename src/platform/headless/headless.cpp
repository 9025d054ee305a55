/*
 * Runs the program from a key script instead of a user, and writes its screens to files.
 * parseKeyScript turns the script into events, startHeadless stores them in the shared state, and
 * each wait for input delivers the next one to the keyboard, the mouse driver or the snapshot
 * writer. A wait after the last event ends the program with code 3. The closing screens are copied
 * before the exit handler clears them, so that restoreFinalScreen can put them back.
 */
#include "platform/headless/headless.h"

#include "platform/cp437.h"
#include "platform/framebuffer.h"
#include "platform/keyboard.h"
#include "platform/mousedriver.h"
#include "platform/render.h"
#include "platform/textscreen.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <optional>
#include <utility>

namespace {

// One run's data, replaced as a whole by startHeadless. `next` is the index of the first event not
// yet delivered.
struct HeadlessState {
    HeadlessOptions options;
    std::vector<ScriptEvent> script;
    std::size_t next = 0;
    int snapCount = 0;
    int pauseCount = 0;
    // Set by finishHeadless; it keeps the final snapshot from being written twice and tells
    // restoreFinalScreen that the copies below are filled.
    bool finalWritten = false;
    bool writeFailed = false;  // a snapshot could not be written (reported once)
    // The screens as they were when the program ended, before the exit handler cleared them.
    TextScreenCopy finalText{};
    std::vector<uint8_t> finalPixels;
    bool finalGraphicsShown = false;
};

HeadlessState state;
// Kept outside HeadlessState, so it stays set when startHeadless begins another run.
void (*eventObserver)(std::size_t eventIndex) = nullptr;

// Writes the whole text; false when the file cannot be written completely.
bool writeTextFile(const std::string& path, const std::string& text)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose comes first so that the file is closed even after a short write; its result counts
    // because buffered bytes may fail only when flushed.
    return std::fclose(f) == 0 && ok;
}

bool parseButton(std::string_view text, uint8_t& button)
{
    if (text == "L") button = MouseButton::Left;
    else if (text == "R") button = MouseButton::Right;
    else if (text == "M") button = MouseButton::Middle;
    else return false;
    return true;
}

bool parseSigned(std::string_view text, int& value)
{
    // Seven characters at most keep the result within 9999999, so the sum below cannot overflow an
    // int.
    if (text.empty() || text.size() > 7)
        return false;
    std::size_t i = 0;
    bool negative = false;
    if (text[0] == '-' || text[0] == '+') {
        negative = text[0] == '-';
        i = 1;
    }
    // A sign without digits is no number.
    if (i == text.size())
        return false;
    int result = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        result = result * 10 + (text[i] - '0');
    }
    value = negative ? -result : result;
    return true;
}

// The 1-based position of byte `pos` counted in characters, so that a message names the
// column the user sees even after umlauts (UTF-8 continuation bytes do not count).
std::size_t characterPosition(std::string_view script, std::size_t pos)
{
    // For "ü<Foo>" the token starts at byte 2, and the result is 2 because only the first byte of
    // ü is counted.
    std::size_t characters = 1;
    for (std::size_t i = 0; i < pos; ++i)
        if ((static_cast<uint8_t>(script[i]) & 0xC0) != 0x80)
            ++characters;
    return characters;
}

// One <token>: appends its events; false when the token is unknown.
bool parseToken(std::string_view token, std::vector<ScriptEvent>& events, bool& ahead)
{
    // The mark is used up by the first event added: <Ahead><Click:L> marks the press, while the
    // release waits for the next call of waitHeadless.
    auto add = [&](ScriptEvent e) {
        e.ahead = ahead;
        ahead = false;
        events.push_back(e);
    };
    // A bare < would open a token, so the character itself needs a name.
    if (token == "lt") {
        ScriptEvent e;
        e.code = '<';
        add(e);
        return true;
    }
    if (std::optional<Key> key = keyNamed(token)) {
        ScriptEvent e;
        e.type = isControlKey(*key) ? ScriptEvent::Key : ScriptEvent::ExtendedKey;
        e.code = keyByte(*key);
        add(e);
        return true;
    }
    if (token == "Snap") {
        ScriptEvent e;
        e.type = ScriptEvent::Snap;
        add(e);
        return true;
    }
    // Adds no event; the flag lives in parseKeyScript and marks the next event, be it a token or a
    // plain character.
    if (token == "Ahead") {
        ahead = true;
        return true;
    }
    if (token == "Close" || token == "Term" || token == "Hup") {
        ScriptEvent e;
        e.type = token == "Close" ? ScriptEvent::Close : ScriptEvent::EndSignal;
        e.code = token == "Hup" ? SIGHUP : SIGTERM;
        add(e);
        return true;
    }
    std::size_t colon = token.find(':');
    if (colon == std::string_view::npos)
        return false;
    std::string_view kind = token.substr(0, colon);
    std::string_view argument = token.substr(colon + 1);
    if (kind == "Mouse" || kind == "Pointer") {
        std::size_t comma = argument.find(',');
        ScriptEvent e;
        e.type = kind == "Mouse" ? ScriptEvent::MouseMotion : ScriptEvent::Pointer;
        // Mouse fills the relative movement, Pointer the absolute position: <Mouse:-5,+3> gives dx
        // -5 and dy 3.
        int& first = kind == "Mouse" ? e.dx : e.x;
        int& second = kind == "Mouse" ? e.dy : e.y;
        if (comma == std::string_view::npos || !parseSigned(argument.substr(0, comma), first) ||
            !parseSigned(argument.substr(comma + 1), second))
            return false;
        add(e);
        return true;
    }
    uint8_t button = 0;
    if (!parseButton(argument, button))
        return false;
    ScriptEvent e;
    e.button = button;
    // A click passes both tests and becomes two events, press before release. An unknown kind
    // passes neither, adds nothing and is refused by the return below.
    if (kind == "Press" || kind == "Click") {
        e.type = ScriptEvent::MousePress;
        add(e);
    }
    if (kind == "Release" || kind == "Click") {
        e.type = ScriptEvent::MouseRelease;
        add(e);
    }
    return kind == "Press" || kind == "Release" || kind == "Click";
}

void deliver(const ScriptEvent& e)
{
    if (e.type != ScriptEvent::Snap) {
        deliverScriptInput(e);
        return;
    }
    char name[32];
    // Counted up before use, so the first snapshot is snap-001.
    std::snprintf(name, sizeof name, "snap-%03d", ++state.snapCount);
    writeHeadlessSnapshot(name);
}

bool openHeadless()
{
    installMouseDriver(state.options.mouse);
    return true;
}

// Nothing to show or poll: snapshots render the screen when they are taken, and input arrives only
// in waitHeadless.
void presentHeadless() {}
void pollHeadless() {}

// Ignores its argument and never sleeps: each call delivers one event and the marked ones after
// it.
void waitHeadless(int)
{
    if (state.next >= state.script.size()) {
        // The screens must be saved before the program ends, and endProgram must not return, since
        // the code below would read past the script.
        finishHeadless();
        endProgram(3);
    }
    // `next` moves on before the event is delivered, so the observer gets next - 1, and an event
    // that ends the program already counts as used.
    deliver(state.script[state.next++]);
    if (eventObserver)
        eventObserver(state.next - 1);
    // With the script a<Ahead>bc the first wait delivers a and b, the second c. A mark on the very
    // first event changes nothing.
    while (state.next < state.script.size() && state.script[state.next].ahead) {
        deliver(state.script[state.next++]);
        if (eventObserver)
            eventObserver(state.next - 1);
    }
}

void pauseHeadless(int)
{
    // Pauses take no time here; they are counted, apart from the snaps, only when they are
    // written.
    if (!state.options.pauseSnaps)
        return;
    char name[32];
    std::snprintf(name, sizeof name, "pause-%03d", ++state.pauseCount);
    writeHeadlessSnapshot(name);
}

void endingHeadless()
{
    // If the script ran out, waitHeadless has already saved the final screens, and a second call
    // would overwrite them.
    if (!state.finalWritten)
        finishHeadless();
}

void closeHeadless() {}

const Backend backend{"headless", openHeadless, presentHeadless, pollHeadless,
                      waitHeadless, pauseHeadless, endingHeadless, closeHeadless};

} // namespace

ScriptParse parseKeyScript(std::string_view script)
{
    ScriptParse result;
    bool ahead = false;
    std::size_t pos = 0;
    while (pos < script.size()) {
        // Line breaks only lay out the script and send no key; a pending <Ahead> carries over
        // them.
        if (script[pos] == '\n' || script[pos] == '\r') {
            ++pos;
            continue;
        }
        if (script[pos] == '<') {
            std::size_t close = script.find('>', pos);
            // The position is counted only for a message: counting it for every token would
            // make parsing quadratic in the script's length.
            if (close == std::string_view::npos) {
                result.error = "unterminated token \"" + std::string(script.substr(pos)) +
                               "\" at position " + std::to_string(characterPosition(script, pos));
                // Events parsed so far are dropped, so a faulty script never runs in part.
                result.events.clear();
                return result;
            }
            std::string_view token = script.substr(pos + 1, close - pos - 1);
            if (!parseToken(token, result.events, ahead)) {
                result.error = "unknown token <" + std::string(token) + "> at position " +
                               std::to_string(characterPosition(script, pos));
                result.events.clear();
                return result;
            }
            pos = close + 1;
            continue;
        }
        // The loop relies on decodeUtf8 moving pos past the character. One without a CP437 code
        // becomes a question mark instead of an error.
        char32_t c = decodeUtf8(script, pos);
        ScriptEvent e;
        e.type = ScriptEvent::Key;
        e.code = unicodeToCp437(c).value_or('?');
        // Byte 0 would announce an extended key and swallow the next key as its scan code.
        if (e.code == 0)
            e.code = '?';
        e.ahead = ahead;
        ahead = false;
        result.events.push_back(e);
    }
    return result;
}

void deliverScriptInput(const ScriptEvent& e)
{
    switch (e.type) {
    case ScriptEvent::Key: pushKey(e.code); break;
    case ScriptEvent::ExtendedKey: pushExtendedKey(static_cast<Key>(e.code)); break;
    case ScriptEvent::MouseMotion: mouseDriverAddMotion(e.dx, e.dy); break;
    case ScriptEvent::Pointer: {
        // The middle of the pixel, as a window gives it; the text screen is 25 rows of 16 pixels.
        const double height = graphicsScreenShown() ? framebufferHeight : screenRows * 16.0;
        // The same y means a different height on each screen: y = 100 gives 100.5 / 400 = 0.25125
        // on the text screen but 100.5 / 350, about 0.287, in graphics.
        mouseDriverPointAt((e.x + 0.5) / framebufferWidth, (e.y + 0.5) / height);
        break;
    }
    // The event's button is merged into those held, and a release clears only its own bit, so that
    // other buttons stay down.
    case ScriptEvent::MousePress: mouseDriverSetButtons(mouseDriverButtonState() | e.button); break;
    case ScriptEvent::MouseRelease:
        mouseDriverSetButtons(static_cast<uint8_t>(mouseDriverButtonState() & ~e.button));
        break;
    case ScriptEvent::Close: requestProgramEnd(0); break;
    // As the terminal backend ends on a signal: 128 + its number, through the exit handler.
    case ScriptEvent::EndSignal: endProgram(128 + e.code);
    // Snapshots are no input; deliver handles them before it gets here.
    case ScriptEvent::Snap: break;
    }
}

const Backend& headlessBackend() { return backend; }

void startHeadless(const HeadlessOptions& options, std::vector<ScriptEvent> script)
{
    // The counters restart too, so a second run into the same directory writes over snap-001 and
    // its followers.
    state = HeadlessState{};
    state.options = options;
    state.script = std::move(script);
    installMouseDriver(options.mouse);
}

// Also true for an empty script, and already while the last event is being delivered.
bool headlessScriptFinished() { return state.next >= state.script.size(); }

void setHeadlessObserver(void (*observer)(std::size_t eventIndex)) { eventObserver = observer; }

// Saves text, pixels and the shown screen while they still stand, then writes them as "final".
void finishHeadless()
{
    state.finalWritten = true;
    state.finalText = copyTextScreen();
    state.finalPixels.assign(framebufferPixels(), framebufferPixels() + framebufferWidth * framebufferHeight);
    state.finalGraphicsShown = graphicsScreenShown();
    writeHeadlessSnapshot("final");
}

std::string textScreenUtf8()
{
    std::string out;
    for (int row = 1; row <= screenRows; ++row) {
        std::string line;
        for (int column = 1; column <= screenColumns; ++column)
            line.push_back(static_cast<char>(cellAt(column, row).character));
        // The row is collected in CP437 and converted as a whole; trailing spaces go, but an empty
        // row keeps its line break, so line n is still row n.
        std::string text = utf8(line);
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        out += text;
        out += '\n';
    }
    return out;
}

std::string textScreenAttributes()
{
    std::string out;
    char hex[4];
    for (int row = 1; row <= screenRows; ++row) {
        for (int column = 1; column <= screenColumns; ++column) {
            // Two hex digits per cell and no trimming, so the n-th pair in a line belongs to
            // column n.
            std::snprintf(hex, sizeof hex, "%02x", cellAt(column, row).attribute);
            if (column > 1)
                out += ' ';
            out += hex;
        }
        out += '\n';
    }
    return out;
}

void writeHeadlessSnapshot(const std::string& name)
{
    // Without a directory no snapshot is written, though the callers' counters still advance.
    if (state.options.screenDir.empty())
        return;
    std::string base = state.options.screenDir + "/" + name;
    // Each result is stored before they are combined, so one failed file does not stop the others
    // from being tried.
    bool text = writeTextFile(base + ".txt", textScreenUtf8());
    bool attributes = writeTextFile(base + ".attr", textScreenAttributes());
    bool picture = writePng(base + ".png", renderScreen());
    bool written = text && attributes && picture;
    // Said once: a full disk would otherwise repeat it at every snapshot.
    if (!written && !state.writeFailed) {
        state.writeFailed = true;
        std::fprintf(stderr, "brelux: cannot write snapshot %s in %s\n", name.c_str(),
                     state.options.screenDir.c_str());
    }
}

void restoreFinalScreen()
{
    // Before finishHeadless has run there is nothing to restore, and the screen is left as it is.
    if (!state.finalWritten)
        return;
    restoreTextScreen(state.finalText);
    std::copy(state.finalPixels.begin(), state.finalPixels.end(), framebufferPixels());
    // The pixels were copied straight into the framebuffer, so the change has to be announced
    // separately.
    framebufferTouched();
    setGraphicsScreenShown(state.finalGraphicsShown);
}
