// Test support: running a piece of a test in a child process with a small address-space limit,
// so that an allocation on its way fails as it would on a host out of memory.
#pragma once

#include <cstddef>
#include <cstdio>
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
