#include "app/reset.h"

#include "platform/resets.h"

// Every module with state registers its own reset (platform/resets.h); they run by layer.
void resetProgramState() { runRegisteredResets(); }
