/*
 * Turns the command line into one Options value that tells main what to do, and supplies the help
 * and version texts main prints. parseOptions first walks the arguments, recording settings and
 * rejecting what is wrong in a single one, then checks the combinations, and only after that reads
 * and parses the key script and looks at the environment. The first problem found ends parsing:
 * its text goes back inside the result, and nothing is printed here. --help and --version win over
 * whatever follows them, but not over an earlier mistake.
 */
#include "app/options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace {

// --scale beyond this would not fit on any screen (8 x 640 = 5120 pixels).
constexpr std::size_t maxWindowScale = 8;
// A keys file is typed by hand; anything this large is a mistake.
constexpr long maxKeysFileBytes = 16 * 1024 * 1024;

// The result carries nothing parsed so far. main puts "brelux: " before the text and a hint on a
// new line after it, so callers pass a bare phrase without a line end.
Options usageError(std::string text)
{
    Options options;
    options.action = Options::UsageError;
    options.error = std::move(text);
    return options;
}

// The whole file as text; false with `error` when it cannot be read.
bool readKeysFile(const std::string& path, std::string& text, std::string& error)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = "cannot read keys file " + path + ": " + std::strerror(errno);
        return false;
    }
    text.clear();
    char chunk[65536];
    std::size_t n;
    // fread gives 0 at the end of the file as well as on an error. ferror tells the two apart
    // afterwards, and must be asked before fclose ends the stream.
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        text.append(chunk, n);
        // Tested after each chunk rather than from a file size, so an endless source such as a
        // device stops too, at most one chunk of 65536 bytes past the limit.
        if (text.size() > static_cast<std::size_t>(maxKeysFileBytes)) {
            std::fclose(f);
            error = "keys file " + path + " is too large";
            return false;
        }
    }
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        error = "cannot read keys file " + path;
        return false;
    }
    return true;
}

// A whole decimal number without sign; false for anything else.
bool parseCount(std::string_view text, std::size_t& value)
{
    // Nine digits at most: 999999999 fits a 32-bit size_t, so the sum below cannot overflow. On
    // failure value may already hold leading digits, as 12 from "12x", so callers must heed the
    // result.
    if (text.empty() || text.size() > 9)
        return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<std::size_t>(c - '0');
    }
    return true;
}

} // namespace

