#include "platform/web/web.h"

#include "platform/cp437.h"
#include "platform/filesystem.h"
#include "platform/framebuffer.h"
#include "platform/headless/headless.h"
#include "platform/keyboard.h"
#include "platform/mousedriver.h"
#include "platform/render.h"
#include "platform/textscreen.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

// The page's side. Module.canvas is the page's canvas; the page may define Module.saveFiles
// (write the files to the browser's storage), Module.toggleFullscreen, Module.saveScreenshot
// and Module.programEnded.

// Shows rows [top, bottom) of an RGBA picture of width x height pixels.
EM_JS(void, jsShowPicture, (const uint8_t* rgba, int width, int height, int top, int bottom), {
    var canvas = Module['canvas'];
    if (canvas.width != width || canvas.height != height) {
        canvas.width = width;
        canvas.height = height;
        top = 0;
        bottom = height;
    }
    var rows = new Uint8ClampedArray(HEAPU8.buffer, rgba + top * width * 4, (bottom - top) * width * 4);
    canvas.getContext('2d').putImageData(new ImageData(rows, width, bottom - top), 0, top);
});

// Gives the browser control until jsWakeSoon is called or timeoutMs passed (negative: no
// limit). The program's stack is kept by Asyncify meanwhile.
EM_JS(void, jsWait, (int timeoutMs), {
    Asyncify.handleSleep(function(wakeUp) {
        Module['waits'] = (Module['waits'] || 0) + 1;  // the page's tests count them
        var done = false;
        var timer = 0;
        var wake = function() {
            if (done)
                return;
            done = true;
            clearTimeout(timer);
            Module['breluxWake'] = null;
            wakeUp();
        };
        if (timeoutMs >= 0)
            timer = setTimeout(wake, timeoutMs);
        // Called from inside the program's event callbacks: the program resumes after them.
        Module['breluxWake'] = function() { setTimeout(wake, 0); };
    });
});

EM_JS(void, jsWakeSoon, (), {
    if (Module['breluxWake'])
        Module['breluxWake']();
});

EM_JS(void, jsCallPage, (const char* name), {
    var f = Module[UTF8ToString(name)];
    if (f)
        f();
});

