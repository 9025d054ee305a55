// The file system as the program sees it: bench files in a directory, names found ignoring
// case, whole files read and written in large blocks, the safe write (temporary file, sync,
// rename) with the removal of temporary files that an ended program left, and deleting.
// Paths are host paths (UTF-8, "/"); hostPath turns a typed CP437 name into one.
// Operations that can fail set the file status (iostatus.h): 0, or the errno of the failure.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Names (host form) of the ordinary, not hidden files in `directory` ("" for the current one)
// whose names end in ".ODT" in any case, sorted by name; empty when it cannot be read.
// Sets no status.
std::vector<std::string> listBenchFileEntries(std::string_view directory = {});

// The host path of a CP437 name: UTF-8, every backslash a "/".
std::string hostPath(std::string_view cp437Name);
// True when two names are the same but for the case of a ... z (every other byte as it is).
bool sameNameIgnoringCase(std::string_view a, std::string_view b);
// The existing path that `path` names: each part as given if it exists, else the first entry
// of its directory (by name) that matches ignoring the case of a ... z; "/" is the root;
// nullopt if none.
std::optional<std::string> findPathIgnoringCase(std::string_view path);
// A file of the program below an XDG base directory: $variable/brelux/name when the variable
// holds an absolute path (relative ones are ignored, as the XDG rules say), else
// $HOME/homeDefault/brelux/name; nothing without an absolute HOME either.
std::optional<std::string> xdgProgramFile(const char* variable, std::string_view homeDefault, std::string_view name);

// Which file a path is, to tell whether two paths name the same file.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};
// The identity of the file that `path` names (found ignoring case); nullopt if there is none.
std::optional<FileIdentity> fileIdentity(std::string_view path);

// An ordinary file open for reading block by block.
struct FileReader {
    int descriptor = -1;    // -1 when it could not be opened
    FileIdentity identity;
    uint64_t size = 0;      // in bytes, when it was opened
};
// Opens an ordinary file (found ignoring case) for reading. Status 0, or the errno of the
// failed opening (descriptor -1; a directory or device is EISDIR or EINVAL).
FileReader openFileForReading(std::string_view path);
// Reads the next bytes into `buffer`: how many (0 at the end of the file), or -1 with the
// status set to the errno.
std::ptrdiff_t readFileBlock(FileReader& reader, std::span<uint8_t> buffer);
void closeFileReader(FileReader& reader);

struct FileContents {
    bool opened = false;         // the file was found and opened
    std::vector<uint8_t> bytes;  // everything read
    FileIdentity identity;       // of the opened file
};
// Reads a whole ordinary file (found ignoring case). Status 0, or the errno of the failed
// opening (opened false) or reading (opened true).
FileContents readWholeFile(std::string_view path);

// Writes `bytes` to a temporary file beside the target, syncs it and renames it over the
// target. The temporary file has no name while it is written where the file system allows
// (O_TMPFILE); else, and for the moment before the rename, it is ".NAME.PID.XXXXXX" with the
// writer's process id. On any failure it is removed and an old file keeps its content.
// Before writing, the stale temporary files of the directory are removed. The directories of
// the path and an existing file are found ignoring case; a new file gets the name as given.
// Status 0 or an errno; true when the file was written.
bool writeFileSafely(std::string_view path, std::span<const uint8_t> bytes);
// Removes the temporary files of bench files in `directory` ("" for the current one) whose
// writer is no longer running (by the process id in their names); returns how many. Sets no
// status.
std::size_t removeStaleTemporaryFiles(std::string_view directory = {});
// Writes all bytes to an open descriptor in large blocks; false (status set) on failure.
bool writeAllBytes(int descriptor, std::span<const uint8_t> bytes);

// Deletes a file (found ignoring case); directories are not deleted. Status 0 or an errno;
// true when a file was deleted.
bool deleteFile(std::string_view path);

// Called after every change the program makes to its files (a file written by writeFileSafely
// or deleted, the printer file closed); a backend that keeps the files elsewhere as well (the
// browser's storage) sets it. nullptr: nobody.
void setFilesChangedHook(void (*hook)());
// Calls the hook, if one is set.
void filesChanged();
