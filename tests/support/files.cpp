/*
 * Reads and writes whole files in binary mode, so that line ends reach a comparison unchanged, and
 * cuts texts at a given line end. Both line functions share one splitter and differ only in the
 * separator they pass. Nothing is kept between calls.
 */
#include "support/files.h"

#include <fstream>
#include <iterator>

namespace {

std::vector<std::string> splitLines(std::string_view text, std::string_view end)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The loop ends once start reaches the size, so a final separator adds no empty line: "a\n"
    // gives one line, "a\n\nb" gives "a", "" and "b", and an empty text gives none.
    while (start < text.size()) {
        const std::size_t found = text.find(end, start);
        if (found == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, found - start));
        start = found + end.size();
    }
    return lines;
}

} // namespace

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> readBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> textLines(std::string_view text) { return splitLines(text, "\n"); }

std::vector<std::string> crLfLines(std::string_view text) { return splitLines(text, "\r\n"); }

std::set<std::string> fileNamesWithExtension(const std::filesystem::path& directory,
                                             std::string_view extension)
{
    // The set sorts the names, since a directory is iterated in no specified order.
    std::set<std::string> names;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(directory))
        if (entry.path().extension() == extension)
            names.insert(entry.path().filename().string());
    return names;
}
