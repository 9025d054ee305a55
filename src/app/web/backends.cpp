#include "app/backends.h"

#include "platform/headless/headless.h"
#include "platform/web/web.h"

const Backend* findBackend(std::string_view name)
{
    if (name == "headless")
        return &headlessBackend();
    if (name == "web")
        return &webBackend();
    return nullptr;
}

const Backend* defaultBackend() { return &webBackend(); }

const Backend* fallbackBackend(const Backend&) { return nullptr; }

// The page decides the picture's size; --fullscreen and --scale have nothing to set here.
void configureBackends(const Options&) {}
