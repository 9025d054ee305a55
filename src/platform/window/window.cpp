#include "platform/window/window.h"

#include "platform/cp437.h"
#include "platform/font.h"
#include "platform/framebuffer.h"
#include "platform/keyboard.h"
#include "platform/mousedriver.h"
#include "platform/screentext.h"
#include "platform/textscreen.h"

#include <SDL.h>

#include <langinfo.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// The picture's logical size: the text screen's 640x400; the graphics screen is stretched to it.
constexpr int logicalWidth = 640;
constexpr int logicalHeight = 400;
// Half a blink cycle of the DOS text mode (about 1.9 Hz).
constexpr uint32_t blinkHalfPeriodMs = 267;
// At most one present per display refresh while the program computes.
constexpr uint32_t framePeriodMs = 16;
// How long the title tells what a window key did.
constexpr uint32_t defaultNoticeMs = 2000;
// Ctrl+Shift+V types at most this many characters of the clipboard.
constexpr std::size_t maxPastedKeys = 4000;
constexpr const char* plainTitle = "Brelux";

struct WindowState {
    SDL_Window* window = nullptr;
    bool open = false;
    // What the window shows: `shown` at its native size, scaled into `surface` at the picture
    // rectangle; the maps give the picture's column and row for each window pixel in it.
    SDL_Surface* surface = nullptr;
    int surfaceWidth = 0, surfaceHeight = 0;
    SDL_Rect pictureRect{};
    std::vector<int> columnOf, rowOf;
    RgbImage shown;
    // What the last frame showed, so that an unchanged screen is not drawn again.
    uint64_t textVersion = ~0ull, framebufferVersion = ~0ull;
    bool graphicsShown = false;
    bool blinkVisible = true;
    bool redrawWanted = true;
    int forcedBlink = -1;  // -1: follow the clock; 0/1: fixed (tests)
    uint32_t lastPresentMs = 0;
    double restX = 0.0, restY = 0.0;  // motion below one mickey, kept for the next event
    int windowedWidth = 0, windowedHeight = 0;  // the size before fullscreen
    int windowedX = 0, windowedY = 0;           // and the place
    uint32_t noticeUntilMs = 0;                 // the title tells of a key until then (0: plain)
    uint32_t noticeMs = defaultNoticeMs;
    int pointerShown = -1;                      // the desktop's pointer over the window (-1 unknown)
};

WindowStart start;

WindowState state;

// SIGINT, SIGTERM and SIGHUP end a window session as they end a terminal one: at once, through
// the exit handler (which keeps the recovery copy), with 128 + the signal's number. They are
// not the user's close, which may ask; a logout that sends SIGTERM must not wait on a question.
// While the window is open they are blocked in every thread and taken by one watcher thread,
// which hands them to the event queue (SDL_PushEvent may be called from any thread, a signal
// handler may not call it) and so wakes whatever wait the program is in.
struct EndSignals {
    sigset_t set;
    sigset_t previousMask;  // of the thread that opened the window
    std::thread watcher;
    std::atomic<bool> stopping{false};
    std::atomic<int> received{0};  // the first end signal (0: none yet)
};
EndSignals endSignals;
constexpr Uint32 endSignalEvent = SDL_USEREVENT;

// Rows of the picture compared as one band (a text row): a change redraws the band's changed span.
constexpr int bandHeight = 16;

bool blinkPhase()
{
    if (state.forcedBlink >= 0)
        return state.forcedBlink == 1;
    return (SDL_GetTicks() / blinkHalfPeriodMs) % 2 == 0;
}

// Does the text screen show anything that blinks (a blinking cell or the cursor)?
bool textScreenBlinks()
{
    return !graphicsScreenShown();  // the cursor always blinks in text mode
}

// The picture as the user sees it, at native size (text 640x400, graphics 640x350).
RgbImage currentPicture(bool blinkVisible)
{
    RgbImage image = renderScreen(blinkVisible);
    if (!graphicsScreenShown() && blinkVisible)
        drawTextCursor(image);
    return image;
}

