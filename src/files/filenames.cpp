#include "files/filenames.h"

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

} // namespace

std::string normalizeBenchFileName(std::string_view name)
{
    std::string result(name.substr(0, name.find('.')));
    result += ".ODT";
    if (result.size() > maxBenchFileNameLength)
        result.resize(maxBenchFileNameLength);
    for (char& c : result)
        c = upper(c);
    return result;
}

bool hasDriveLetter(std::string_view name)
{
    return name.size() >= 2 && isLetter(name[0]) && name[1] == ':';
}

std::string listedBenchFileName(std::string_view fileName)
{
    std::string_view stem = fileName.substr(0, fileName.find('.'));
    return std::string(stem.substr(0, listedNameLength));
}
