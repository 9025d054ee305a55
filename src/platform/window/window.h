// The window backend: fills in the backend record for the window display.
#pragma once

#include "platform/backend.h"

const Backend& windowBackend();
// True when this backend can run here (used by the start-up to pick a default).
bool windowBackendAvailable();
