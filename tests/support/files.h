// Test support: whole files read and written as bytes, texts split into lines, and the names of
// the files in a directory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// The bytes of a file; empty when it is missing.
std::string readFile(const std::filesystem::path& path);
std::vector<uint8_t> readBytes(const std::filesystem::path& path);
// Writes the bytes (replacing the file).
void writeFile(const std::filesystem::path& path, std::string_view bytes);
void writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

// The lines of a text ended by LF (a last line without one counts too).
std::vector<std::string> textLines(std::string_view text);
// The lines of a text ended by CR LF, such as plotter output.
std::vector<std::string> crLfLines(std::string_view text);

// The names of the files in `directory` with the extension `extension` (such as ".txt").
std::set<std::string> fileNamesWithExtension(const std::filesystem::path& directory,
                                             std::string_view extension);
