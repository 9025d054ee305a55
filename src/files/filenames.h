// Bench file names as the user types them: normalised to upper case with the extension ".ODT",
// and the rules for what a name may hold. Pure text functions over CP437 names.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The longest entered or normalised name (characters).
constexpr std::size_t maxBenchFileNameLength = 25;
// How many characters of a listed name are shown.
constexpr std::size_t listedNameLength = 8;

// Cuts the name before its first ".", appends ".ODT", cuts to 25 characters and turns a ... z
// into A ... Z (other characters, umlauts included, stay as they are).
std::string normalizeBenchFileName(std::string_view name);
// True when the name starts with a drive letter ("A:"), which has no meaning here.
bool hasDriveLetter(std::string_view name);
// The listed form of a directory entry: up to its first ".", cut to 8 characters.
std::string listedBenchFileName(std::string_view fileName);
