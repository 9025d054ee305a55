// Writes the help pages: every UTF-8 page source of a directory (NAME.txt) becomes the CP437
// page NAME.txt of the output directory, with CR LF line ends and the viewer's colour codes.
// Markup in a source: {NN} (one or two digits, 0 to 15) switches the colour, {{ is a brace,
// a line "{page}" ends a screen page (the page is filled up to 23 lines). The tool refuses a
// source whose lines are wider than 79 columns, whose pages are longer than 23 lines, or that
// holds a character without a CP437 form; then nothing is written.
//
// Usage: brelux_helppages SOURCE-DIR OUTPUT-DIR
#include "platform/cp437.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A line of exactly 80 characters would wrap the cursor and leave an empty row behind.
constexpr std::size_t maxColumns = 79;
constexpr std::size_t pageLines = 23;
// The viewer counts its position in a 16-bit signed integer.
constexpr std::size_t maxPageBytes = 32767;
constexpr char escape = 27;

struct Page {
    std::string bytes;
    std::string error;  // empty when the page is usable
};

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One source line as CP437 with colour codes; `columns` gets the visible width.
bool convertLine(std::string_view line, std::string& out, std::size_t& columns, std::string& error)
{
    columns = 0;
    std::size_t pos = 0;
    while (pos < line.size()) {
        if (line[pos] == '{') {
            if (pos + 1 < line.size() && line[pos + 1] == '{') {
                out.push_back('{');
                ++columns;
                pos += 2;
                continue;
            }
            std::size_t close = line.find('}', pos);
            std::string_view code = line.substr(pos + 1, close == std::string_view::npos ? 0 : close - pos - 1);
            bool digits = !code.empty() && code.size() <= 2 &&
                          std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
            if (close == std::string_view::npos || !digits || std::stoi(std::string(code)) > 15) {
                error = "unknown markup at column " + std::to_string(pos + 1);
                return false;
            }
            int colour = std::stoi(std::string(code));
            out.push_back(escape);
            out.push_back(static_cast<char>('0' + colour / 10));
            out.push_back(static_cast<char>('0' + colour % 10));
            pos = close + 1;
            continue;
        }
        std::size_t at = pos;
        char32_t character = decodeUtf8(line, pos);
        std::optional<uint8_t> code = unicodeToCp437(character);
        if (character < 32 || character == 0x7F || character == 0xA0 || !code) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "U+%04lX", static_cast<unsigned long>(character));
            error = std::string("character ") + hex + " at byte " + std::to_string(at + 1) +
                    " has no printable CP437 form";
            return false;
        }
        out.push_back(static_cast<char>(*code));
        ++columns;
    }
    return true;
}

Page convertPage(const std::string& source)
{
    Page page;
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= source.size()) {
        std::size_t end = source.find('\n', start);
        if (end == std::string::npos)
            end = source.size();
        std::string line = source.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();

    std::size_t onPage = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string where = "line " + std::to_string(i + 1) + ": ";
        if (lines[i] == "{page}") {
            for (; onPage < pageLines; ++onPage)
                page.bytes += "\r\n";
            onPage = 0;
            continue;
        }
        std::string converted;
        std::size_t columns = 0;
        std::string error;
        if (!convertLine(lines[i], converted, columns, error)) {
            page.error = where + error;
            return page;
        }
        if (columns > maxColumns) {
            page.error = where + std::to_string(columns) + " columns (at most " + std::to_string(maxColumns) + ")";
            return page;
        }
        if (++onPage > pageLines) {
            page.error = where + "the screen page has more than " + std::to_string(pageLines) + " lines";
            return page;
        }
        page.bytes += converted + "\r\n";
    }
    if (page.bytes.empty())
        page.error = "empty page";
    else if (page.bytes.size() > maxPageBytes)
        page.error = std::to_string(page.bytes.size()) + " bytes (at most " + std::to_string(maxPageBytes) + ")";
    return page;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: brelux_helppages SOURCE-DIR OUTPUT-DIR\n");
        return 2;
    }
    const fs::path sourceDir = argv[1];
    const fs::path outputDir = argv[2];
    std::error_code error;
    std::map<std::string, std::string> pages;  // sorted, so that messages come in a fixed order
    bool failed = false;
    for (const fs::directory_entry& entry : fs::directory_iterator(sourceDir, error)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".txt")
            continue;
        Page page = convertPage(readFile(entry.path()));
        if (!page.error.empty()) {
            std::fprintf(stderr, "%s: %s\n", entry.path().string().c_str(), page.error.c_str());
            failed = true;
            continue;
        }
        pages[entry.path().filename().string()] = page.bytes;
    }
    if (error) {
        std::fprintf(stderr, "cannot read %s: %s\n", sourceDir.string().c_str(), error.message().c_str());
        return 1;
    }
    if (failed)
        return 1;
    if (pages.empty()) {
        std::fprintf(stderr, "no page sources (*.txt) in %s\n", sourceDir.string().c_str());
        return 1;
    }
    fs::create_directories(outputDir, error);
    for (const auto& [name, bytes] : pages) {
        std::ofstream out(outputDir / name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", (outputDir / name).string().c_str());
            return 1;
        }
    }
    return 0;
}
