// A BGI-style graphics library over the 640x350 framebuffer: detection, start and close,
// result codes and messages, colours, pixels, lines, text and the exclusive-or write mode.
#pragma once

// Clears the whole graphics screen to colour 0.
void clearDevice();
