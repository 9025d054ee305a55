// SDL2 loaded when the first window opens, not at start-up: the library and the dozens of
// libraries it needs (X11, Wayland, sound, D-Bus) cost the dynamic loader about 10 ms, which
// headless and terminal runs never need. The SDL functions that the window backend and its
// tests call are defined here under their own names (the declarations of <SDL.h>) and forward
// to the library, which the first of them opens. A new SDL call in the backend gets its line
// below; the linker names the missing one.
#include <SDL.h>

#include <dlfcn.h>

#include <string>

namespace {

// The library's name for the dynamic loader: the soname that every SDL 2 release keeps.
constexpr const char* libraryName = "libSDL2-2.0.so.0";

struct SdlLibrary {
    void* handle = nullptr;
    bool tried = false;
    std::string failure;  // why it could not be opened
};

SdlLibrary library;

void* librarySymbol(const char* name)
{
    if (!library.tried) {
        library.tried = true;
        library.handle = dlopen(libraryName, RTLD_NOW | RTLD_LOCAL);
        if (!library.handle) {
            const char* reason = dlerror();
            library.failure = reason ? reason : libraryName;
        }
    }
    return library.handle ? dlsym(library.handle, name) : nullptr;
}

// Calls the library's function of the same name as Own (the forwarder itself, which gives the
// type); without the library a function returns its type's zero (no window is open then, so
// only SDL_InitSubSystem and SDL_GetError below are reached, and they say so).
template <auto Own, typename... Args>
auto forward(const char* name, Args... args)
{
    using Function = decltype(Own);
    static const Function real = reinterpret_cast<Function>(librarySymbol(name));
    using Result = decltype(real(args...));
    if (!real)
        return Result();
    return real(args...);
}

} // namespace

int SDL_InitSubSystem(Uint32 flags)
{
    if (!librarySymbol("SDL_InitSubSystem"))
        return -1;  // SDL_GetError tells why
    return forward<SDL_InitSubSystem>(__func__, flags);
}

const char* SDL_GetError(void)
{
    if (!librarySymbol("SDL_GetError"))
        return library.failure.c_str();
    return forward<SDL_GetError>(__func__);
}

void SDL_QuitSubSystem(Uint32 flags) { forward<SDL_QuitSubSystem>(__func__, flags); }
const char* SDL_GetCurrentVideoDriver(void) { return forward<SDL_GetCurrentVideoDriver>(__func__); }
int SDL_GetDesktopDisplayMode(int index, SDL_DisplayMode* mode) { return forward<SDL_GetDesktopDisplayMode>(__func__, index, mode); }
Uint32 SDL_GetTicks(void) { return forward<SDL_GetTicks>(__func__); }

SDL_Window* SDL_CreateWindow(const char* title, int x, int y, int w, int h, Uint32 flags)
{
    return forward<SDL_CreateWindow>(__func__, title, x, y, w, h, flags);
}
void SDL_DestroyWindow(SDL_Window* window) { forward<SDL_DestroyWindow>(__func__, window); }
Uint32 SDL_GetWindowFlags(SDL_Window* window) { return forward<SDL_GetWindowFlags>(__func__, window); }
void SDL_GetWindowSize(SDL_Window* window, int* w, int* h) { forward<SDL_GetWindowSize>(__func__, window, w, h); }
void SDL_SetWindowSize(SDL_Window* window, int w, int h) { forward<SDL_SetWindowSize>(__func__, window, w, h); }
void SDL_SetWindowMinimumSize(SDL_Window* window, int w, int h) { forward<SDL_SetWindowMinimumSize>(__func__, window, w, h); }
int SDL_SetWindowFullscreen(SDL_Window* window, Uint32 flags) { return forward<SDL_SetWindowFullscreen>(__func__, window, flags); }
SDL_Surface* SDL_GetWindowSurface(SDL_Window* window) { return forward<SDL_GetWindowSurface>(__func__, window); }
int SDL_UpdateWindowSurface(SDL_Window* window) { return forward<SDL_UpdateWindowSurface>(__func__, window); }
int SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects, int numrects)
{
    return forward<SDL_UpdateWindowSurfaceRects>(__func__, window, rects, numrects);
}

int SDL_LockSurface(SDL_Surface* surface) { return forward<SDL_LockSurface>(__func__, surface); }
void SDL_UnlockSurface(SDL_Surface* surface) { forward<SDL_UnlockSurface>(__func__, surface); }
int SDL_FillRect(SDL_Surface* dst, const SDL_Rect* rect, Uint32 color) { return forward<SDL_FillRect>(__func__, dst, rect, color); }
Uint32 SDL_MapRGB(const SDL_PixelFormat* format, Uint8 r, Uint8 g, Uint8 b) { return forward<SDL_MapRGB>(__func__, format, r, g, b); }
void SDL_GetRGB(Uint32 pixel, const SDL_PixelFormat* format, Uint8* r, Uint8* g, Uint8* b)
{
    forward<SDL_GetRGB>(__func__, pixel, format, r, g, b);
}

int SDL_PollEvent(SDL_Event* event) { return forward<SDL_PollEvent>(__func__, event); }
int SDL_WaitEventTimeout(SDL_Event* event, int timeout) { return forward<SDL_WaitEventTimeout>(__func__, event, timeout); }
int SDL_PushEvent(SDL_Event* event) { return forward<SDL_PushEvent>(__func__, event); }
SDL_bool SDL_SetHint(const char* name, const char* value) { return forward<SDL_SetHint>(__func__, name, value); }
SDL_Keymod SDL_GetModState(void) { return forward<SDL_GetModState>(__func__); }
void SDL_SetModState(SDL_Keymod modstate) { forward<SDL_SetModState>(__func__, modstate); }
const char* SDL_GetKeyName(SDL_Keycode key) { return forward<SDL_GetKeyName>(__func__, key); }
void SDL_StartTextInput(void) { forward<SDL_StartTextInput>(__func__); }
void SDL_StopTextInput(void) { forward<SDL_StopTextInput>(__func__); }

void SDL_SetWindowTitle(SDL_Window* window, const char* title) { forward<SDL_SetWindowTitle>(__func__, window, title); }
const char* SDL_GetWindowTitle(SDL_Window* window) { return forward<SDL_GetWindowTitle>(__func__, window); }
void SDL_GetWindowPosition(SDL_Window* window, int* x, int* y) { forward<SDL_GetWindowPosition>(__func__, window, x, y); }
int SDL_GetNumVideoDisplays(void) { return forward<SDL_GetNumVideoDisplays>(__func__); }
int SDL_GetDisplayBounds(int index, SDL_Rect* rect) { return forward<SDL_GetDisplayBounds>(__func__, index, rect); }
int SDL_ShowCursor(int toggle) { return forward<SDL_ShowCursor>(__func__, toggle); }
int SDL_SetClipboardText(const char* text) { return forward<SDL_SetClipboardText>(__func__, text); }
char* SDL_GetClipboardText(void) { return forward<SDL_GetClipboardText>(__func__); }
void SDL_free(void* memory) { forward<SDL_free>(__func__, memory); }
int SDL_GetWindowBordersSize(SDL_Window* window, int* top, int* left, int* bottom, int* right)
{
    return forward<SDL_GetWindowBordersSize>(__func__, window, top, left, bottom, right);
}
