// The terminal backend: fills in the backend record for the terminal display.
#pragma once

#include "platform/backend.h"

const Backend& terminalBackend();
// True when this backend can run here (used by the start-up to pick a default).
bool terminalBackendAvailable();
