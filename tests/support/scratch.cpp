/*
 * Makes a uniquely named directory below the temporary directory and ties its life to an object.
 * The constructor makes the directory and notes the current one before it may enter the new one;
 * the destructor goes back first and deletes afterwards.
 */
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

std::filesystem::path makeScratchDirectory(std::string_view name)
{
    std::error_code error;
    std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error)
        base = "/tmp";
    const std::string pattern = (base / ("brelux-" + std::string(name) + "-XXXXXX")).string();
    // mkdtemp writes the final name over the six X characters, so it needs a writable buffer that
    // ends in a null character.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
        ADD_FAILURE() << "no scratch directory " << pattern;
        return {};
    }
    return std::filesystem::path(buffer.data());
}

void removeScratchDirectory(const std::filesystem::path& directory)
{
    if (directory.empty())
        return;
    std::error_code ignored;
    // Without write and search rights on the directory, remove_all could not delete its entries.
    std::filesystem::permissions(directory, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(directory, ignored);
}

ScratchDirectory::ScratchDirectory(std::string_view name, bool enter)
    : path(makeScratchDirectory(name)), previous(std::filesystem::current_path())
{
    if (enter && !path.empty())
        std::filesystem::current_path(path);
}

ScratchDirectory::~ScratchDirectory()
{
    std::error_code ignored;
    std::filesystem::current_path(previous, ignored);
    removeScratchDirectory(path);
}
