/*
 * Splits, cuts and compares bench file names as plain text, without touching the disk. The part
 * functions return views into the caller's string, which must outlive them, while the functions
 * that build a name return a string of their own. chooseBenchFile tries its rules from strict to
 * loose and stops at the first hit.
 */
#include "files/filenames.h"

#include "platform/filesystem.h"

namespace {

// Plain ASCII arithmetic, independent of the locale.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Without a dot, find gives npos and substr keeps the whole name; ".ODT" has an empty stem.
std::string_view stem(std::string_view name) { return name.substr(0, name.find('.')); }

// An entry that is exactly stem + ".ODT" (the extension in any case).
bool namedExactly(std::string_view entry, std::string_view wanted, bool ignoreCase)
{
    // The length test comes first because substr throws when it starts beyond the end of a short
    // entry.
    if (entry.size() != wanted.size() + 4 || !sameNameIgnoringCase(entry.substr(wanted.size()), ".ODT"))
        return false;
    std::string_view head = entry.substr(0, wanted.size());
    return ignoreCase ? sameNameIgnoringCase(head, wanted) : head == wanted;
}

} // namespace

std::string_view directoryPart(std::string_view name)
{
    std::size_t separator = name.find_last_of("\\/");
    return separator == std::string_view::npos ? std::string_view{} : name.substr(0, separator + 1);
}

std::string_view filePart(std::string_view name) { return name.substr(directoryPart(name).size()); }

std::string normalizeBenchFileName(std::string_view name)
{
    // "dir/longfilename.txt" becomes "dir/LONGFILE.ODT": only the file part is cut and raised.
    std::string file(stem(filePart(name)).substr(0, listedNameLength));
    file += ".ODT";
    for (char& c : file)
        c = upper(c);
    return std::string(directoryPart(name)) + file;
}

bool hasDriveLetter(std::string_view name)
{
    return name.size() >= 2 && isLetter(name[0]) && name[1] == ':';
}

std::string listedBenchFileName(std::string_view fileName)
{
    return std::string(stem(fileName).substr(0, listedNameLength));
}

std::optional<std::size_t> chooseBenchFile(std::string_view typedFilePart,
                                           const std::vector<std::string>& entries)
{
    std::string_view wanted = stem(typedFilePart);
    if (wanted.empty())
        return std::nullopt;
    std::string_view cut = wanted.substr(0, listedNameLength);
    auto first = [&](auto fits) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (fits(entries[i]))
                return i;
        return std::nullopt;
    };
    std::optional<std::size_t> found;
    // Each pass covers the whole list, so a later "lens.ODT" beats an earlier "LENS.ODT" for
    // "lens".
    for (bool ignoreCase : {false, true})
        if (!found)
            found = first([&](const std::string& e) { return namedExactly(e, wanted, ignoreCase); });
    // Only a name over 8 characters gets here; for a shorter one this would repeat the search
    // above.
    if (!found && cut.size() < wanted.size())
        found = first([&](const std::string& e) { return namedExactly(e, cut, true); });
    // The list shows at most 8 characters: a longer typed name is never a listed one.
    for (bool ignoreCase : {false, true})
        if (!found && cut.size() == wanted.size())
            found = first([&](const std::string& e) {
                // This finds entries with more behind the listed part: "LENS" fits "LENS.A.ODT".
                std::string listed = listedBenchFileName(e);
                return ignoreCase ? sameNameIgnoringCase(listed, wanted) : listed == wanted;
            });
    return found;
}
