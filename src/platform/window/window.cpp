#include "platform/window/window.h"

#include "platform/cp437.h"
#include "platform/font.h"
#include "platform/framebuffer.h"
#include "platform/keyboard.h"
#include "platform/mousedriver.h"
#include "platform/textscreen.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// The picture's logical size: the text screen's 640x400; the graphics screen is stretched to it.
constexpr int logicalWidth = 640;
constexpr int logicalHeight = 400;
// Half a blink cycle of the DOS text mode (about 1.9 Hz).
constexpr uint32_t blinkHalfPeriodMs = 267;
// At most one present per display refresh while the program computes.
constexpr uint32_t framePeriodMs = 16;

struct WindowState {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int textureWidth = 0, textureHeight = 0;
    bool open = false;
    // What the last frame showed, so that an unchanged screen is not drawn again.
    uint64_t textVersion = ~0ull, framebufferVersion = ~0ull;
    bool graphicsShown = false;
    bool blinkVisible = true;
    bool redrawWanted = true;
    int forcedBlink = -1;  // -1: follow the clock; 0/1: fixed (tests)
    uint32_t lastPresentMs = 0;
    double restX = 0.0, restY = 0.0;  // motion below one mickey, kept for the next event
};

WindowState state;


bool blinkPhase()
{
    if (state.forcedBlink >= 0)
        return state.forcedBlink == 1;
    return (SDL_GetTicks() / blinkHalfPeriodMs) % 2 == 0;
}

// Does the text screen show anything that blinks (a blinking cell or the cursor)?
bool textScreenBlinks()
{
    if (graphicsScreenShown())
        return false;
    return true;  // the cursor always blinks in text mode
}


// The picture as the user sees it, at native size (text 640x400, graphics 640x350).
RgbImage currentPicture(bool blinkVisible)
{
    RgbImage image = renderScreen(blinkVisible);
    if (!graphicsScreenShown() && blinkVisible)
        drawTextCursor(image);
    return image;
}

void drawFrame()
{
    bool blink = blinkPhase();
    RgbImage image = currentPicture(blink);
    state.textVersion = textScreenVersion();
    state.framebufferVersion = framebufferVersion();
    state.graphicsShown = graphicsScreenShown();
    state.blinkVisible = blink;
    state.redrawWanted = false;

    SDL_SetRenderDrawColor(state.renderer, 0, 0, 0, 255);
    SDL_RenderClear(state.renderer);
    if (image.width == 0 || image.height == 0)
        return;
    if (!state.texture || state.textureWidth != image.width || state.textureHeight != image.height) {
        if (state.texture)
            SDL_DestroyTexture(state.texture);
        state.texture = SDL_CreateTexture(state.renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                          image.width, image.height);
        state.textureWidth = image.width;
        state.textureHeight = image.height;
    }
    if (!state.texture)
        return;
    SDL_UpdateTexture(state.texture, nullptr, image.rgb.data(), image.width * 3);
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(state.renderer, &width, &height);
    SDL_Rect target;
    windowPictureRect(width, height, target.x, target.y, target.w, target.h);
    SDL_RenderCopy(state.renderer, state.texture, nullptr, &target);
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
    if (!state.open || !frameOutdated())
        return;
    drawFrame();
    SDL_RenderPresent(state.renderer);
    state.lastPresentMs = SDL_GetTicks();
}