// For each of `count` target pixels the source pixel whose span holds its centre (as scaleImage).
std::vector<int> sourceMap(int count, int sourceCount)
{
    std::vector<int> map(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        map[static_cast<std::size_t>(i)] =
            static_cast<int>((static_cast<int64_t>(i) * 2 + 1) * sourceCount / (2 * static_cast<int64_t>(count)));
    return map;
}

// The window pixels [first, last) of a map whose sources lie in [from, to).
std::pair<int, int> targetSpan(const std::vector<int>& map, int from, int to)
{
    auto first = std::lower_bound(map.begin(), map.end(), from);
    auto last = std::lower_bound(first, map.end(), to);
    return {static_cast<int>(first - map.begin()), static_cast<int>(last - map.begin())};
}

// Scales the picture's columns [fromX, toX) of rows [fromY, toY) into the locked surface.
void scaleInto(SDL_Surface* surface, const RgbImage& picture, int fromX, int toX, int fromY, int toY, SDL_Rect& updated)
{
    auto [x0, x1] = targetSpan(state.columnOf, fromX, toX);
    auto [y0, y1] = targetSpan(state.rowOf, fromY, toY);
    updated = SDL_Rect{state.pictureRect.x + x0, state.pictureRect.y + y0, x1 - x0, y1 - y0};
    const SDL_PixelFormat* format = surface->format;
    const int bytes = format->BytesPerPixel;
    uint32_t lastRgb = ~0u, lastPixel = 0;
    for (int y = y0; y < y1; ++y) {
        const uint8_t* source = &picture.rgb[static_cast<std::size_t>(state.rowOf[static_cast<std::size_t>(y)]) * picture.width * 3];
        uint8_t* target = static_cast<uint8_t*>(surface->pixels) +
                          static_cast<std::size_t>(state.pictureRect.y + y) * surface->pitch +
                          static_cast<std::size_t>(state.pictureRect.x + x0) * bytes;
        for (int x = x0; x < x1; ++x, target += bytes) {
            const uint8_t* p = source + static_cast<std::size_t>(state.columnOf[static_cast<std::size_t>(x)]) * 3;
            const uint32_t rgb = (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
            if (rgb != lastRgb) {  // the picture has 16 colours: one mapping per run
                lastRgb = rgb;
                lastPixel = SDL_MapRGB(format, p[0], p[1], p[2]);
            }
            if (bytes == 4)  // the usual case, one word stored
                std::memcpy(target, &lastPixel, 4);
            else  // 2 or 3 bytes: the pixel value's low bytes, as SDL keeps them in memory
                std::memcpy(target, &lastPixel, static_cast<std::size_t>(bytes));
        }
    }
}

// The picture rectangle and the pixel maps for a surface of this size and a picture of that size.
void placePicture(SDL_Surface* surface, const RgbImage& picture)
{
    SDL_Rect& r = state.pictureRect;
    windowPictureRect(surface->w, surface->h, r.x, r.y, r.w, r.h);
    state.columnOf = sourceMap(r.w, picture.width);
    state.rowOf = sourceMap(r.h, picture.height);
    state.surface = surface;
    state.surfaceWidth = surface->w;
    state.surfaceHeight = surface->h;
}

// Draws the current picture into the window. Only the spans of pixels that differ from what
// the window shows are scaled and sent (a blink changes one cell); everything when `full`, the
// window changed or the picture changed its size.
void drawFrame(bool full)
{
    const bool blink = blinkPhase();
    RgbImage picture = currentPicture(blink);
    state.textVersion = textScreenVersion();
    state.framebufferVersion = framebufferVersion();
    state.graphicsShown = graphicsScreenShown();
    state.blinkVisible = blink;
    state.redrawWanted = false;

    SDL_Surface* surface = SDL_GetWindowSurface(state.window);
    if (!surface || picture.width == 0 || picture.height == 0) {
        state.redrawWanted = true;  // try again at the next present
        return;
    }
    full = full || surface != state.surface || surface->w != state.surfaceWidth ||
           surface->h != state.surfaceHeight || picture.width != state.shown.width ||
           picture.height != state.shown.height;
    if (full) {
        placePicture(surface, picture);
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    }
    if (state.pictureRect.w <= 0 || state.pictureRect.h <= 0)
        return;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
        return;
    std::vector<SDL_Rect> updated;
    if (full) {
        updated.emplace_back();
        scaleInto(surface, picture, 0, picture.width, 0, picture.height, updated.back());
    } else {
        const std::size_t rowBytes = static_cast<std::size_t>(picture.width) * 3;
        for (int top = 0; top < picture.height; top += bandHeight) {
            const int bottom = std::min(top + bandHeight, picture.height);
            std::size_t first = rowBytes, last = 0;
            for (int y = top; y < bottom; ++y) {
                const uint8_t* now = &picture.rgb[static_cast<std::size_t>(y) * rowBytes];
                const uint8_t* before = &state.shown.rgb[static_cast<std::size_t>(y) * rowBytes];
                if (std::memcmp(now, before, rowBytes) == 0)
                    continue;
                std::size_t i = 0, j = rowBytes;
                while (now[i] == before[i])
                    ++i;
                while (now[j - 1] == before[j - 1])
                    --j;
                first = std::min(first, i / 3);
                last = std::max(last, (j - 1) / 3 + 1);
            }
            if (first < last) {
                updated.emplace_back();
                scaleInto(surface, picture, static_cast<int>(first), static_cast<int>(last), top, bottom,
                          updated.back());
            }
        }
    }
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
    state.shown = std::move(picture);
    if (full)
        SDL_UpdateWindowSurface(state.window);
    else if (!updated.empty())
        SDL_UpdateWindowSurfaceRects(state.window, updated.data(), static_cast<int>(updated.size()));
}

// ---- Remembered size, place and fullscreen ----

struct Geometry {
    int width = 0, height = 0;  // 0: not known
    int x = 0, y = 0;
    bool placed = false;        // x and y known
    bool fullscreen = false;
};

std::filesystem::path geometryFile()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::path base;
    if (config && *config == '/')
        base = config;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::filesystem::path(home) / ".config";
    else
        return {};
    return base / "brelux" / "window.conf";
}

// The geometry of the last run; what is missing or unreadable stays unknown.
Geometry readGeometry()
{
    Geometry g;
    std::ifstream in(geometryFile());
    std::string line;
    bool hasX = false, hasY = false;
    while (std::getline(in, line)) {
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = line.substr(0, equals);
        char* end = nullptr;
        const long value = std::strtol(line.c_str() + equals + 1, &end, 10);
        if (end == line.c_str() + equals + 1 || *end != '\0' || value < -100000 || value > 100000)
            continue;
        if (key == "width" && value > 0)
            g.width = static_cast<int>(value);
        else if (key == "height" && value > 0)
            g.height = static_cast<int>(value);
        else if (key == "x")
            g.x = static_cast<int>(value), hasX = true;
        else if (key == "y")
            g.y = static_cast<int>(value), hasY = true;
        else if (key == "fullscreen")
            g.fullscreen = value != 0;
    }
    g.placed = hasX && hasY;
    if (g.width == 0 || g.height == 0)
        g.width = g.height = 0;
    return g;
}

// Written beside and renamed, so that a run ending meanwhile never leaves half a file.
void writeGeometry(const Geometry& g)
{
    const std::filesystem::path file = geometryFile();
    if (file.empty())
        return;
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    const std::filesystem::path temporary = file.string() + ".new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << "width=" << g.width << "\nheight=" << g.height << "\nx=" << g.x << "\ny=" << g.y
            << "\nfullscreen=" << (g.fullscreen ? 1 : 0) << "\n";
        if (!out.flush())
            return;
    }
    std::filesystem::rename(temporary, file, error);
    if (error)
        std::filesystem::remove(temporary, error);
}

