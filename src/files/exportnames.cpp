/*
 * Builds names for exported files from one remembered string and a time. rememberBenchFileName
 * stores the name untrimmed, benchFileStem trims it afresh at each call, and exportBaseName adds
 * the time stamp and then tries names against the disk.
 */
#include "files/exportnames.h"

#include "platform/filesystem.h"
#include "platform/resets.h"

#include <filesystem>
#include <initializer_list>
#include <system_error>

namespace {

std::string theBenchFileName;

}  // namespace

void rememberBenchFileName(std::string_view cp437Name) { theBenchFileName = std::string(cp437Name); }

std::string benchFileStem()
{
    std::string name = theBenchFileName;
    const std::size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    // The directories went first, so the dots of "../X.ODT" don't count; "A.B.ODT" gives "A".
    const std::size_t dot = name.find('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name.empty() ? "brelux" : name;
}

std::string exportBaseName(std::time_t when)
{
    std::tm local{};
    localtime_r(&when, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "-%Y%m%d-%H%M%S", &local);
    const std::string base = benchFileStem() + stamp;
    // A second export within the same second gets a number rather than replacing the first.
    auto taken = [](const std::string& candidate) {
        // With an error code, exists reports failure as false instead of throwing, so a failed
        // check counts as a free name.
        std::error_code ignored;
        for (const char* ending : {".svg", ".png", "-hell.svg", ".json"})
            if (std::filesystem::exists(hostPath(candidate + ending), ignored))
                return true;
        return false;
    };
    std::string name = base;
    for (int n = 2; taken(name) && n < 1000; ++n)
        name = base + "-" + std::to_string(n);
    return name;
}

void resetExportNames() { theBenchFileName.clear(); }

namespace {

const ResetRegistration registration{ResetLayer::Files, "exportnames", resetExportNames};

}  // namespace
