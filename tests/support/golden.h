// Test support: golden files under tests/golden/, compared exactly. A missing reference is
// written and the test fails, so that someone looks at it before it counts. When a comparison
// fails, the actual output is written beside the reference as NAME-ACTUAL.EXT (git ignores
// it) so that the two can be opened side by side; a comparison that passes removes it.
#pragma once

#include "platform/render.h"

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

// The path of tests/golden/RELATIVE in the source tree.
std::filesystem::path goldenPath(std::string_view relative);
// Where the actual output of a failed comparison with `reference` goes: NAME-ACTUAL.EXT.
std::filesystem::path actualPath(const std::filesystem::path& reference);
// The bytes compared with tests/golden/RELATIVE.
void expectGoldenFile(std::string_view relative, std::string_view actual);
void expectGoldenFile(std::string_view relative, const std::vector<uint8_t>& actual);
// A picture compared pixel by pixel with the PNG tests/golden/RELATIVE.
void expectGoldenImage(std::string_view relative, const RgbImage& image);
// The same with the reference at any path (the tests of these helpers use scratch files).
void expectGoldenFileAt(const std::filesystem::path& reference, std::string_view actual);
void expectGoldenImageAt(const std::filesystem::path& reference, const RgbImage& image);
