// Memory as the host has it, for the commands that check before they allocate: the help
// viewer (a file is shown only when a buffer of its size fits) and adding elements.
#pragma once

#include <cstddef>
#include <cstdint>

// Free memory in bytes that this process could still obtain: the host's available memory
// (MemAvailable), lowered by a memory cgroup limit (containers) and by the process's
// address-space or data limit when one is set; 0 when it cannot be determined.
uint64_t freeMemoryBytes();
// The largest single block in bytes that could be allocated now (on Linux the same as the
// free memory, since the heap is not fragmented into separate pools); 0 when unknown.
uint64_t largestFreeBlockBytes();
// Memory for a large table that is written before it is read: `bytes` rounded up to whole large
// pages (2 MiB), aligned to them and asked for as large pages where the host has them (one page
// fault per 2 MiB instead of 512), not cleared. nullptr when memory does not hold it; given back
// with std::free.
void* largePageMemory(std::size_t bytes);
// For tests: pretend that at most `bytes` are free (0 included) until resetMemory. The program's
// start-up keeps it, so that an in-process run sees the test's limit.
void setMemoryLimit(uint64_t bytes);
// Forgets a pretended limit: the host's values again.
void resetMemory();
