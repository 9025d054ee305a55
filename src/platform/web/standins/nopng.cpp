#include "platform/render.h"

// The browser build has no libpng: the page saves the canvas as PNG itself, and no snapshot
// directory exists there.
bool writePng(const std::string&, const RgbImage&) { return false; }

std::vector<uint8_t> encodePng(const RgbImage&) { return {}; }

std::optional<RgbImage> readPng(const std::string&) { return std::nullopt; }
