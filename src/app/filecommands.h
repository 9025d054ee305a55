// The bench-as-a-whole commands: clearing the bench, and listing, reading, writing and
// deleting bench files (in the current directory, or by a path), with their messages in the
// message area and the list of bench files in the side area. A typed name means the same
// file for all three; writing over a file that the last read left incomplete asks first.
#pragma once

#include "platform/filesystem.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class Clearing { Ask, Quiet };
// Releases all elements; Clearing::Ask asks first and reports (main-menu entry 1).
void clearBench(Clearing how);

// Rebuilds the table of bench file names (without extension, at most 8 characters, CP437).
void listBenchFiles();
const std::vector<std::string>& benchFileNames();
int benchFileCount();
// listBenchFiles, then the names in the side area; leaves the message area open and cleared.
void showBenchFiles();

// Writes the whole model to the file at `path` (host path) by the safe write. True when
// written; the file status of the write is left for the caller.
bool storeBench(std::string_view path);
// Replaces settings, vectors and bench with the content of a file (its bytes), showing the
// new settings in the menu rows. A damaged header refuses the file with a message naming
// fileName and changes nothing (false). Unusable and overlapping element records are left
// out (the first few overlaps with a notice each, the rest with one), and so is the rest of
// the file when memory runs out; a closing notice counts them, and the kept elements that no
// dialog makes (unknown kind, negative thickness or diameter).
bool loadBench(std::span<const uint8_t> file, std::string_view fileName);
// How many element records the last load left out (damaged, overlapping, unread).
std::size_t skippedRecords();

// The file the bench is saved as: the one it was last read from whole or written to, until the
// program removes it; nothing before the first.
std::optional<FileIdentity> savedBenchFile();
// After the program removed or replaced `file` other than by writing the bench to it: when it
// was the file the bench is saved as, the bench counts as unsaved from now on, whatever undo
// and redo bring back (the closing asks, the recovery copy keeps it).
void benchFileGone(const std::optional<FileIdentity>& file);

enum class FileLoad {
    Loaded,      // read (also partly: see skippedRecords)
    Refused,     // a damaged header: nothing changed, the message is shown
    Missing,     // not found or not opened: nothing changed
    Unreadable,  // its first bytes could not be read: nothing changed
    NoMemory,    // no room to read it: nothing changed
};
// Reads the bench file at host path `path` block by block and loads it as loadBench does (the
// records decoded as they are read, no buffer of the whole file), after showing "Lesen von"
// fileName. A read error further on keeps what was read and counts the rest as not read.
// `identity` (if given) gets the opened file's.
FileLoad loadBenchFile(std::string_view path, std::string_view fileName, FileIdentity* identity = nullptr);

// The reading part of entry 14 for a file already read (`identity` that of the file it came
// from): "Lesen von NAME", loadBench, and what entry 14 does after it: a file taken names the
// bench for exports and, read whole, is the bench saved; read in part it leaves the bench
// unsaved and marks the file, so that writing over it asks. Then the notice pause and the
// element list.
void readBenchContents(std::span<const uint8_t> file, std::string_view name, const FileIdentity& identity = {});
// Main-menu entries 14, 15 and 16.
void readBench();
void writeBench();
void deleteBenchFile();

// Back to the state at program start.
void resetFileCommands();
