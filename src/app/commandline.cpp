/*
 * Runs the program's work from the command line without a display: a report, a drawing, a plot or
 * a conversion of one bench file. Each subcommand parses and checks its arguments first, then
 * starts the program on the headless backend, loads the bench into the shared model and produces
 * its output from that model. The start must come before the load, since it resets the program's
 * state. Errors travel back as text in a string until the subcommand prints them to stderr and
 * returns the exit status.
 */
#include "app/commandline.h"

#include "app/benchexport.h"
#include "app/filecommands.h"
#include "app/plotcommand.h"
#include "app/program.h"
#include "app/report.h"
#include "app/reset.h"
#include "bench/model.h"
#include "bench/placement.h"
#include "files/benchfile.h"
#include "files/benchjson.h"
#include "files/exportnames.h"
#include "graphics/device.h"
#include "graphics/picture.h"
#include "graphics/raytrace.h"
#include "platform/backend.h"
#include "platform/cp437.h"
#include "platform/filesystem.h"
#include "platform/font.h"
#include "platform/headless/headless.h"
#include "platform/iostatus.h"
#include "ui/keysource.h"
#include "ui/screen.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <span>
#include <string_view>

#include <unistd.h>

namespace {

// Exit statuses: usage is for arguments refused before any work starts, failed for trouble with
// fonts, input, drawing or output.
constexpr int done = 0, failed = 1, usage = 2;
constexpr int maxPictureWidth = 16384;

// Returns the status as well as printing, so a subcommand can report and leave in one statement.
int fail(const std::string& file, const std::string& reason)
{
    std::fprintf(stderr, "brelux: %s: %s\n", file.c_str(), reason.c_str());
    return failed;
}

int usageError(const std::string& text)
{
    std::fprintf(stderr, "brelux: %s\nTry 'brelux --help' for more information.\n", text.c_str());
    return usage;
}

// The result includes the dot: "x/OUT.SVG" gives ".svg". A dot before the last slash belongs to a
// directory, so "a.b/c" gives an empty string, as does a name without a dot. Letters outside A to
// Z stay as they are.
std::string lowerExtension(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    std::string extension = path.substr(dot);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

// There is no default case, so a compiler that warns about unhandled enumerators can point out a
// new fault lacking a text here. None gives an empty string.
std::string headerFaultReason(HeaderFault fault)
{
    switch (fault) {
    case HeaderFault::TooShort: return "not a bench file: the header is incomplete";
    case HeaderFault::LightSource: return "not a usable bench file: the light source's position is invalid";
    case HeaderFault::YScale: return "not a usable bench file: the y scale is invalid";
    case HeaderFault::Margins: return "not a usable bench file: the margins are invalid";
    case HeaderFault::Direction: return "not a usable bench file: the light's direction is invalid";
    case HeaderFault::VectorCount: return "not a usable bench file: the number of vectors is invalid";
    case HeaderFault::VectorsMissing: return "not a usable bench file: the vectors are incomplete";
    case HeaderFault::VectorValue: return "not a usable bench file: a vector is invalid";
    case HeaderFault::None: break;
    }
    return {};
}

// The program's state as at its start, on the headless backend, with no keys to read.
void startWithoutDisplay(std::vector<ScriptEvent> script = {})
{
    useBackend(headlessBackend());
    startHeadless(HeadlessOptions{}, std::move(script));
    resetProgramState();
    initKeySource();
    setPictureWorldWindow();
}

// The bench of `path` in the program's model, as "Optische Bank von Datei lesen" reads it.
bool loadArgument(const std::string& path, std::string& error)
{
    std::vector<uint8_t> file;
    if (!readBenchArgument(path, file, error))
        return false;
    // Counted from the file because loadBench reports no result here: records it could not place
    // are simply absent from the model. With 5 records and 4 elements placed, the error says "1 of
    // 5". Damaged records were already refused by readBenchArgument, so they cannot cause the
    // difference.
    const std::size_t records = decodeBench(file).elements.size();
    const std::string name = cp437(path);
    loadBench(file, name);
    if (elementCount() != records) {
        error = std::to_string(records - elementCount()) + " of " + std::to_string(records) +
                " elements overlap another and cannot be placed";
        return false;
    }
    // Reached after a complete load, so a refused bench does not become the current file name.
    rememberBenchFileName(name);
    return true;
}

// Sets error on failure only; the I/O status is read there as an errno number.
bool writeOutput(const std::string& path, std::span<const uint8_t> bytes, std::string& error)
{
    if (writeFileSafely(path, bytes)) {
        takeIoStatus();
        return true;
    }
    error = std::string("cannot write: ") + std::strerror(takeIoStatus());
    return false;
}

// The span points into text without copying it, which is enough because the bytes are used during
// this call.
bool writeOutput(const std::string& path, const std::string& text, std::string& error)
{
    return writeOutput(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), error);
}

// Arguments of one subcommand: the bench, options with or without a value, "-o OUT".
struct Arguments {
    std::vector<std::string> positional;
    std::string output;
    std::string format;
    // Kept as text so that draw can check it and quote it in its message; empty means no width was
    // given.
    std::string width;
    bool light = false, epson = false;
    // Empty when parsing succeeded. After an error the other fields hold just what was read up to
    // that point, so callers test this first.
    std::string error;
};

// Starts at index 1, because arguments[0] is the subcommand's own name, used in the messages.
// Spellings are compared exactly, so a subcommand that takes both "-o" and "--output" must list
// both. Parsing stops at the first error.
Arguments parseArguments(const std::vector<std::string>& arguments, std::initializer_list<std::string_view> allowed)
{
    Arguments a;
    auto allows = [&](std::string_view option) {
        for (std::string_view o : allowed)
            if (o == option)
                return true;
        return false;
    };
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        std::string argument = arguments[i];
        std::string value;
        bool inlineValue = false;
        // Splits at the first equals sign: "--output=a=b" becomes "--output" with the value "a=b".
        // Short options are not split, so "-o=x" stays whole and is refused as unknown.
        if (argument.rfind("--", 0) == 0 && argument.find('=') != std::string::npos) {
            value = argument.substr(argument.find('=') + 1);
            argument = argument.substr(0, argument.find('='));
            inlineValue = true;
        }
        // Takes the inline value if there is one, otherwise the next argument, whatever it looks
        // like. Advancing i here keeps the loop from reading that argument again as an option or
        // file.
        auto take = [&](std::string& into) {
            if (inlineValue) {
                into = value;
                return true;
            }
            if (i + 1 >= arguments.size())
                return false;
            into = arguments[++i];
            return true;
        };
        // A lone "-" is not an option and counts as positional. The test runs after the split, so
        // "--width=800" is looked up as "--width".
        if (argument.size() > 1 && argument[0] == '-' && !allows(argument)) {
            a.error = arguments[0] + ": unknown option " + argument;
            return a;
        }
        if (argument == "-o" || argument == "--output") {
            if (!take(a.output) || a.output.empty()) {
                a.error = arguments[0] + ": " + argument + " needs a file name";
                return a;
            }
        } else if (argument == "--format") {
            if (!take(a.format)) {
                a.error = arguments[0] + ": --format needs text, json or csv";
                return a;
            }
        } else if (argument == "--width") {
            if (!take(a.width)) {
                a.error = arguments[0] + ": --width needs a number of pixels";
                return a;
            }
        } else if (argument == "--light" && !inlineValue) {
            a.light = true;
        } else if (argument == "--epson" && !inlineValue) {
            a.epson = true;
        } else if (argument.size() > 1 && argument[0] == '-') {
            // Only an allowed switch with an inline value gets here, such as "--light=yes":
            // unknown options were refused above and the options with values have their own
            // branches.
            a.error = arguments[0] + ": " + argument + " takes no value";
            return a;
        } else {
            a.positional.push_back(argument);
        }
    }
    return a;
}

