// Test support: running a piece of a test in a child process with a small address-space limit,
// so that an allocation on its way fails as it would on a host out of memory.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define BRELUX_UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRELUX_UNDER_ADDRESS_SANITIZER 1
#endif
#endif

// The sanitizer's shadow memory does not live under an address-space limit.
#if BRELUX_UNDER_ADDRESS_SANITIZER
constexpr bool addressSpaceLimitsWork = false;
#else
constexpr bool addressSpaceLimitsWork = true;
#endif

// The address space this process uses now, in bytes.
inline std::size_t addressSpaceInUse()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0)
            return std::stoul(line.substr(7)) * 1024;
    return 0;
}

// Runs `body` (returning an exit code) in a child process whose address space may grow by
// `room` bytes at most; the child's exit code, or 100 + the signal that ended it.
template <class Body>
int inChildWithRoom(std::size_t room, Body body)
{
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = addressSpaceInUse() + room;
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(99);
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// A limit on the address space shows a lack of memory only in a process whose heap holds no free
// memory of earlier tests (an allocation there needs no new address space). True when the current
// test is the only one this process runs (as under ctest); otherwise the test is run again on its
// own, in a new process of the test binary with a filter for it, its outcome is this test's, and
// false is returned: the caller ends the test there.
inline bool runningOnItsOwn()
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(test->test_suite_name()) + "." + test->name();
    if (::testing::GTEST_FLAG(filter) == name)
        return true;
    const std::string filter = "--gtest_filter=" + name;
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        unsetenv("GTEST_OUTPUT");  // the report is this process's
        execl("/proc/self/exe", "/proc/self/exe", filter.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    const bool waited = child > 0 && waitpid(child, &status, 0) == child;
    EXPECT_TRUE(waited && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << name << " run on its own (" << filter << ") failed: its output is above";
    return false;
}