namespace {

// Half a blink cycle of the PC's text mode (about 1.9 Hz).
constexpr double blinkHalfPeriodMs = 267;
// While the program computes, the browser gets control (and shows the picture) this often.
constexpr double yieldPeriodMs = 50;
constexpr const char* canvasTarget = "#canvas";

struct Frame {
    std::vector<uint8_t> rgba;  // width * height * 4 bytes
    int width = 0, height = 0;
};

struct WebState {
    bool open = false;
    // What the canvas shows, so that an unchanged screen is not drawn again.
    std::vector<uint8_t> shown;
    int shownWidth = 0, shownHeight = 0;
    uint64_t textVersion = ~0ull, framebufferVersion = ~0ull;
    bool graphicsShown = false;
    bool blinkVisible = true;
    bool redrawWanted = true;
    // The screen's picture in each blink phase (hidden, visible), empty until drawn.
    Frame phases[2];
    // Snapshot view (tests): blinking cells shown, no cursor, no blink.
    bool still = false;
    double lastYieldMs = 0;
    // A key script typed in place of the user (tests), one event per wait for a key.
    std::vector<ScriptEvent> script;
    std::size_t scriptNext = 0;
    bool scriptGiven = false, scriptDoneSaid = false;
    // The mouse: motion counts while the pointer is locked to the canvas; the click that
    // locks it is the page's, not the program's.
    bool pointerLocked = false;
    uint8_t swallowedButtons = 0;
    double restX = 0.0, restY = 0.0;
};

WebState state;

bool blinkPhase()
{
    if (state.still)
        return true;
    return static_cast<long long>(emscripten_get_now() / blinkHalfPeriodMs) % 2 == 0;
}

// Does the screen show anything that blinks? In text mode the cursor always does.
bool screenBlinks() { return !state.still && !graphicsScreenShown(); }

bool frameOutdated()
{
    if (state.redrawWanted || state.textVersion != textScreenVersion() ||
        state.framebufferVersion != framebufferVersion() || state.graphicsShown != graphicsScreenShown())
        return true;
    return screenBlinks() && state.blinkVisible != blinkPhase();
}

// The picture of the screen as it is now in one blink phase, as RGBA.
Frame renderFrame(bool blink)
{
    RgbImage picture = renderScreen(blink);
    if (!graphicsScreenShown() && blink && !state.still)
        drawTextCursor(picture);
    Frame frame;
    frame.width = picture.width;
    frame.height = picture.height;
    frame.rgba.resize(static_cast<std::size_t>(picture.width) * picture.height * 4);
    for (std::size_t i = 0, j = 0; i < picture.rgb.size(); i += 3, j += 4) {
        frame.rgba[j] = picture.rgb[i];
        frame.rgba[j + 1] = picture.rgb[i + 1];
        frame.rgba[j + 2] = picture.rgb[i + 2];
        frame.rgba[j + 3] = 255;
    }
    return frame;
}

void presentWeb()
{
    if (!state.open || !frameOutdated())
        return;
    const bool blink = blinkPhase();
    const bool screenChanged = state.textVersion != textScreenVersion() ||
                               state.framebufferVersion != framebufferVersion() ||
                               state.graphicsShown != graphicsScreenShown();
    state.textVersion = textScreenVersion();
    state.framebufferVersion = framebufferVersion();
    state.graphicsShown = graphicsScreenShown();
    state.blinkVisible = blink;
    // A blink alone shows a picture drawn before: an idle text screen is drawn twice, not
    // at every blink.
    if (screenChanged)
        state.phases[0] = state.phases[1] = Frame{};
    Frame& frame = state.phases[blink ? 1 : 0];
    if (frame.rgba.empty())
        frame = renderFrame(blink);

    // Only the rows that changed are sent (a blink changes the cursor's cell).
    int top = 0, bottom = frame.height;
    if (!state.redrawWanted && frame.width == state.shownWidth && frame.height == state.shownHeight) {
        const std::size_t rowBytes = static_cast<std::size_t>(frame.width) * 4;
        auto rowSame = [&](int y) {
            return std::memcmp(&frame.rgba[y * rowBytes], &state.shown[y * rowBytes], rowBytes) == 0;
        };
        while (top < bottom && rowSame(top))
            ++top;
        while (bottom > top && rowSame(bottom - 1))
            --bottom;
    }
    state.redrawWanted = false;
    if (top < bottom)
        jsShowPicture(frame.rgba.data(), frame.width, frame.height, top, bottom);
    state.shown = frame.rgba;
    state.shownWidth = frame.width;
    state.shownHeight = frame.height;
}

// The next scripted event (with those typed ahead of it), as the headless backend delivers them.
void deliverScripted()
{
    // <Snap> does nothing here: the page reads the canvas itself.
    deliverScriptInput(state.script[state.scriptNext++]);
    while (state.scriptNext < state.script.size() && state.script[state.scriptNext].ahead)
        deliverScriptInput(state.script[state.scriptNext++]);
}

// Keys -------------------------------------------------------------------------------------

// The text of a key event, when it is one character that the program can take.
std::optional<uint8_t> typedCharacter(std::string_view key)
{
    std::size_t pos = 0;
    char32_t c = decodeUtf8(key, pos);
    if (pos != key.size() || c < 0x20 || c == 0x7F)
        return std::nullopt;
    return unicodeToCp437(c);
}

// True when the page is to ignore the key (the program took it, or it is one of its keys).
EM_BOOL keyDown(int, const EmscriptenKeyboardEvent* event, void*)
{
    const std::string_view key(event->key);
    const bool ctrl = event->ctrlKey, alt = event->altKey, meta = event->metaKey;
    bool taken = true;
    if ((key == "Enter" && alt) || key == "F11")
        jsCallPage("toggleFullscreen");
    else if (key == "F12")
        jsCallPage("saveScreenshot");
    else if (key == "Enter")
        pushKey(Key::Enter);
    else if (key == "Escape")
        pushKey(Key::Esc);
    else if (key == "Backspace")
        pushKey(Key::Backspace);
    else if (key == "Tab")
        pushKey(Key::Tab);
    else if (key.size() >= 2 && key[0] == 'F' && key.find_first_not_of("0123456789", 1) == std::string_view::npos) {
        int n = std::atoi(std::string(key.substr(1)).c_str());
        if (n >= 1 && n <= 10)
            pushExtendedKey(functionKey(n));
        // F1-F12 are the program's, never the browser's (no reload on F5).
        taken = n >= 1 && n <= 12;
    } else {
        struct Mapping {
            std::string_view key;
            Key plain, withCtrl;
        };
        // The keypad without NumLock sends these names too; with NumLock its digits are text.
        static constexpr Mapping mappings[] = {
            {"ArrowUp", Key::Up, Key::Up},         {"ArrowDown", Key::Down, Key::Down},
            {"ArrowLeft", Key::Left, Key::CtrlLeft}, {"ArrowRight", Key::Right, Key::CtrlRight},
            {"Home", Key::Home, Key::CtrlHome},    {"End", Key::End, Key::CtrlEnd},
            {"PageUp", Key::PgUp, Key::CtrlPgUp},  {"PageDown", Key::PgDn, Key::CtrlPgDn},
            {"Insert", Key::Ins, Key::Ins},        {"Delete", Key::Del, Key::Del},
        };
        const Mapping* found = nullptr;
        for (const Mapping& m : mappings)
            if (m.key == key)
                found = &m;
        if (found) {
            pushExtendedKey(ctrl ? found->withCtrl : found->plain);
        } else if (std::optional<uint8_t> code = typedCharacter(key);
                   code && !meta && ctrl == alt) {  // Ctrl and Alt together are AltGr
            pushKey(*code);
        } else {
            // Ctrl and Alt combinations stay the browser's (Ctrl+R, Ctrl+W, ...), as do the
            // characters the program has no code for and dead keys (the next key brings the letter).
            taken = false;
        }
    }
    jsWakeSoon();
    return taken;
}

// The mouse ----------------------------------------------------------------------------------

uint8_t buttonBit(unsigned short button)
{
    switch (button) {
    case 0: return MouseButton::Left;
    case 1: return MouseButton::Middle;
    case 2: return MouseButton::Right;
    default: return 0;
    }
}

EM_BOOL mouseDown(int, const EmscriptenMouseEvent* event, void*)
{
    const uint8_t bit = buttonBit(event->button);
    if (!state.pointerLocked) {
        emscripten_request_pointerlock(canvasTarget, EM_TRUE);
        state.swallowedButtons |= bit;
        return EM_TRUE;
    }
    mouseDriverPress(bit);
    jsWakeSoon();
    return EM_TRUE;
}

EM_BOOL mouseUp(int, const EmscriptenMouseEvent* event, void*)
{
    const uint8_t bit = buttonBit(event->button);
    if (state.swallowedButtons & bit) {
        state.swallowedButtons = static_cast<uint8_t>(state.swallowedButtons & ~bit);
        return EM_TRUE;
    }
    mouseDriverRelease(bit);
    jsWakeSoon();
    return EM_TRUE;
}

EM_BOOL mouseMove(int, const EmscriptenMouseEvent* event, void*)
{
    if (!state.pointerLocked)
        return EM_FALSE;
    double width = 0, height = 0;
    if (emscripten_get_element_css_size(canvasTarget, &width, &height) != EMSCRIPTEN_RESULT_SUCCESS ||
        width <= 0 || height <= 0)
        return EM_FALSE;
    // One mickey per horizontal and two per vertical pixel of the 640x400 picture, as in a window.
    state.restX += event->movementX * textImageWidth / width;
    state.restY += 2.0 * event->movementY * textImageHeight / height;
    const int dx = static_cast<int>(state.restX), dy = static_cast<int>(state.restY);
    state.restX -= dx;
    state.restY -= dy;
    if (dx != 0 || dy != 0) {
        mouseDriverAddMotion(dx, dy);
        jsWakeSoon();
    }
    return EM_TRUE;
}

EM_BOOL pointerLockChanged(int, const EmscriptenPointerlockChangeEvent* event, void*)
{
    state.pointerLocked = event->isActive;
    if (!state.pointerLocked && mouseDriverButtonState() != 0) {
        // Buttons held when the lock ends (Esc) would never see their release.
        mouseDriverSetButtons(0);
        jsWakeSoon();
    }
    return EM_TRUE;
}

// The backend --------------------------------------------------------------------------------

void saveFiles() { jsCallPage("saveFiles"); }

bool openWeb()
{
    emscripten_set_keydown_callback(canvasTarget, nullptr, EM_TRUE, keyDown);
    emscripten_set_mousedown_callback(canvasTarget, nullptr, EM_TRUE, mouseDown);
    emscripten_set_mouseup_callback(canvasTarget, nullptr, EM_TRUE, mouseUp);
    emscripten_set_mousemove_callback(canvasTarget, nullptr, EM_TRUE, mouseMove);
    emscripten_set_pointerlockchange_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE,
                                              pointerLockChanged);
    setFilesChangedHook(saveFiles);
    installMouseDriver(true);
    state.open = true;
    state.redrawWanted = true;
    state.lastYieldMs = emscripten_get_now();
    presentWeb();
    return true;
}

