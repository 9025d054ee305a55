// The web backend: the program in a browser tab, built with Emscripten. The shared renderer's
// picture goes to the page's canvas (RGBA through putImageData, only when it changed); keys and
// the mouse come from the HTML5 event callbacks; every wait yields to the browser (Asyncify)
// until an event or the next blink comes, so that a waiting program costs the tab nothing.
// The bench files live in the browser's storage, saved after every change.
#pragma once

#include "platform/backend.h"

const Backend& webBackend();
