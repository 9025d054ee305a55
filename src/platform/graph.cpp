#include "platform/graph.h"

#include "platform/framebuffer.h"

// Placeholder until the graphics library lands.
void clearDevice() { clearFramebuffer(); }
