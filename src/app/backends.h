// The display backends this build knows: by the name the command line gives, the one that
// runs when it names none, and the one that takes over when that one cannot open. The desktop
// build knows headless, window and terminal; the browser build headless and web.
#pragma once

#include "app/options.h"
#include "platform/backend.h"

#include <string_view>

// A backend by name ("headless", "window", ...); nullptr if this build has none of that name.
const Backend* findBackend(std::string_view name);
// The best backend available here; nullptr after a message saying why there is none.
const Backend* defaultBackend();
// The backend to open when the default one `failed` to open (after saying so); nullptr if none.
const Backend* fallbackBackend(const Backend& failed);
// Hands the command line's display settings to the backends that take them (the window's
// fullscreen and scale).
void configureBackends(const Options& options);
