#include "app/help.h"

#include "platform/filesystem.h"
#include "platform/memory.h"
#include "platform/textscreen.h"
#include "ui/keysource.h"
#include "ui/screen.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* topicNames[] = {"info", "menu", "neuelm", "extras"};
constexpr uint8_t endOfText = 26;
constexpr uint8_t colourCode = 27;
constexpr int promptRow = 25;
constexpr int pageEndRow = 24;

// "info" + number + ".txt"; the number's text keeps at most two characters.
std::string pageName(int topic, int16_t number)
{
    return std::string(topicNames[topic]) + std::to_string(number).substr(0, 2) + ".txt";
}

// The directories searched after info/ below the current directory.
std::vector<fs::path> fallbackDirectories()
{
    if (const char* own = std::getenv("BRELUX_INFO_DIR")) {
        if (*own == '\0')
            return {};
        return {fs::path(own)};
    }
    std::vector<fs::path> directories{fs::path(BRELUX_SOURCE_INFO_DIR)};
    // Installed under another prefix than the one configured: the pages beside the program.
    std::error_code error;
    fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (!error)
        directories.push_back(program.parent_path().parent_path() / "share/brelux/info");
    directories.push_back(fs::path(BRELUX_INSTALLED_INFO_DIR));
    return directories;
}

// An ordinary file (read-only ones included) with the page's name, or nothing. Names are
// matched ignoring case, as on the system the pages were written for.
std::optional<fs::path> findPage(const std::string& name)
{
    std::vector<fs::path> candidates{fs::path("info") / name};
    for (const fs::path& directory : fallbackDirectories())
        candidates.push_back(directory / name);
    for (const fs::path& candidate : candidates) {
        std::optional<std::string> found = findPathIgnoringCase(candidate.string());
        std::error_code error;
        if (found && fs::is_regular_file(*found, error))
            return fs::path(*found);
    }
    return std::nullopt;
}

// The whole page in one buffer of its size, when it is not empty and that much memory is free.
std::optional<std::vector<uint8_t>> loadPage(const fs::path& path)
{
    std::error_code error;
    uintmax_t size = fs::file_size(path, error);
    if (error || size == 0 || size > largestFreeBlockBytes())
        return std::nullopt;
    std::vector<uint8_t> buffer;
    try {
        buffer.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size())))
        return std::nullopt;
    return buffer;
}

// Two characters of a colour code as a signed decimal number: two digits, or a blank, "+" or
// "-" and a digit. The text colour is a byte: a negative number stands for its byte (-1 is
// 255, blinking white), as the colour setting of the time took it.
std::optional<int> colourNumber(uint8_t first, uint8_t second)
{
    auto digit = [](uint8_t c) { return c >= '0' && c <= '9'; };
    if (!digit(second))
        return std::nullopt;
    const int last = second - '0';
    if (first == ' ' || first == '+')
        return last;
    if (first == '-')
        return static_cast<uint8_t>(-last);
    if (!digit(first))
        return std::nullopt;
    return (first - '0') * 10 + last;
}

// The prompt in row 25 and one key event; true when the key ends the text (Esc, right button).
bool pageBreak(bool lastPage, int colour)
{
    gotoXY(1, promptRow);
    setTextColour(Colour::White);
    writeText("Weiter mit Tastendruck");
    if (!lastPage) {
        setTextColour(Colour::LightRed);
        writeText("          Esc");
        setTextColour(Colour::White);
        writeText(": Information beenden                   -->");
    }
    setTextColour(colour);
    return readKeyEvent().key == Key::Esc;
}

void showText(const std::vector<uint8_t>& text)
{
    int colour = Colour::Yellow;
    const std::size_t size = text.size();
    bool ended = false;
    for (std::size_t i = 0; !ended; ++i) {
        uint8_t byte = text[i];
        if (byte == endOfText) {
            ended = true;
        } else if (byte == colourCode) {
            // A code cut off by the end of the file ends the text; nothing beyond it is read.
            if (i + 2 >= size) {
                ended = true;
            } else {
                if (std::optional<int> number = colourNumber(text[i + 1], text[i + 2])) {
                    colour = *number;
                    setTextColour(colour);
                }
                i += 2;
            }
        } else {
            writeChar(byte);
        }
        if (i + 1 >= size)
            ended = true;
        if (ended || whereY() == pageEndRow) {
            if (pageBreak(ended, colour))
                ended = true;
            clearScreen();
        }
    }
}

} // namespace

void showHelp(int topic, int16_t number)
{
    fullScreenWindow();
    clearScreen();
    setTextColour(Colour::Yellow);
    std::optional<std::vector<uint8_t>> text;
    if (topic >= 0 && topic < static_cast<int>(std::size(topicNames)))
        if (std::optional<fs::path> path = findPage(pageName(topic, number)))
            text = loadPage(*path);
    if (text) {
        showText(*text);
        text.reset();
        setTextColour(Colour::Yellow);
        return;
    }
    setTextColour(Colour::LightCyan);
    writeLine("Keine Informationen vorhanden oder zu wenig Speicherplatz");
    pressAnyKey();
    setTextColour(Colour::Yellow);
}

void showHelpText(std::span<const uint8_t> text)
{
    fullScreenWindow();
    clearScreen();
    setTextColour(Colour::Yellow);
    if (text.empty())
        return;
    // A buffer of exactly the text's size, as a loaded page has.
    showText(std::vector<uint8_t>(text.begin(), text.end()));
    setTextColour(Colour::Yellow);
}
