// Entry point: reads the options, chooses the backend and runs the program.
#include "app/backends.h"
#include "app/commandline.h"
#include "app/options.h"
#include "app/program.h"
#include "bench/model.h"
#include "platform/backend.h"
#include "platform/cp437.h"
#include "platform/filesystem.h"
#include "platform/font.h"
#include "platform/headless/headless.h"
#include "platform/mousedriver.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>
#include <vector>

namespace {

// The backend the options name, or the best one available here; nullptr after a message.
const Backend* chooseBackend(const Options& options)
{
    // Empty means that neither a backend option nor a key script was given, since parseOptions
    // turns a script into "headless". Otherwise it is the option without its dashes, so "--window"
    // looks up "window".
    return options.backend.empty() ? defaultBackend() : findBackend(options.backend);
}

// Fonts for backends that show pixels, and the snapshot directory; false after a message.
bool prepare(const Options& options, const Backend& backend)
{
    std::string name = backend.name;
    bool headless = name == "headless";
    if (headless && !options.headless.screenDir.empty()) {
        std::error_code failure;
        std::filesystem::create_directories(options.headless.screenDir, failure);
        // A directory that already exists is no failure here. The second test covers a path that
        // gave no error and still is no directory; the message then ends after the path, without a
        // reason.
        if (failure || !std::filesystem::is_directory(options.headless.screenDir)) {
            std::fprintf(stderr, "brelux: cannot use snapshot directory %s%s%s\n",
                         options.headless.screenDir.c_str(), failure ? ": " : "",
                         failure ? failure.message().c_str() : "");
            return false;
        }
    }
    // A headless run without a snapshot directory skips the fonts, so it starts even where they
    // cannot be loaded.
    if (name == "window" || name == "web" || (headless && !options.headless.screenDir.empty())) {
        std::string error;
        if (!loadFonts(error)) {
            std::fprintf(stderr, "brelux: %s\n", error.c_str());
            return false;
        }
    }
    return true;
}

// Opens the chosen backend; when the default one cannot open, the build's fallback (plain
// `brelux` runs in the terminal when no window opens).
const Backend* openBackend(const Options& options, const Backend& chosen)
{
    if (chosen.open())
        return &chosen;
    // Only a backend the program picked itself may be replaced. With --window on the command line
    // a failed open gives nullptr, and main ends with status 1.
    const Backend* fallback = options.backend.empty() ? fallbackBackend(chosen) : nullptr;
    return fallback && fallback->open() ? fallback : nullptr;
}

// Expects a backend that is already open and closes it here, also after a standard exception from
// runProgram.
int run(const Options& options, const Backend& backend)
{
    useBackend(backend);
    setElementRecordLimit(options.elementLimit);
    // The headless backend gets its mouse setting inside options.headless, so the separate call
    // for --no-mouse concerns the other backends.
    if (std::string(backend.name) == "headless")
        startHeadless(options.headless, options.script);
    else if (!options.mouse)
        installMouseDriver(false);
    // Stays 1 when runProgram throws; otherwise its return value becomes the exit status.
    int code = 1;
    try {
        code = runProgram();
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "brelux: out of memory\n");
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "brelux: fatal error: %s\n", failure.what());
    }
    backend.close();
    if (!fatalErrorMessage().empty())
        std::fprintf(stderr, "brelux: Programmfehler: %s\n", fatalErrorMessage().c_str());
    return code;
}

} // namespace

// The bench file is read before a backend is opened, so one that cannot be read ends with a plain
// message and status 1.
int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // Only the first argument is tested: after an option such as --no-mouse, the word "report" is
    // taken as a bench file name.
    if (!arguments.empty() && isSubcommand(arguments[0]))
        return runSubcommand(arguments);
    Options options = parseOptions(arguments);
    switch (options.action) {
    case Options::Help: std::fputs(usageText().c_str(), stdout); return 0;
    case Options::Version: std::fputs(versionText().c_str(), stdout); return 0;
    case Options::UsageError:
        std::fprintf(stderr, "brelux: %s\nTry 'brelux --help' for more information.\n",
                     options.error.c_str());
        return 2;
    case Options::Run: break;
    }
    if (!options.benchFile.empty()) {
        std::vector<uint8_t> file;
        std::string error;
        if (!readBenchArgument(options.benchFile, file, error)) {
            std::fprintf(stderr, "brelux: %s: %s\n", options.benchFile.c_str(), error.c_str());
            return 1;
        }
        // A file whose identity cannot be found is still accepted, with a default FileIdentity in
        // its place.
        setStartBench(std::move(file), cp437(options.benchFile),
                      fileIdentity(options.benchFile).value_or(FileIdentity{}));
    }
    const Backend* backend = chooseBackend(options);
    if (!backend || !prepare(options, *backend))
        return 1;
    // Comes before openBackend, so that the command line's settings are handed over before open()
    // runs.
    configureBackends(options);
    backend = openBackend(options, *backend);
    if (!backend)
        return 1;
    return run(options, *backend);
}