// The place of the window's frame: what a new window asks for is its frame's place (the window
// manager puts its decoration there), so keeping the inner corner would creep by the
// decoration at every run.
void framePosition(int& x, int& y)
{
    SDL_GetWindowPosition(state.window, &x, &y);
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(state.window, &top, &left, &bottom, &right) == 0) {
        x -= left;
        y -= top;
    }
}

bool isFullscreen() { return (SDL_GetWindowFlags(state.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0; }

// The size and place the window has when not fullscreen.
Geometry currentGeometry()
{
    Geometry g;
    g.fullscreen = isFullscreen();
    if (g.fullscreen) {
        g.width = state.windowedWidth;
        g.height = state.windowedHeight;
        g.x = state.windowedX;
        g.y = state.windowedY;
    } else {
        SDL_GetWindowSize(state.window, &g.width, &g.height);
        framePosition(g.x, g.y);
    }
    g.placed = true;
    return g;
}

// Is the point on one of the displays (a remembered place on a monitor that is gone is not)?
bool onSomeDisplay(int x, int y)
{
    const int displays = SDL_GetNumVideoDisplays();
    for (int i = 0; i < displays; ++i) {
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(i, &bounds) == 0 && x >= bounds.x && y >= bounds.y &&
            x < bounds.x + bounds.w && y < bounds.y + bounds.h)
            return true;
    }
    return false;
}

// ---- The title's notices ----

void showNotice(const std::string& text)
{
    // X11 titles go through the locale's character set: without UTF-8 the dash would not come
    // through (the window manager would keep the old title), so an ASCII hyphen stands for it.
    const char* codeset = nl_langinfo(CODESET);
    const bool utf8 = codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
    SDL_SetWindowTitle(state.window, (std::string(plainTitle) + (utf8 ? " \u2013 " : " - ") + text).c_str());
    state.noticeUntilMs = SDL_GetTicks() + state.noticeMs;
    if (state.noticeUntilMs == 0)
        state.noticeUntilMs = 1;
}

void endNoticeIfDue()
{
    if (state.noticeUntilMs != 0 && static_cast<int32_t>(SDL_GetTicks() - state.noticeUntilMs) >= 0) {
        SDL_SetWindowTitle(state.window, plainTitle);
        state.noticeUntilMs = 0;
    }
}

// The desktop's pointer hidden over the window unless the program wants it (SDL shows it again
// as soon as it leaves the window).
void showPointerAsWanted()
{
    const int wanted = systemPointerShown() ? 1 : 0;
    if (state.pointerShown != wanted) {
        SDL_ShowCursor(wanted ? SDL_ENABLE : SDL_DISABLE);
        state.pointerShown = wanted;
    }
}

bool frameOutdated()
{
    if (state.redrawWanted || state.textVersion != textScreenVersion() ||
        state.framebufferVersion != framebufferVersion() || state.graphicsShown != graphicsScreenShown())
        return true;
    return textScreenBlinks() && state.blinkVisible != blinkPhase();
}

void presentWindow()
{
    if (!state.open)
        return;
    endNoticeIfDue();
    showPointerAsWanted();
    if (!frameOutdated())
        return;
    drawFrame(state.redrawWanted);
    state.lastPresentMs = SDL_GetTicks();
}

void toggleFullscreen()
{
    bool full = SDL_GetWindowFlags(state.window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (!full) {
        SDL_GetWindowSize(state.window, &state.windowedWidth, &state.windowedHeight);
        framePosition(state.windowedX, state.windowedY);
    }
    SDL_SetWindowFullscreen(state.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    // Without a window manager SDL keeps the fullscreen size after leaving fullscreen (no
    // event tells it otherwise), and the picture would be drawn at that size: set the size back.
    if (full && state.windowedWidth > 0 && state.windowedHeight > 0)
        SDL_SetWindowSize(state.window, state.windowedWidth, state.windowedHeight);
    state.redrawWanted = true;
}

// F12: the picture as shown, aspect-correct and sharply upscaled to twice the logical size.
void saveScreenshot()
{
    RgbImage picture = currentPicture(true);
    RgbImage scaled = scaleImage(picture, 2 * logicalWidth, 2 * logicalHeight);
    char name[64];
    std::time_t now = std::time(nullptr);
    std::strftime(name, sizeof name, "brelux-%Y%m%d-%H%M%S.png", std::localtime(&now));
    if (!writePng(name, scaled)) {
        std::fprintf(stderr, "brelux: cannot write the screenshot %s\n", name);
        showNotice(std::string("nicht gespeichert: ") + name);
        return;
    }
    showNotice(std::string("gespeichert: ") + name);
}

// Ctrl+Shift+C: what the screen shows as text.
void copyScreenText()
{
    if (SDL_SetClipboardText(screenTextUtf8().c_str()) == 0)
        showNotice("Text kopiert");
    else
        showNotice("Text nicht kopiert");
}

// Ctrl+Shift+V: the clipboard's text typed as keys; line ends are Enter, characters without a
// CP437 form and other control characters are dropped.
void pasteClipboardText()
{
    char* text = SDL_GetClipboardText();
    if (!text)
        return;
    const std::string_view utf8Text(text);
    std::size_t pos = 0, typed = 0;
    while (pos < utf8Text.size() && typed < maxPastedKeys) {
        const char32_t c = decodeUtf8(utf8Text, pos);
        if (c == U'\r' || c == U'\n') {
            if (c == U'\r' && pos < utf8Text.size() && utf8Text[pos] == '\n')
                ++pos;  // CR LF is one line end
            pushKey(Key::Enter);
            ++typed;
        } else if (c == U'\t') {
            pushKey(Key::Tab);
            ++typed;
        } else if (c >= 0x20) {
            if (std::optional<uint8_t> code = unicodeToCp437(c)) {
                pushKey(*code);
                ++typed;
            }
        }
    }
    SDL_free(text);
}

bool ctrlOrAltHeld(SDL_Keymod mod) { return (mod & (KMOD_CTRL | KMOD_ALT)) != 0; }

bool isModifierKey(SDL_Keycode sym)
{
    return sym == SDLK_LCTRL || sym == SDLK_RCTRL || sym == SDLK_LALT || sym == SDLK_RALT;
}

// Keys that reach the program as control codes or extended keys; other keys give nothing.
void keyDown(const SDL_KeyboardEvent& key)
{
    SDL_Keycode sym = key.keysym.sym;
    SDL_Keymod mod = static_cast<SDL_Keymod>(key.keysym.mod);
    bool ctrl = mod & KMOD_CTRL;
    bool numLock = mod & KMOD_NUM;
    if (ctrl && (mod & KMOD_SHIFT) && !(mod & KMOD_ALT) && (sym == SDLK_c || sym == SDLK_v)) {
        if (sym == SDLK_c)
            copyScreenText();
        else
            pasteClipboardText();
        return;
    }
    if ((sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && (mod & KMOD_ALT)) {
        toggleFullscreen();
        return;
    }
    if (isModifierKey(sym)) {
        SDL_StopTextInput();  // no text while Ctrl or Alt is held (Alt+Enter types nothing)
        return;
    }
    switch (sym) {
    case SDLK_F11: toggleFullscreen(); return;
    case SDLK_F12: saveScreenshot(); return;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: pushKey(Key::Enter); return;
    case SDLK_ESCAPE: pushKey(Key::Esc); return;
    case SDLK_BACKSPACE: pushKey(Key::Backspace); return;
    case SDLK_TAB: pushKey(Key::Tab); return;
    default: break;
    }
    if (sym >= SDLK_F1 && sym <= SDLK_F10) {
        pushExtendedKey(functionKey(static_cast<int>(sym - SDLK_F1) + 1));
        return;
    }
    struct Mapping {
        SDL_Keycode sym;
        Key plain, withCtrl;
        bool keypad;
    };
    static constexpr Mapping mappings[] = {
        {SDLK_UP, Key::Up, Key::Up, false},
        {SDLK_DOWN, Key::Down, Key::Down, false},
        {SDLK_LEFT, Key::Left, Key::CtrlLeft, false},
        {SDLK_RIGHT, Key::Right, Key::CtrlRight, false},
        {SDLK_HOME, Key::Home, Key::CtrlHome, false},
        {SDLK_END, Key::End, Key::CtrlEnd, false},
        {SDLK_PAGEUP, Key::PgUp, Key::CtrlPgUp, false},
        {SDLK_PAGEDOWN, Key::PgDn, Key::CtrlPgDn, false},
        {SDLK_INSERT, Key::Ins, Key::Ins, false},
        {SDLK_DELETE, Key::Del, Key::Del, false},
        // The keypad without NumLock; with NumLock its digits arrive as text.
        {SDLK_KP_8, Key::Up, Key::Up, true},
        {SDLK_KP_2, Key::Down, Key::Down, true},
        {SDLK_KP_4, Key::Left, Key::CtrlLeft, true},
        {SDLK_KP_6, Key::Right, Key::CtrlRight, true},
        {SDLK_KP_7, Key::Home, Key::CtrlHome, true},
        {SDLK_KP_1, Key::End, Key::CtrlEnd, true},
        {SDLK_KP_9, Key::PgUp, Key::CtrlPgUp, true},
        {SDLK_KP_3, Key::PgDn, Key::CtrlPgDn, true},
        {SDLK_KP_0, Key::Ins, Key::Ins, true},
        {SDLK_KP_PERIOD, Key::Del, Key::Del, true},
    };
    for (const Mapping& m : mappings)
        if (m.sym == sym) {
            if (m.keypad && numLock)
                return;
            pushExtendedKey(ctrl ? m.withCtrl : m.plain);
            return;
        }
}

void keyUp(const SDL_KeyboardEvent& key)
{
    if (isModifierKey(key.keysym.sym) && !ctrlOrAltHeld(SDL_GetModState()))
        SDL_StartTextInput();
}

void textInput(const char* text)
{
    if (ctrlOrAltHeld(SDL_GetModState()))
        return;
    std::string_view utf8Text(text);
    std::size_t pos = 0;
    while (pos < utf8Text.size()) {
        char32_t c = decodeUtf8(utf8Text, pos);
        if (c < 0x20)
            continue;
        if (std::optional<uint8_t> code = unicodeToCp437(c))
            pushKey(*code);
    }
}

// Where the pointer stands over the picture, from a place in window coordinates; false when the
// window shows no picture.
bool pointAt(int windowX, int windowY, int& w, int& h)
{
    // The window surface and the mouse events are both in window coordinates.
    int width = 0, height = 0;
    SDL_GetWindowSize(state.window, &width, &height);
    int x, y;
    windowPictureRect(width, height, x, y, w, h);
    if (w <= 0 || h <= 0)
        return false;
    mouseDriverPointAt((windowX - x + 0.5) / w, (windowY - y + 0.5) / h);
    return true;
}

void mouseMotion(const SDL_MouseMotionEvent& motion)
{
    int w = 0, h = 0;
    if (!pointAt(motion.x, motion.y, w, h))
        return;
    // One mickey per horizontal and two per vertical pixel of the 640x400 logical screen.
    state.restX += static_cast<double>(motion.xrel) * logicalWidth / w;
    state.restY += 2.0 * motion.yrel * logicalHeight / h;
    int dx = static_cast<int>(state.restX);
    int dy = static_cast<int>(state.restY);
    state.restX -= dx;
    state.restY -= dy;
    if (dx != 0 || dy != 0)
        mouseDriverAddMotion(dx, dy);
}

void mouseButton(const SDL_MouseButtonEvent& button, bool down)
{
    // A click without motion before it still says where it was.
    int w = 0, h = 0;
    pointAt(button.x, button.y, w, h);
    uint8_t bit = button.button == SDL_BUTTON_LEFT     ? MouseButton::Left
                  : button.button == SDL_BUTTON_RIGHT  ? MouseButton::Right
                  : button.button == SDL_BUTTON_MIDDLE ? MouseButton::Middle
                                                        : 0;
    // A press and its release within one poll (a tap) must still reach the program as a click.
    if (down)
        mouseDriverPress(bit);
    else
        mouseDriverRelease(bit);
}

void watchEndSignals()
{
    for (;;) {
        int signal = 0;
        if (sigwait(&endSignals.set, &signal) != 0)
            continue;
        if (endSignals.stopping)
            return;
        if (endSignals.received.exchange(signal) != 0)
            _exit(128 + signal);  // asked again while the program is ending: it did not get there
        SDL_Event event{};
        event.type = endSignalEvent;
        event.user.code = signal;
        SDL_PushEvent(&event);
    }
}

// Before SDL starts threads of its own, so that they inherit the mask.
void takeEndSignals()
{
    sigemptyset(&endSignals.set);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&endSignals.set, signal);
    pthread_sigmask(SIG_BLOCK, &endSignals.set, &endSignals.previousMask);
    endSignals.stopping = false;
    endSignals.received = 0;
    endSignals.watcher = std::thread(watchEndSignals);
}

// Before SDL's event queue goes, which the watcher may be writing to. Signals that come after
// this have their default actions again.
void releaseEndSignals()
{
    if (!endSignals.watcher.joinable())
        return;
    endSignals.stopping = true;
    pthread_kill(endSignals.watcher.native_handle(), SIGHUP);
    endSignals.watcher.join();
    pthread_sigmask(SIG_SETMASK, &endSignals.previousMask, nullptr);
}

void handleEvent(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT: requestProgramEnd(0); break;
    case endSignalEvent: endProgram(128 + event.user.code);
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            SDL_SetModState(KMOD_NONE);  // held modifiers are forgotten
            SDL_StartTextInput();
        }
        state.redrawWanted = true;  // the window's contents may be gone (exposed, resized)
        break;
    case SDL_KEYDOWN: keyDown(event.key); break;
    case SDL_KEYUP: keyUp(event.key); break;
    case SDL_TEXTINPUT: textInput(event.text.text); break;
    case SDL_MOUSEMOTION: mouseMotion(event.motion); break;
    case SDL_MOUSEBUTTONDOWN: mouseButton(event.button, true); break;
    case SDL_MOUSEBUTTONUP: mouseButton(event.button, false); break;
    default: break;
    }
}

void drainEvents()
{
    SDL_Event event;
    while (SDL_PollEvent(&event))
        handleEvent(event);
}

bool openWindow()
{
    std::setlocale(LC_CTYPE, "");  // the title's characters, as the desktop's locale has them
    // SDL would turn SIGINT and SIGTERM into a quit event, which is the close button's.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The window's pixels are ours, scaled and sent row span by row span; SDL's accelerated
    // framebuffer would put them through a GL context whose threads all wake for every cursor
    // blink (15 of them under a software GL). The environment's SDL_FRAMEBUFFER_ACCELERATION wins.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    takeEndSignals();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "brelux: cannot open a window: %s\n", SDL_GetError());
        releaseEndSignals();
        return false;
    }
    // Without a display SDL falls back to drawing offscreen: no window anybody could see.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* wanted = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::string_view(driver) == "offscreen" || std::string_view(driver) == "dummy") &&
        !(wanted && std::string_view(wanted) == driver)) {
        std::fprintf(stderr, "brelux: cannot open a window: no display found\n");
        releaseEndSignals();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    // The size of the last run, else twice the picture where the desktop has room; --scale wins.
    Geometry remembered = readGeometry();
    int width = logicalWidth, height = logicalHeight;
    SDL_DisplayMode desktop;
    if (start.scale > 0) {
        width *= start.scale;
        height *= start.scale;
    } else if (remembered.width > 0) {
        width = std::max(remembered.width, logicalWidth);
        height = std::max(remembered.height, logicalHeight);
    } else if (SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.w >= 2 * logicalWidth + 64 &&
               desktop.h >= 2 * logicalHeight + 96) {
        width *= 2;
        height *= 2;
    }
    const bool placed = remembered.placed && onSomeDisplay(remembered.x + 32, remembered.y + 32);
    state.window = SDL_CreateWindow(plainTitle, placed ? remembered.x : SDL_WINDOWPOS_CENTERED,
                                    placed ? remembered.y : SDL_WINDOWPOS_CENTERED, width, height,
                                    SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!state.window) {
        std::fprintf(stderr, "brelux: cannot open a window: %s\n", SDL_GetError());
        releaseEndSignals();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    if (!SDL_GetWindowSurface(state.window)) {
        std::fprintf(stderr, "brelux: cannot draw in the window: %s\n", SDL_GetError());
        SDL_DestroyWindow(state.window);
        state.window = nullptr;
        releaseEndSignals();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    // Not smaller than the picture: below 1x rows of pixels would fall out (a 1-pixel stroke of
    // the 8x8 glyphs, a ray), and smooth shrinking turns them into grey that cannot be read.
    SDL_SetWindowMinimumSize(state.window, logicalWidth, logicalHeight);
    SDL_StartTextInput();
    installMouseDriver(true);
    state.open = true;
    state.redrawWanted = true;
    state.pointerShown = -1;
    SDL_SetWindowTitle(state.window, plainTitle);
    if (start.fullscreen || remembered.fullscreen)
        toggleFullscreen();
    presentWindow();
    return true;
}

void pollWindow()
{
    if (!state.open)
        return;
    drainEvents();
    // Long computations show their progress, at most once per frame.
    if (SDL_GetTicks() - state.lastPresentMs >= framePeriodMs)
        presentWindow();
}

void waitWindow(int timeoutMs)
{
    if (!state.open)
        return;
    presentWindow();
    // Blocks until an event comes, the blink or the end of a title notice is due: no wake-ups
    // while nothing changes.
    int wait = timeoutMs;
    if (textScreenBlinks()) {
        int untilToggle = static_cast<int>(blinkHalfPeriodMs - SDL_GetTicks() % blinkHalfPeriodMs);
        if (wait < 0 || untilToggle < wait)
            wait = untilToggle;
    }
    if (state.noticeUntilMs != 0) {
        int untilPlain = std::max(static_cast<int>(state.noticeUntilMs - SDL_GetTicks()), 0);
        if (wait < 0 || untilPlain < wait)
            wait = untilPlain;
    }
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, wait))
        handleEvent(event);
    drainEvents();
    presentWindow();
}