int report(const std::vector<std::string>& arguments)
{
    Arguments a = parseArguments(arguments, {"--format"});
    if (!a.error.empty())
        return usageError(a.error);
    if (a.positional.size() != 1)
        return usageError("report needs one bench file: brelux report FILE [--format text|json|csv]");
    // Covers a missing option and "--format=" alike.
    if (a.format.empty())
        a.format = "text";
    if (a.format != "text" && a.format != "json" && a.format != "csv")
        return usageError("report: --format is text, json or csv, not \"" + a.format + "\"");
    startWithoutDisplay();
    std::string error;
    if (!loadArgument(a.positional[0], error))
        return fail(a.positional[0], error);
    std::string out = a.format == "json" ? reportJson().dump(2) + "\n" : a.format == "csv" ? reportCsv() : reportText();
    std::fwrite(out.data(), 1, out.size(), stdout);
    // Output is buffered, so a write error may first show at the flush.
    return std::fflush(stdout) == 0 ? done : fail("stdout", std::strerror(errno));
}

int draw(const std::vector<std::string>& arguments)
{
    Arguments a = parseArguments(arguments, {"-o", "--output", "--light", "--width"});
    if (!a.error.empty())
        return usageError(a.error);
    if (a.positional.size() != 1 || a.output.empty())
        return usageError(
            "draw needs a bench file and -o OUT: brelux draw FILE -o OUT.svg|OUT.png [--light] [--width W]");
    const std::string extension = lowerExtension(a.output);
    if (extension != ".svg" && extension != ".png")
        return usageError("draw: the output must end in .svg or .png, not \"" + a.output + "\"");
    // 0 stands for no width given and is passed to the picture functions as it is.
    int width = 0;
    if (!a.width.empty()) {
        char* end = nullptr;
        const long value = std::strtol(a.width.c_str(), &end, 10);
        // strtol leaves end at the first character it did not read, so "800px" stops at "p" and is
        // refused. A number too large for long comes back as the largest long and fails the upper
        // limit, which also keeps the cast to int exact.
        if (*end != '\0' || value < 1 || value > maxPictureWidth)
            return usageError("draw: --width is a number of pixels from 1 to " + std::to_string(maxPictureWidth) +
                              ", not \"" + a.width + "\"");
        width = static_cast<int>(value);
    }
    std::string error;
    if (!loadFonts(error))
        return fail(a.positional[0], error);
    startWithoutDisplay();
    if (!loadArgument(a.positional[0], error))
        return fail(a.positional[0], error);
    drawBenchPicture();
    // drawBenchPicture returns nothing; text mode still being on is the sign that graphics did not
    // open.
    if (textMode())
        return fail(a.positional[0], "the graphics screen cannot be opened");
    bool written;
    if (extension == ".svg") {
        // An SVG needs the complete record of the drawing, so a cut-off record is refused before
        // OUT is touched. The PNG branch does not depend on this test.
        if (!pictureRecordComplete())
            return fail(a.output, "the picture has too many lines for an SVG");
        written = writeOutput(a.output, pictureSvg(a.light, width), error);
    } else {
        const std::vector<uint8_t> png = encodePng(pictureImage(width, a.light));
        // An empty result means encoding failed; the short circuit then keeps an empty file from
        // replacing OUT.
        written = !png.empty() && writeOutput(a.output, png, error);
        if (png.empty())
            error = "cannot encode the picture";
    }
    closeGraphics();
    return written ? done : fail(a.output, error);
}

