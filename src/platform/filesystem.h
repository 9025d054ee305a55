// The file system as the program sees it: bench files in the current directory, names found
// ignoring case, backslashes as directory separators, whole files read and written in large
// blocks, the safe write (temporary file, sync, rename) and deleting. Names come in CP437.
// Operations that can fail set the file status (iostatus.h): 0, or the errno of the failure.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Names (host form) of the ordinary, not hidden files in the current directory whose names
// end in ".ODT" in any case, sorted by name; empty when the directory cannot be read.
// Sets no status.
std::vector<std::string> listBenchFileEntries();

// The host path of a CP437 name: UTF-8, every backslash a "/".
std::string hostPath(std::string_view cp437Name);
// The existing path that `path` names: each part as given if it exists, else the first entry
// of its directory (by name) that matches ignoring the case of a ... z; nullopt if none.
std::optional<std::string> findPathIgnoringCase(std::string_view path);

struct FileContents {
    bool opened = false;         // the file was found and opened
    std::vector<uint8_t> bytes;  // everything read
};
// Reads a whole ordinary file (found ignoring case). Status 0, or the errno of the failed
// opening (opened false) or reading (opened true).
FileContents readWholeFile(std::string_view cp437Name);

// Writes `bytes` to a temporary file beside the target, syncs it and renames it over the
// target. On any failure the temporary file is removed and an old file keeps its content.
// The directories of the name are found ignoring case; the file gets the name as given.
// Status 0 or an errno; true when the file was written.
bool writeFileSafely(std::string_view cp437Name, std::span<const uint8_t> bytes);
// Writes all bytes to an open descriptor in large blocks; false (status set) on failure.
bool writeAllBytes(int descriptor, std::span<const uint8_t> bytes);

// Deletes a file (found ignoring case); directories are not deleted. Status 0 or an errno;
// true when a file was deleted.
bool deleteFile(std::string_view cp437Name);