Options parseOptions(const std::vector<std::string>& arguments)
{
    Options options;
    // Needed beside keysText because --keys accepts an empty value, so an empty text does not show
    // whether the option was there.
    bool keysGiven = false;
    std::string keysText;
    std::string keysFile;
    bool screenDirGiven = false;

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string_view argument = arguments[i];
        // "--name=value" is the same as "--name value".
        std::string_view name = argument;
        std::string inlineValue;
        bool hasInlineValue = false;
        // Only arguments beginning with two dashes are split, at the first equals sign:
        // "--keys=a=b" has the value "a=b", while a bench file named "a=b.odt" stays whole.
        if (argument.rfind("--", 0) == 0) {
            std::size_t equals = argument.find('=');
            if (equals != std::string_view::npos) {
                name = argument.substr(0, equals);
                inlineValue = std::string(argument.substr(equals + 1));
                hasInlineValue = true;
            }
        }
        // Moves i past a separate value, so that the loop does not meet it again as an argument;
        // call it once per option. The next argument is taken as it stands, even with leading
        // dashes: "--keys --help" makes "--help" the script.
        auto takesValue = [&](std::string& value) {
            if (hasInlineValue) {
                value = inlineValue;
                return true;
            }
            if (i + 1 >= arguments.size())
                return false;
            value = arguments[++i];
            return true;
        };

        // Options without a value match only when none is attached; "--help=x" falls through to
        // the unknown-option test near the end of the loop.
        if (name == "--help" && !hasInlineValue) {
            Options help;
            help.action = Options::Help;
            return help;
        }
        if (name == "--version" && !hasInlineValue) {
            Options version;
            version.action = Options::Version;
            return version;
        }
        if ((name == "--window" || name == "--terminal" || name == "--headless") && !hasInlineValue) {
            std::string backend(name.substr(2));
            // Repeating the same backend is accepted; only two different ones are an error.
            if (!options.backend.empty() && options.backend != backend)
                return usageError("--" + options.backend + " and --" + backend +
                                  " exclude each other");
            options.backend = backend;
            continue;
        }
        if (name == "--keys" || name == "--keys-file") {
            if (keysGiven)
                return usageError("only one of --keys and --keys-file, and only once");
            keysGiven = true;
            std::string value;
            if (!takesValue(value))
                return usageError(std::string(name) + " needs a value");
            if (name == "--keys") {
                keysText = value;
            } else {
                // An empty name is refused because a non-empty keysFile is what later tells
                // --keys-file from --keys.
                if (value.empty())
                    return usageError("--keys-file needs a file name");
                keysFile = value;
            }
            continue;
        }
        if (name == "--screen-dir") {
            std::string value;
            if (!takesValue(value))
                return usageError("--screen-dir needs a directory");
            if (value.empty())
                return usageError("--screen-dir needs a directory");
            options.headless.screenDir = value;
            screenDirGiven = true;
            continue;
        }
        if (name == "--pause-snaps" && !hasInlineValue) {
            options.headless.pauseSnaps = true;
            continue;
        }
        if (name == "--no-mouse" && !hasInlineValue) {
            options.mouse = false;
            // Both flags are needed: run() in main.cpp hands options.headless to startHeadless and
            // reads options.mouse for the other backends.
            options.headless.mouse = false;
            continue;
        }
        if (name == "--fullscreen" && !hasInlineValue) {
            options.fullscreen = true;
            continue;
        }
        if (name == "--scale") {
            std::string value;
            std::size_t scale = 0;
            // The order of the tests matters: parseCount runs only when there is a value, and the
            // range is checked only on a parsed number. As zero is refused, a scale above 0
            // further down means that the option was given.
            if (!takesValue(value) || !parseCount(value, scale) || scale < 1 || scale > maxWindowScale)
                return usageError("--scale needs a whole number from 1 to " + std::to_string(maxWindowScale));
            options.scale = static_cast<int>(scale);
            continue;
        }
        // A lone "-" is too short for this test and is refused by the next one, as are an empty
        // argument and a second file name.
        if (argument.size() > 1 && argument[0] == '-')
            return usageError("unknown option " + std::string(argument));
        if (!options.benchFile.empty() || argument.empty() || argument == "-")
            return usageError("unexpected argument \"" + std::string(argument) + "\"");
        options.benchFile = std::string(argument);
    }

    // A key script means headless; the other backends take their keys from the user.
    if (keysGiven && options.backend.empty())
        options.backend = "headless";
    // Names only the first offender, in the order key script, snapshot directory, pause snapshots.
    // If the backend is still empty here, no key script was given, and the message leaves out its
    // second half.
    if (options.backend != "headless") {
        std::string headlessOnly = keysGiven              ? (keysFile.empty() ? "--keys" : "--keys-file")
                                   : screenDirGiven       ? "--screen-dir"
                                   : options.headless.pauseSnaps ? "--pause-snaps"
                                                                 : "";
        if (!headlessOnly.empty())
            return usageError(headlessOnly + " works only with --headless" +
                              (options.backend.empty() ? "" : ", not with --" + options.backend));
    }
    // With no backend named both options pass, since the default may turn out to be a window.
    if (!options.backend.empty() && options.backend != "window" && (options.fullscreen || options.scale > 0))
        return usageError(std::string(options.fullscreen ? "--fullscreen" : "--scale") +
                          " works only with a window, not with --" + options.backend);

    // Read only once the combinations are accepted, so a contradictory command line is reported
    // without opening the file.
    if (!keysFile.empty()) {
        std::string error;
        if (!readKeysFile(keysFile, keysText, error))
            return usageError(error);
        // Line breaks in a keys file are ignored, inside a token too.
        std::erase_if(keysText, [](char c) { return c == '\n' || c == '\r'; });
    }
    if (options.backend == "headless") {
        // Names the origin of the script for error messages. --headless without a key option sends
        // an empty script through the parser, under the name --keys.
        options.keysSource = keysFile.empty() ? "--keys" : keysFile;
        ScriptParse parsed = parseKeyScript(keysText);
        if (!parsed.error.empty())
            return usageError(options.keysSource + ": " + parsed.error);
        options.script = std::move(parsed.events);
    }

    // An unset or empty variable leaves the default limit. --help and --version have returned
    // before this point, so a malformed value does not block them.
    if (const char* limit = std::getenv("BRELUX_ELEMENT_LIMIT"); limit && *limit) {
        if (!parseCount(limit, options.elementLimit))
            return usageError("BRELUX_ELEMENT_LIMIT must be a whole number of elements, not \"" +
                              std::string(limit) + "\"");
    }
    return options;
}