// Runs the interactive plot command with scripted answers instead of plotting by itself. The
// printer channel is pointed at a temporary file, whose bytes are then copied to OUT.
int plot(const std::vector<std::string>& arguments)
{
    Arguments a = parseArguments(arguments, {"-o", "--output", "--epson"});
    if (!a.error.empty())
        return usageError(a.error);
    if (a.positional.size() != 1 || a.output.empty())
        return usageError("plot needs a bench file and -o OUT: brelux plot FILE -o OUT.plt [--epson]");
    std::string error;
    if (!loadFonts(error))
        return fail(a.positional[0], error);
    // The plot goes to a file of its own first: OUT is written only when the plot is whole.
    const std::size_t slash = a.output.find_last_of('/');
    // Placed in OUT's directory: "out/a.plt" gives "out/.brelux-plot-XXXXXX", and a bare name uses
    // the current directory. mkstemp overwrites the six X in this string, so channel holds the
    // real name afterwards.
    std::string channel =
        (slash == std::string::npos ? std::string() : a.output.substr(0, slash + 1)) + ".brelux-plot-XXXXXX";
    const int fd = mkstemp(channel.data());
    if (fd < 0)
        return fail(a.output, std::string("cannot write: ") + std::strerror(errno));
    // Just the name is needed from here on; the file already exists, and the plot is written to it
    // by name.
    close(fd);
    setenv("BRELUX_LPT1", channel.c_str(), 1);
    // The plot command's questions: ready, no title, the dialect, no pen positioning.
    startWithoutDisplay(
        parseKeyScript(a.epson ? "j<Enter>E<Enter><Enter><Enter>" : "j<Enter>H<Enter><Enter><Enter>").events);
    bool loaded = loadArgument(a.positional[0], error);
    // Stays false if plotCommand leaves by ProgramExit, for instance when it asks for more keys
    // than the script holds. Changing the command's questions therefore means changing the script
    // above.
    bool plotted = false;
    if (loaded) {
        try {
            plotCommand();
            plotted = !plotDrawingFailed();
        } catch (const ProgramExit&) {}
    }
    std::ifstream in(channel, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    // Removed before the results are tested, so the failure returns below do not leave the
    // temporary file behind.
    std::remove(channel.c_str());
    if (!loaded)
        return fail(a.positional[0], error);
    if (!plotted)
        return fail(a.output, "the plot could not be written");
    return writeOutput(a.output, bytes, error) ? done : fail(a.output, error);
}

// The empty option list makes any option an error. The input's format is found from its content
// and the output's from its extension, so a file may also be converted to its own format. What is
// written comes from the loaded model, not from the input bytes.
int convert(const std::vector<std::string>& arguments)
{
    Arguments a = parseArguments(arguments, {});
    if (!a.error.empty())
        return usageError(a.error);
    if (a.positional.size() != 2)
        return usageError("convert needs two files: brelux convert IN OUT (.ODT or .json)");
    const std::string& out = a.positional[1];
    const std::string extension = lowerExtension(out);
    if (extension != ".json" && extension != ".odt")
        return usageError("convert: the output must end in .json or .ODT, not \"" + out + "\"");
    startWithoutDisplay();
    std::string error;
    if (!loadArgument(a.positional[0], error))
        return fail(a.positional[0], error);
    bool written = extension == ".json"
                       ? writeOutput(out, benchJsonText(scene(), initialVectors(), vectorCount(), bench()), error)
                       : writeOutput(out, encodeCurrentBench(), error);
    return written ? done : fail(out, error);
}

}  // namespace