void pollWeb()
{
    if (!state.open)
        return;
    // A long computation lets the browser show its progress and take the user's events.
    const double now = emscripten_get_now();
    if (now - state.lastYieldMs < yieldPeriodMs)
        return;
    presentWeb();
    emscripten_sleep(0);
    state.lastYieldMs = emscripten_get_now();
}

// Sleeps until an event comes, timeoutMs passed (negative: no limit) or the blink is due.
void sleepUntilEvent(int timeoutMs)
{
    int wait = timeoutMs;
    if (screenBlinks()) {
        const double now = emscripten_get_now();
        const double nextToggle = (static_cast<long long>(now / blinkHalfPeriodMs) + 1) * blinkHalfPeriodMs;
        // A little after the toggle: a timer that fires early would wake the program twice per blink.
        const int untilToggle = std::max(1, static_cast<int>(nextToggle - now) + 5);
        if (wait < 0 || untilToggle < wait)
            wait = untilToggle;
    }
    jsWait(wait);
    state.lastYieldMs = emscripten_get_now();
}

void waitWeb(int timeoutMs)
{
    if (!state.open)
        return;
    presentWeb();
    if (state.scriptNext < state.script.size()) {
        // A wait with a time limit is a pause that a key may end. Scripted events are handed
        // over only when the program waits for input without limit, as under the headless
        // backend, whose pauses take no keys.
        if (timeoutMs < 0) {
            deliverScripted();
            pollWeb();
            return;
        }
        jsWait(timeoutMs);
        return;
    }
    if (state.scriptGiven && !state.scriptDoneSaid) {
        state.scriptDoneSaid = true;
        jsCallPage("scriptFinished");
    }
    // (A release that waited for its press to be seen is the key source's to look at again: a
    // wait for keys alone must sleep meanwhile.)
    if (keyPressed())
        return;
    sleepUntilEvent(timeoutMs);
    presentWeb();
}

