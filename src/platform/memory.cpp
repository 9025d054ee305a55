/*
 * Estimates what the process can still allocate by taking the smallest of several bounds: the
 * host's available memory, the address-space and data limits, the cgroup's remainder and a limit
 * pretended by tests. The limit helpers answer UINT64_MAX for "no limit", which drops out of the
 * minimum, and 0 for an exhausted one. The system's figures are read afresh on every call.
 * largePageMemory stands apart and consults none of these bounds.
 */
#include "platform/memory.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Kept apart from the value because a pretended limit of 0 is valid and must differ from having
// none.
bool limited = false;
uint64_t pretendedLimit = 0;

// MemAvailable from /proc/meminfo in bytes (MemFree on kernels without it, the free physical
// pages without /proc); 0 when unknown.
uint64_t hostAvailableBytes()
{
    FILE* f = std::fopen("/proc/meminfo", "r");
    if (!f) {
        long pages = sysconf(_SC_AVPHYS_PAGES);
        long pageSize = sysconf(_SC_PAGESIZE);
        return pages > 0 && pageSize > 0 ? static_cast<uint64_t>(pages) * pageSize : 0;
    }
    char line[256];
    unsigned long long available = 0, freeKb = 0;
    bool haveAvailable = false;
    while (std::fgets(line, sizeof line, f)) {
        unsigned long long kb = 0;
        if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
            available = kb;
            haveAvailable = true;
        } else if (std::sscanf(line, "MemFree: %llu kB", &kb) == 1) {
            freeKb = kb;
        }
    }
    std::fclose(f);
    // The flag rather than the value picks the fallback, so a reported MemAvailable of 0 stands.
    // The file counts in units of 1024 bytes: 2048 kB becomes 2097152.
    return (haveAvailable ? available : freeKb) * 1024ULL;
}

// One number from a cgroup file; false when absent or "max".
bool readNumber(const std::string& path, uint64_t& value)
{
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f)
        return false;
    unsigned long long n = 0;
    // A word such as "max" has no digits to convert, so the read fails and the caller goes on to
    // its next candidate.
    bool ok = std::fscanf(f, "%llu", &n) == 1;
    std::fclose(f);
    value = n;
    return ok;
}

// What the process's memory cgroup still allows (containers); UINT64_MAX without a limit.
uint64_t cgroupRemainingBytes()
{
    std::string v1Path, v2Path;
    if (FILE* f = std::fopen("/proc/self/cgroup", "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, f)) {
            std::string entry(line);
            while (!entry.empty() && (entry.back() == '\n' || entry.back() == '\r'))
                entry.pop_back();
            // An entry `0::/app` leaves `/app`; below, `7:memory:/app` leaves the same path after
            // its eight-character marker.
            if (entry.rfind("0::", 0) == 0)
                v2Path = entry.substr(3);
            std::size_t mark = entry.find(":memory:");
            if (mark != std::string::npos)
                v1Path = entry.substr(mark + 8);
        }
        std::fclose(f);
    }
    // Inside a container the cgroup's own directory is often mounted as the root.
    const std::pair<std::string, std::string> candidates[] = {
        {"/sys/fs/cgroup" + v2Path + "/memory.max", "/sys/fs/cgroup" + v2Path + "/memory.current"},
        {"/sys/fs/cgroup/memory.max", "/sys/fs/cgroup/memory.current"},
        {"/sys/fs/cgroup/memory" + v1Path + "/memory.limit_in_bytes",
         "/sys/fs/cgroup/memory" + v1Path + "/memory.usage_in_bytes"},
        {"/sys/fs/cgroup/memory/memory.limit_in_bytes", "/sys/fs/cgroup/memory/memory.usage_in_bytes"},
    };
    // The first pair in which both files hold numbers decides, so the process's own directory
    // comes before the mount root of the same hierarchy. Usage above the limit gives 0, where the
    // unsigned subtraction would wrap to a huge value.
    for (const auto& [limitFile, usageFile] : candidates) {
        uint64_t limit = 0, usage = 0;
        if (readNumber(limitFile, limit) && readNumber(usageFile, usage))
            return limit > usage ? limit - usage : 0;
    }
    return UINT64_MAX;
}

// What is left of a resource limit given the current use; no limit: UINT64_MAX.
uint64_t remainingUnder(int resource, uint64_t used)
{
    rlimit limit{};
    // A failed query counts as no limit, leaving the other bounds to decide.
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return UINT64_MAX;
    uint64_t cap = static_cast<uint64_t>(limit.rlim_cur);
    return cap > used ? cap - used : 0;
}

// The process's virtual size and data segment in bytes, from /proc/self/status.
void processUse(uint64_t& virtualBytes, uint64_t& dataBytes)
{
    // Zero is also the answer when the file cannot be opened; the caller then counts the whole
    // resource limit as left.
    virtualBytes = dataBytes = 0;
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return;
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        unsigned long long kb = 0;
        if (std::sscanf(line, "VmSize: %llu kB", &kb) == 1)
            virtualBytes = kb * 1024ULL;
        else if (std::sscanf(line, "VmData: %llu kB", &kb) == 1)
            dataBytes = kb * 1024ULL;
    }
    std::fclose(f);
}

} // namespace

uint64_t freeMemoryBytes()
{
    uint64_t bytes = hostAvailableBytes();
    uint64_t virtualBytes = 0, dataBytes = 0;
    processUse(virtualBytes, dataBytes);
    uint64_t asLeft = remainingUnder(RLIMIT_AS, virtualBytes);
    uint64_t dataLeft = remainingUnder(RLIMIT_DATA, dataBytes);
    if (asLeft < bytes)
        bytes = asLeft;
    if (dataLeft < bytes)
        bytes = dataLeft;
    uint64_t cgroupLeft = cgroupRemainingBytes();
    if (cgroupLeft < bytes)
        bytes = cgroupLeft;
    // The pretended limit can only lower the result: 1 GiB pretended with 512 MiB available still
    // gives 512 MiB.
    if (limited && pretendedLimit < bytes)
        bytes = pretendedLimit;
    return bytes;
}

uint64_t largestFreeBlockBytes() { return freeMemoryBytes(); }

void setMemoryLimit(uint64_t bytes)
{
    limited = true;
    pretendedLimit = bytes;
}

void resetMemory()
{
    limited = false;
    pretendedLimit = 0;
}

void* largePageMemory(std::size_t bytes)
{
    constexpr std::size_t largePage = std::size_t{2} << 20;
    // The upper bound keeps the addition in the rounding below from wrapping around to a small
    // size.
    if (bytes == 0 || bytes > SIZE_MAX - largePage)
        return nullptr;
    // Rounding up makes the size a multiple of the alignment, as aligned_alloc expects: 1 byte
    // takes 2 MiB, 3 MiB takes 4 MiB.
    const std::size_t whole = (bytes + largePage - 1) / largePage * largePage;
    void* memory = std::aligned_alloc(largePage, whole);
#ifdef MADV_HUGEPAGE
    // This is advice only, and its result is ignored because the block works with ordinary pages
    // too.
    if (memory)
        madvise(memory, whole, MADV_HUGEPAGE);
#endif
    return memory;
}
