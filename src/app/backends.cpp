/*
 * Looks up display backends by name and picks one when none is named: the window first, then the
 * terminal. The headless backend is reached by its name, not by default.
 */
#include "app/backends.h"

#include "platform/headless/headless.h"
#include "platform/terminal/terminal.h"
#include "platform/window/window.h"

#include <cstdio>

namespace {

// Holds a function rather than a backend, so findBackend fetches just the one whose name matches.
struct NamedBackend {
    std::string_view name;
    const Backend& (*backend)();
};
constexpr NamedBackend backends[] = {
    {"headless", headlessBackend},
    {"window", windowBackend},
    {"terminal", terminalBackend},
};

} // namespace

const Backend* findBackend(std::string_view name)
{
    for (const NamedBackend& entry : backends)
        if (entry.name == name)
            return &entry.backend();
    return nullptr;
}

const Backend* defaultBackend()
{
    if (windowBackendAvailable())
        return &windowBackend();
    if (terminalBackendAvailable())
        return &terminalBackend();
    std::fprintf(stderr, "brelux: no display backend is available (no window display, no terminal); "
                         "use --headless with --keys to run a key script\n");
    return nullptr;
}

const Backend* fallbackBackend(const Backend& failed)
{
    // Compares addresses, so windowBackend() must return the same object on each call. A failed
    // terminal has no successor.
    if (&failed != &windowBackend() || !terminalBackendAvailable())
        return nullptr;
    std::fprintf(stderr, "brelux: running in the terminal instead\n");
    return &terminalBackend();
}

void configureBackends(const Options& options) { setWindowStart(WindowStart{options.fullscreen, options.scale}); }
