// Test support: golden files under tests/golden/, compared exactly. A missing reference is
// written and the test fails, so that someone looks at it before it counts.
#pragma once

#include "platform/render.h"

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

// The path of tests/golden/RELATIVE in the source tree.
std::filesystem::path goldenPath(std::string_view relative);
// The bytes compared with tests/golden/RELATIVE.
void expectGoldenFile(std::string_view relative, std::string_view actual);
void expectGoldenFile(std::string_view relative, const std::vector<uint8_t>& actual);
// A picture compared pixel by pixel with the PNG tests/golden/RELATIVE.
void expectGoldenImage(std::string_view relative, const RgbImage& image);
