#include "platform/filesystem.h"

#include "platform/cp437.h"
#include "platform/iostatus.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t blockSize = 1 << 20;

// The names in a directory, sorted; empty when it cannot be read.
std::vector<std::string> directoryNames(const std::string& directory)
{
    std::vector<std::string> names;
    DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
    if (!dir)
        return names;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(std::move(name));
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

bool exists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

std::string joined(const std::string& directory, const std::string& name)
{
    if (directory.empty())
        return name;
    if (directory.back() == '/')
        return directory + name;
    return directory + "/" + name;
}

// Splits a host path into its directory ("" for the current one) and its last part.
void splitPath(const std::string& path, std::string& directory, std::string& name)
{
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        directory.clear();
        name = path;
    } else {
        directory = path.substr(0, slash == 0 ? 1 : slash);
        name = path.substr(slash + 1);
    }
}

int failWith(int error)
{
    setIoStatus(error ? error : EIO);
    return error;
}

// Ignores SIGXFSZ while it lives, so that a file size limit is a write error, not the end.
struct FileSizeSignalIgnored {
    struct sigaction old {};
    FileSizeSignalIgnored()
    {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGXFSZ, &ignore, &old);
    }
    ~FileSizeSignalIgnored() { sigaction(SIGXFSZ, &old, nullptr); }
};

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool sameNameIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i]))
            return false;
    return true;
}

bool isBenchFileName(std::string_view name)
{
    return name.size() >= 4 && sameNameIgnoringCase(name.substr(name.size() - 4), ".ODT");
}

mode_t newFileMode()
{
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

} // namespace

std::vector<std::string> listBenchFileEntries()
{
    std::vector<std::string> found;
    for (std::string& name : directoryNames("")) {
        if (name[0] == '.' || !isBenchFileName(name))
            continue;
        struct stat info;
        if (stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            found.push_back(std::move(name));
    }
    return found;
}

std::string hostPath(std::string_view cp437Name)
{
    std::string path = utf8(cp437Name);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::optional<std::string> findPathIgnoringCase(std::string_view path)
{
    std::string text(path);
    std::string resolved = !text.empty() && text[0] == '/' ? "/" : "";
    std::size_t start = resolved.size();
    bool any = false;
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string::npos)
            end = text.size();
        std::string part = text.substr(start, end - start);
        start = end + 1;
        if (part.empty())
            continue;
        any = true;
        std::string candidate = joined(resolved, part);
        if (!exists(candidate)) {
            std::string match;
            for (const std::string& name : directoryNames(resolved))
                if (sameNameIgnoringCase(name, part)) {
                    match = name;
                    break;
                }
            if (match.empty())
                return std::nullopt;
            candidate = joined(resolved, match);
        }
        resolved = candidate;
    }
    if (!any)
        return std::nullopt;
    return resolved;
}

FileContents readWholeFile(std::string_view cp437Name)
{
    FileContents contents;
    std::optional<std::string> path = findPathIgnoringCase(hostPath(cp437Name));
    if (!path) {
        failWith(ENOENT);
        return contents;
    }
    // Not blocking: a pipe of that name must not hang the program.
    int fd = open(path->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        failWith(errno);
        return contents;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        failWith(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
        close(fd);
        return contents;
    }
    contents.opened = true;
    int error = 0;
    try {
        contents.bytes.reserve(static_cast<std::size_t>(info.st_size));
        std::size_t used = 0;
        for (;;) {
            contents.bytes.resize(used + blockSize);
            ssize_t got = read(fd, contents.bytes.data() + used, blockSize);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                error = errno;
                break;
            }
            if (got == 0)
                break;
            used += static_cast<std::size_t>(got);
        }
        contents.bytes.resize(used);
    } catch (const std::bad_alloc&) {
        error = ENOMEM;
        contents.bytes = {};
    }
    close(fd);
    if (error)
        failWith(error);
    else
        setIoStatus(0);
    return contents;
}

bool writeAllBytes(int descriptor, std::span<const uint8_t> bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        std::size_t size = std::min(blockSize * 4, bytes.size() - done);
        ssize_t written = write(descriptor, bytes.data() + done, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            failWith(written < 0 ? errno : EIO);
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    setIoStatus(0);
    return true;
}

bool writeFileSafely(std::string_view cp437Name, std::span<const uint8_t> bytes)
{
    std::string directory, name;
    splitPath(hostPath(cp437Name), directory, name);
    if (name.empty()) {
        failWith(EINVAL);
        return false;
    }
    if (!directory.empty()) {
        std::optional<std::string> found = findPathIgnoringCase(directory);
        if (!found) {
            failWith(ENOENT);
            return false;
        }
        directory = *found;
    }
    std::string target = joined(directory, name);
    mode_t mode = newFileMode();
    struct stat info;
    if (stat(target.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            failWith(EISDIR);
            return false;
        }
        // A write-protected file stays protected, although the rename could replace it.
        if (S_ISREG(info.st_mode) && faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
            failWith(errno);
            return false;
        }
        if (S_ISREG(info.st_mode))
            mode = info.st_mode & 07777;
    }

    std::string temporary = joined(directory, "." + name + ".XXXXXX");
    FileSizeSignalIgnored sizeSignal;
    int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        failWith(errno);
        return false;
    }
    int error = 0;
    if (!writeAllBytes(fd, bytes))
        error = takeIoStatus();
    else if (fchmod(fd, mode) != 0 || fsync(fd) != 0)
        error = errno;
    if (close(fd) != 0 && !error)
        error = errno;
    if (!error && rename(temporary.c_str(), target.c_str()) != 0)
        error = errno;
    if (error) {
        unlink(temporary.c_str());
        failWith(error);
        return false;
    }
    // The rename itself reaches the disk with the directory.
    int dirFd = open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    setIoStatus(0);
    return true;
}

bool deleteFile(std::string_view cp437Name)
{
    std::optional<std::string> path = findPathIgnoringCase(hostPath(cp437Name));
    if (!path) {
        failWith(ENOENT);
        return false;
    }
    struct stat info;
    if (lstat(path->c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        failWith(EISDIR);
        return false;
    }
    if (unlink(path->c_str()) != 0) {
        failWith(errno);
        return false;
    }
    setIoStatus(0);
    return true;
}