void pauseWeb(int milliseconds)
{
    if (!state.open)
        return;
    const double end = emscripten_get_now() + milliseconds;
    for (;;) {
        presentWeb();
        const double now = emscripten_get_now();
        if (now >= end)
            return;
        // Keys that come meanwhile are kept for later.
        sleepUntilEvent(static_cast<int>(end - now + 1));
    }
}

void endingWeb() {}

void closeWeb()
{
    if (!state.open)
        return;
    presentWeb();
    emscripten_html5_remove_all_event_listeners();
    setFilesChangedHook(nullptr);
    state.open = false;
    jsCallPage("programEnded");
}

const Backend backend{"web", openWeb, presentWeb, pollWeb, waitWeb, pauseWeb, endingWeb, closeWeb};

} // namespace

const Backend& webBackend() { return backend; }

// For the page's tests: a key script (the syntax of --keys) typed in place of the user, one
// event each time the program waits for a key; the page's scriptFinished is called when the
// program waits after the last. 0 (after a message on the console) when it does not parse.
extern "C" EMSCRIPTEN_KEEPALIVE int breluxTypeScript(const char* script)
{
    ScriptParse parsed = parseKeyScript(script);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "brelux: key script: %s\n", parsed.error.c_str());
        return 0;
    }
    state.script = std::move(parsed.events);
    state.scriptNext = 0;
    state.scriptGiven = true;
    state.scriptDoneSaid = false;
    jsWakeSoon();
    return 1;
}

// For the page's tests: the picture as snapshots show it (blinking cells visible, no cursor).
extern "C" EMSCRIPTEN_KEEPALIVE void breluxShowStill(int still)
{
    state.still = still != 0;
    state.phases[0] = state.phases[1] = Frame{};
    state.redrawWanted = true;
}
