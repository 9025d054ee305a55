// Bench file names as the user types them: normalised to a name of up to 8 characters in upper
// case with the extension ".ODT" after the directories as typed, the rules for what a name may
// hold, and which file of a directory a typed name means. Pure text functions over CP437 names.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The longest entered name or path (characters).
constexpr std::size_t maxBenchFileNameLength = 25;
// How many characters of a file's name (before its first ".") the file list and a new file keep.
constexpr std::size_t listedNameLength = 8;

// The directories of a name: everything up to and including its last "\" or "/" ("" for none).
std::string_view directoryPart(std::string_view name);
// The name without its directories.
std::string_view filePart(std::string_view name);

// The directories as typed, then the file part cut before its first ".", cut to 8 characters,
// with ".ODT" appended and a ... z turned into A ... Z (other characters, umlauts included,
// stay as they are).
std::string normalizeBenchFileName(std::string_view name);
// True when the name starts with a drive letter ("A:"), which has no meaning here.
bool hasDriveLetter(std::string_view name);
// The listed form of a directory entry: up to its first ".", cut to 8 characters.
std::string listedBenchFileName(std::string_view fileName);

// Which of a directory's bench files (CP437 names, sorted) the typed file part means: the file
// named by the whole typed name before its first "." (its case first, then ignoring case), then
// the file of the name cut to 8 characters, then a file whose listed form is the typed name (its
// case first); the first by name within each rule. Nothing when no file fits.
std::optional<std::size_t> chooseBenchFile(std::string_view typedFilePart,
                                           const std::vector<std::string>& entries);