void pauseWindow(int milliseconds)
{
    if (!state.open)
        return;
    uint32_t end = SDL_GetTicks() + static_cast<uint32_t>(milliseconds);
    for (;;) {
        presentWindow();
        uint32_t now = SDL_GetTicks();
        if (now >= end)
            return;
        SDL_Event event;
        // Events that arrive meanwhile are handled (keys are kept for later, a close ends).
        if (SDL_WaitEventTimeout(&event, static_cast<int>(end - now)))
            handleEvent(event);
    }
}

void endingWindow() {}

void closeWindow()
{
    if (!state.open)
        return;
    writeGeometry(currentGeometry());
    SDL_DestroyWindow(state.window);
    releaseEndSignals();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    state = WindowState{};
}

const Backend backend{"window", openWindow, presentWindow, pollWindow, waitWindow,
                      pauseWindow, endingWindow, closeWindow};

} // namespace

const Backend& windowBackend() { return backend; }

bool windowBackendAvailable()
{
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

RgbImage windowPixels()
{
    RgbImage image;
    if (!state.open)
        return image;
    presentWindow();
    SDL_Surface* surface = SDL_GetWindowSurface(state.window);
    if (!surface || (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0))
        return image;
    image.width = surface->w;
    image.height = surface->h;
    image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
    const int bytes = surface->format->BytesPerPixel;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            uint32_t value = 0;
            std::memcpy(&value, static_cast<const uint8_t*>(surface->pixels) + static_cast<std::size_t>(y) * surface->pitch +
                                    static_cast<std::size_t>(x) * bytes,
                        static_cast<std::size_t>(bytes));
            uint8_t* to = &image.rgb[(static_cast<std::size_t>(y) * image.width + x) * 3];
            SDL_GetRGB(value, surface->format, &to[0], &to[1], &to[2]);
        }
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
    return image;
}