void toggleFullscreen()
{
    bool full = SDL_GetWindowFlags(state.window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(state.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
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
    if (!writePng(name, scaled))
        std::fprintf(stderr, "brelux: cannot write the screenshot %s\n", name);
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

void mouseMotion(const SDL_MouseMotionEvent& motion)
{
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(state.renderer, &width, &height);
    int x, y, w, h;
    windowPictureRect(width, height, x, y, w, h);
    if (w <= 0 || h <= 0)
        return;
    // Window pixels to mouse events in pixels of the window's own size: SDL reports motion in
    // window coordinates, which equal output pixels unless the display scales them.
    int windowWidth = 0, windowHeight = 0;
    SDL_GetWindowSize(state.window, &windowWidth, &windowHeight);
    double pixelScaleX = windowWidth > 0 ? static_cast<double>(width) / windowWidth : 1.0;
    double pixelScaleY = windowHeight > 0 ? static_cast<double>(height) / windowHeight : 1.0;
    // One mickey per horizontal and two per vertical pixel of the 640x400 logical screen.
    state.restX += motion.xrel * pixelScaleX * logicalWidth / w;
    state.restY += 2.0 * motion.yrel * pixelScaleY * logicalHeight / h;
    int dx = static_cast<int>(state.restX);
    int dy = static_cast<int>(state.restY);
    state.restX -= dx;
    state.restY -= dy;
    if (dx != 0 || dy != 0)
        mouseDriverAddMotion(dx, dy);
}

void mouseButton(const SDL_MouseButtonEvent& button, bool down)
{
    uint8_t bit = button.button == SDL_BUTTON_LEFT     ? MouseButton::Left
                  : button.button == SDL_BUTTON_RIGHT  ? MouseButton::Right
                  : button.button == SDL_BUTTON_MIDDLE ? MouseButton::Middle
                                                        : 0;
    uint8_t buttons = mouseDriverButtonState();
    mouseDriverSetButtons(static_cast<uint8_t>(down ? (buttons | bit) : (buttons & ~bit)));
}

void handleEvent(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT: endProgram(0);
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            SDL_SetModState(KMOD_NONE);  // held modifiers are forgotten
            SDL_StartTextInput();
        }
        state.redrawWanted = true;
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
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "brelux: cannot open a window: %s\n", SDL_GetError());
        return false;
    }
    // Without a display SDL falls back to drawing offscreen: no window anybody could see.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* wanted = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::string_view(driver) == "offscreen" || std::string_view(driver) == "dummy") &&
        !(wanted && std::string_view(wanted) == driver)) {
        std::fprintf(stderr, "brelux: cannot open a window: no display found\n");
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    int width = logicalWidth, height = logicalHeight;
    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.w >= 2 * logicalWidth + 64 &&
        desktop.h >= 2 * logicalHeight + 96) {
        width *= 2;
        height *= 2;
    }
    state.window = SDL_CreateWindow("Brelux", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                    SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!state.window) {
        std::fprintf(stderr, "brelux: cannot open a window: %s\n", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    state.renderer = SDL_CreateRenderer(state.window, -1, 0);
    if (!state.renderer) {
        std::fprintf(stderr, "brelux: cannot draw in the window: %s\n", SDL_GetError());
        SDL_DestroyWindow(state.window);
        state.window = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    SDL_SetWindowMinimumSize(state.window, logicalWidth / 2, logicalHeight / 2);
    SDL_StartTextInput();
    installMouseDriver(true);
    state.open = true;
    state.redrawWanted = true;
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
    int wait = timeoutMs;
    if (textScreenBlinks()) {
        int untilToggle = static_cast<int>(blinkHalfPeriodMs - SDL_GetTicks() % blinkHalfPeriodMs);
        if (untilToggle < wait)
            wait = untilToggle;
    }
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, wait > 0 ? wait : 1))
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
    if (state.texture)
        SDL_DestroyTexture(state.texture);
    SDL_DestroyRenderer(state.renderer);
    SDL_DestroyWindow(state.window);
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
    drawFrame();
    SDL_GetRendererOutputSize(state.renderer, &image.width, &image.height);
    image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
    SDL_RenderReadPixels(state.renderer, nullptr, SDL_PIXELFORMAT_RGB24, image.rgb.data(), image.width * 3);
    SDL_RenderPresent(state.renderer);
    return image;
}

void setWindowBlinkPhase(bool visible) { state.forcedBlink = visible ? 1 : 0; }

void windowSize(int& width, int& height)
{
    width = height = 0;
    if (state.renderer)
        SDL_GetRendererOutputSize(state.renderer, &width, &height);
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
