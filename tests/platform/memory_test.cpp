#include "platform/memory.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A "NAME: N kB" field of a /proc file in bytes (0 when it cannot be read); `format` is the
// sscanf form of the field, such as "MemTotal: %llu kB".
uint64_t procFieldBytes(const char* file, const char* format)
{
    FILE* f = std::fopen(file, "r");
    if (!f)
        return 0;
    char line[256];
    unsigned long long kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, format, &kb) == 1)
            break;
    std::fclose(f);
    return kb * 1024ULL;
}

// MemTotal from /proc/meminfo in bytes.
uint64_t hostTotalBytes() { return procFieldBytes("/proc/meminfo", "MemTotal: %llu kB"); }

uint64_t dataSegmentBytes() { return procFieldBytes("/proc/self/status", "VmData: %llu kB"); }

TEST(Memory, ReportsWhatTheHostReallyHas)
{
    resetMemory();
    uint64_t total = hostTotalBytes();
    ASSERT_GT(total, 0u);
    uint64_t free = freeMemoryBytes();
    // Real values, far beyond a 16-bit era's 640 KB, and never more than the machine has.
    EXPECT_GT(free, 640u * 1024u);
    EXPECT_LE(free, total);
    EXPECT_GT(largestFreeBlockBytes(), 640u * 1024u);
    EXPECT_LE(largestFreeBlockBytes(), total);
}

TEST(Memory, APretendedLimitHoldsUntilReset)
{
    setMemoryLimit(1000);
    EXPECT_EQ(freeMemoryBytes(), 1000u);
    EXPECT_EQ(largestFreeBlockBytes(), 1000u);
    setMemoryLimit(0);
    EXPECT_EQ(largestFreeBlockBytes(), 0u);
    resetMemory();
    EXPECT_GT(largestFreeBlockBytes(), 1000u);
}

TEST(Memory, ADataLimitOfTheProcessLowersTheFreeMemory)
{
    // In a child, so that the limit does not touch the test run.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const uint64_t headroom = 64ULL * 1024 * 1024;
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = dataSegmentBytes() + headroom;
        if (setrlimit(RLIMIT_DATA, &limit) != 0)
            _exit(2);
        uint64_t free = freeMemoryBytes();
        // What is left under the limit: the headroom, give or take what the process grew since.
        _exit(free <= headroom && free > headroom / 2 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
