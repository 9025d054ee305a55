#include "platform/render.h"

// Placeholder until the renderer lands: no image, no file.
uint32_t paletteColour(int) { return 0; }
RgbImage renderScreen(bool) { return {}; }
bool writePng(const std::string&, const RgbImage&) { return false; }