void setWindowBlinkPhase(bool visible) { state.forcedBlink = visible ? 1 : 0; }

void setWindowStart(const WindowStart& options) { start = options; }

std::string windowTitle() { return state.window ? SDL_GetWindowTitle(state.window) : ""; }

void setWindowNoticeMilliseconds(uint32_t milliseconds) { state.noticeMs = milliseconds; }

void windowSize(int& width, int& height)
{
    width = height = 0;
    if (state.window)
        SDL_GetWindowSize(state.window, &width, &height);
}

void resizeWindow(int width, int height)
{
    if (!state.window)
        return;
    SDL_SetWindowSize(state.window, width, height);
    drainEvents();
    state.redrawWanted = true;
    presentWindow();
}

void windowPictureRect(int windowWidth, int windowHeight, int& x, int& y, int& w, int& h)
{
    // The largest 16:10 rectangle that fits, centred.
    if (static_cast<long>(windowWidth) * logicalHeight <= static_cast<long>(windowHeight) * logicalWidth) {
        w = windowWidth;
        h = static_cast<int>(static_cast<long>(windowWidth) * logicalHeight / logicalWidth);
    } else {
        h = windowHeight;
        w = static_cast<int>(static_cast<long>(windowHeight) * logicalWidth / logicalHeight);
    }
    x = (windowWidth - w) / 2;
    y = (windowHeight - h) / 2;
}