std::string usageText()
{
    // The scale range and the exit codes are written out by hand: a change to maxWindowScale or to
    // main's return values has to be repeated here.
    return "Usage: brelux [--window | --terminal | --headless] [--keys 'KEYS' | --keys-file FILE]\n"
           "              [--screen-dir DIR] [--pause-snaps] [--no-mouse] [--fullscreen]\n"
           "              [--scale N] [--help] [--version] [FILE]\n"
           "       brelux report FILE [--format text|json|csv]\n"
           "       brelux draw FILE -o OUT.svg|OUT.png [--light] [--width W]\n"
           "       brelux plot FILE -o OUT.plt [--epson]\n"
           "       brelux convert IN OUT\n"
           "\n"
           "Simulation of an optical bench in paraxial optics.\n"
           "\n"
           "  --window          show the program in a window (default when a display is there)\n"
           "  --terminal        show the program in this terminal (default without a display)\n"
           "  --headless        no display: keys come from a script, screens go to files\n"
           "  --keys 'KEYS'     the key script (implies --headless)\n"
           "  --keys-file FILE  the key script from a file; line breaks are ignored\n"
           "  --screen-dir DIR  write snapshots (snap-NNN, final: .txt .attr .png) into DIR\n"
           "  --pause-snaps     every pause also writes a snapshot (pause-NNN)\n"
           "  --no-mouse        run as if no mouse driver were installed\n"
           "  --fullscreen      the window starts fullscreen (Alt+Enter or F11 leave it)\n"
           "  --scale N         the window starts at N times 640x400 pixels (1 to 8)\n"
           "  --help            show this text\n"
           "  --version         show the version\n"
           "  FILE              start with this bench (.ODT or JSON) read\n"
           "\n"
           "  report            the bench's tables as text, or its numbers as JSON or CSV (rays)\n"
           "  draw              the drawing as SVG or PNG (--light: dark on white)\n"
           "  plot              the plot as HP-GL (--epson: Epson HI-80), default set-up\n"
           "  convert           a bench file to JSON or back, by the ending of OUT\n"
           "\n"
           "KEYS: a character stands for itself; <Enter> <Esc> <Backspace> <Tab> <F1>..<F12>\n"
           "<Up> <Down> <Left> <Right> <Home> <End> <PgUp> <PgDn> <Ins> <Del> <C-Left> <C-Right>\n"
           "<C-Home> <C-End> <C-PgUp> <C-PgDn>, <lt> for \"<\"; mouse <Mouse:DX,DY> (mickeys),\n"
           "<Press:L> <Release:L> <Click:L> (also R, M); <Snap> writes a snapshot; <Ahead> makes\n"
           "the next event available at once, as if typed ahead.\n"
           "\n"
           "Exit codes: 0 normal end, 1 fatal error, 2 usage error, 3 key script ran out.\n";
}

// main prints this with fputs, which adds no line end, so the newline is part of the text.
std::string versionText() { return std::string("brelux ") + BRELUX_VERSION + "\n"; }