// Keep these words in step with runSubcommand.
bool isSubcommand(const std::string& word)
{
    return word == "report" || word == "draw" || word == "plot" || word == "convert";
}

// Call this only when isSubcommand accepts the first word: any word not matched here runs as
// convert, and an empty list makes at() throw.
int runSubcommand(const std::vector<std::string>& arguments)
{
    const std::string& command = arguments.at(0);
    if (command == "report")
        return report(arguments);
    if (command == "draw")
        return draw(arguments);
    if (command == "plot")
        return plot(arguments);
    return convert(arguments);
}

// Both input formats end as bench file bytes and pass the same decodeBench checks. The caller's
// file is assigned on success only.
bool readBenchArgument(const std::string& path, std::vector<uint8_t>& file, std::string& error)
{
    // Cleared so that an older error is not reported; if opening sets no errno, the message falls
    // back to ENOENT.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = std::string("cannot read: ") + std::strerror(errno ? errno : ENOENT);
        return false;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = std::string("cannot read: ") + std::strerror(errno ? errno : EIO);
        return false;
    }
    // A view into bytes, so it must not be used once bytes is replaced by the converted JSON.
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (looksLikeJson(text)) {
        JsonBenchResult json = jsonBenchFile(text);
        if (!json.ok) {
            error = json.error;
            return false;
        }
        bytes = std::move(json.file);
    }
    const DecodedBench decoded = decodeBench(bytes);
    if (decoded.header.fault != HeaderFault::None) {
        error = headerFaultReason(decoded.header.fault);
        return false;
    }
    // One unusable record refuses the whole file, even with a valid header, so no subcommand works
    // on part of a bench.
    if (decoded.damagedRecords > 0) {
        error = "damaged bench file: " + std::to_string(decoded.damagedRecords) + " unusable element record" +
                (decoded.damagedRecords == 1 ? "" : "s");
        return false;
    }
    file = std::move(bytes);
    return true;
}
