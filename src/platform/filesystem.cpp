/*
 * Finds, reads, replaces and deletes files by host path. Reading and deleting first turn the given
 * path into an existing one with findPathIgnoringCase; writing does this for the directory and
 * then for the file itself. A write goes from writeFileSafely through writeTemporaryFile to a
 * rename, so the target holds either its old or its new content. Outcomes travel through the
 * shared file status, and a successful write or deletion ends with the filesChanged hook.
 */
#include "platform/filesystem.h"

#include "platform/cp437.h"
#include "platform/iostatus.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void (*filesChangedHook)() = nullptr;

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
    // readdir gives no fixed order; sorting keeps the first match in findPathIgnoringCase from
    // depending on it.
    std::sort(names.begin(), names.end());
    return names;
}

bool exists(const std::string& path)
{
    struct stat info;
    // lstat does not follow links, so a dangling link counts as existing.
    return lstat(path.c_str(), &info) == 0;
}

std::string joined(const std::string& directory, const std::string& name)
{
    // An empty directory must add no slash, or "A.ODT" would become "/A.ODT" in the root.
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
        // Keeps the slash of the root: "/A" gives "/" and "A", while "d/A" gives "d" and "A". A
        // trailing slash leaves the name empty.
        directory = path.substr(0, slash == 0 ? 1 : slash);
        name = path.substr(slash + 1);
    }
}

int failWith(int error)
{
    // Status 0 means success, so a failure without an errno is reported as EIO.
    setIoStatus(error ? error : EIO);
    return error;
}

// Ignores SIGXFSZ while it lives, so that a file size limit is a write error, not the end.
struct FileSizeSignalIgnored {
    // The previous handling, put back by the destructor on leaving the scope. It belongs to the
    // whole process, not to one thread.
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

// Works on bytes without the locale, so UTF-8 letters beyond ASCII stay as they are and still
// differ by case.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool isBenchFileName(std::string_view name)
{
    return name.size() >= 4 && sameNameIgnoringCase(name.substr(name.size() - 4), ".ODT");
}

FileIdentity identityOf(const struct stat& info)
{
    return FileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

// The temporary file of a bench file: "." + name + "." + process id + "." + six characters.
// Gives the writer's process id of such a name, or 0.
pid_t temporaryFileWriter(std::string_view entry)
{
    // The shortest form is dot, four characters, dot, one digit, dot and six characters.
    // ".A.ODT.123.abcdef" leaves ".A.ODT.123" as rest, whose last dot separates "A.ODT" from
    // "123".
    if (entry.size() < 1 + 4 + 1 + 1 + 7 || entry[0] != '.' || entry[entry.size() - 7] != '.')
        return 0;
    std::string_view rest = entry.substr(0, entry.size() - 7);
    std::size_t dot = rest.rfind('.');
    std::string_view digits = rest.substr(dot + 1);
    // Nine digits at most, so that pid stays below 1000000000 and cannot overflow.
    if (digits.empty() || digits.size() > 9 || !isBenchFileName(rest.substr(1, dot - 1)))
        return 0;
    pid_t pid = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return 0;
        pid = pid * 10 + (c - '0');
    }
    return pid;
}

// Signal 0 only tests for the process. A failure such as EPERM still means that it exists; ESRCH
// alone says it is gone.
bool processRunning(pid_t pid) { return kill(pid, 0) == 0 || errno != ESRCH; }

// The named form of the temporary file of `target` for mkostemp.
std::string temporaryTemplate(const std::string& directory, const std::string& name)
{
    // The same directory keeps the later rename within one file system, and the leading dot keeps
    // the file out of listBenchFileEntries.
    return joined(directory, "." + name + "." + std::to_string(getpid()) + ".XXXXXX");
}

// A file of the directory without a name (O_TMPFILE), or -1 where the file system has none.
int openNamelessFile(const std::string& directory)
{
#ifdef O_TMPFILE
    // Such a file vanishes when its descriptor is closed, unless linkat has named it. Mode 0600
    // holds until writeTemporaryFile sets the final one.
    return open(directory.empty() ? "." : directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
#else
    (void)directory;
    return -1;
#endif
}

// Gives the nameless file `fd` the temporary name (a fresh one from the template); false
// (errno set) when that cannot be done.
bool nameNamelessFile(int fd, std::string& temporary)
{
    char source[64];
    // The /proc entry is a link to the open file; with AT_SYMLINK_FOLLOW linkat gives that file a
    // directory entry.
    std::snprintf(source, sizeof source, "/proc/self/fd/%d", fd);
    std::string pattern = temporary;
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        temporary = pattern;
        // Unsigned arithmetic wraps, so nothing here overflows. The attempt number changes the
        // value, and six base-62 digits of it replace the X's, lowest first: 125 gives "BCAAAA".
        unsigned value = static_cast<unsigned>(getpid()) * 2654435761u + attempt * 40503u + static_cast<unsigned>(fd);
        for (std::size_t i = temporary.size() - 6; i < temporary.size(); ++i) {
            temporary[i] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"[value % 62];
            value /= 62;
        }
        if (linkat(AT_FDCWD, source, AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// Writes the bytes to a synced temporary file beside `name` and gives its name in
// `temporary`: written without a name where the file system allows, else under its name.
// Returns 0 or the errno of the failure; nothing is left behind on a failure.
int writeTemporaryFile(const std::string& directory, const std::string& name,
                       std::span<const uint8_t> bytes, mode_t mode, std::string& temporary)
{
    // The first pass writes without a name; the second runs only if that file could not be opened
    // or named.
    for (bool nameless : {true, false}) {
        temporary = temporaryTemplate(directory, name);
        int fd = nameless ? openNamelessFile(directory) : mkostemp(temporary.data(), O_CLOEXEC);
        if (fd < 0 && nameless)
            continue;
        if (fd < 0)
            return errno;
        int error = 0;
        // writeAllBytes leaves its errno in the file status, the other calls in errno. The mode is
        // set before fsync so that it is synced too, and both come before the rename, which must
        // not reach the disk ahead of the data.
        if (!writeAllBytes(fd, bytes))
            error = takeIoStatus();
        else if (fchmod(fd, mode) != 0 || fsync(fd) != 0)
            error = errno;
        // True once a directory entry exists that a failure must remove; a nameless file goes with
        // its close.
        bool named = !nameless;
        if (!error && nameless && !(named = nameNamelessFile(fd, temporary))) {
            close(fd);  // no way to name it here (no /proc): write it again under a name
            continue;
        }
        if (close(fd) != 0 && !error)
            error = errno;
        if (error && named)
            unlink(temporary.c_str());
        return error;
    }
    return EIO;
}

mode_t newFileMode()
{
    // The mask can be read only by setting it, so the old value is put back at once. A mask of 022
    // gives mode 0644.
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

} // namespace

std::vector<std::string> listBenchFileEntries(std::string_view directory)
{
    std::string where(directory);
    std::vector<std::string> found;
    for (std::string& name : directoryNames(where)) {
        if (name[0] == '.' || !isBenchFileName(name))
            continue;
        struct stat info;
        if (stat(joined(where, name).c_str(), &info) == 0 && S_ISREG(info.st_mode))
            found.push_back(std::move(name));
    }
    return found;
}

std::string hostPath(std::string_view cp437Name)
{
    std::string path = utf8(cp437Name);
    // Replacing single bytes is correct in UTF-8, where a multi-byte character has no byte below
    // 0x80.
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

bool sameNameIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i]))
            return false;
    return true;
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
        // Empty parts, from double or trailing slashes, are skipped: "a//b/" resolves like "a/b".
        if (part.empty())
            continue;
        any = true;
        // The exact spelling comes first, so "a.odt" and "A.ODT" side by side can both be reached.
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
    // Only an empty path has neither a part nor a root; "/" has no part either but resolves to
    // itself.
    if (!any && resolved.empty())
        return std::nullopt;
    return resolved;
}

std::optional<FileIdentity> fileIdentity(std::string_view path)
{
    std::optional<std::string> found = findPathIgnoringCase(path);
    struct stat info;
    if (!found || stat(found->c_str(), &info) != 0)
        return std::nullopt;
    return identityOf(info);
}

FileReader openFileForReading(std::string_view hostFilePath)
{
    FileReader reader;
    std::optional<std::string> path = findPathIgnoringCase(hostFilePath);
    if (!path) {
        failWith(ENOENT);
        return reader;
    }
    // Not blocking: a pipe of that name must not hang the program.
    int fd = open(path->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        failWith(errno);
        return reader;
    }
    struct stat info;
    // Checks the opened descriptor, not the path, so type, identity and size are those of the file
    // being read.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        failWith(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
        close(fd);
        return reader;
    }
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    reader.descriptor = fd;
    reader.identity = identityOf(info);
    reader.size = static_cast<uint64_t>(info.st_size);
    setIoStatus(0);
    return reader;
}

std::ptrdiff_t readFileBlock(FileReader& reader, std::span<uint8_t> buffer)
{
    for (;;) {
        ssize_t got = read(reader.descriptor, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            failWith(errno);
            return -1;
        }
        setIoStatus(0);
        return got;
    }
}

void closeFileReader(FileReader& reader)
{
    if (reader.descriptor >= 0)
        close(reader.descriptor);
    // Makes a second close do nothing instead of closing a number that may be in use again.
    reader.descriptor = -1;
}

FileContents readWholeFile(std::string_view hostFilePath)
{
    FileContents contents;
    FileReader reader = openFileForReading(hostFilePath);
    if (reader.descriptor < 0)
        return contents;
    contents.opened = true;
    contents.identity = reader.identity;
    int error = 0;
    try {
        // The size is only a hint for the memory; the loop reads until 0 bytes come, so a file
        // that has grown since is read whole.
        contents.bytes.reserve(static_cast<std::size_t>(reader.size));
        std::size_t used = 0;
        for (;;) {
            // Room for one more block after the bytes read. With full reads a file of 1.5 MiB
            // takes sizes of 1, 2 and 2.5 MiB; the last read gives 0 and the resize after the loop
            // cuts it to 1.5 MiB.
            contents.bytes.resize(used + blockSize);
            std::ptrdiff_t got = readFileBlock(reader, std::span(contents.bytes).subspan(used));
            if (got < 0)
                error = takeIoStatus();
            if (got <= 0)
                break;
            used += static_cast<std::size_t>(got);
        }
        contents.bytes.resize(used);
    } catch (const std::bad_alloc&) {
        error = ENOMEM;
        contents.bytes = {};
    }
    closeFileReader(reader);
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
        // A write of 0 bytes counts as EIO, since repeating it might never end. A short write just
        // moves done on.
        if (written <= 0) {
            failWith(written < 0 ? errno : EIO);
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    setIoStatus(0);
    return true;
}

bool writeFileSafely(std::string_view hostFilePath, std::span<const uint8_t> bytes)
{
    std::string directory, name;
    splitPath(std::string(hostFilePath), directory, name);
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
    // The file that reading this name would find is the one replaced.
    std::string target = joined(directory, name);
    // An exact name wins. Otherwise writing "new.odt" beside an existing "NEW.ODT" replaces that
    // file, and a name without a match stays as given.
    if (!exists(target))
        if (std::optional<std::string> found = findPathIgnoringCase(target))
            target = *found;
    splitPath(target, directory, name);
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
        // The new file is a different inode, so the old permission bits are carried over: 0100640
        // becomes 0640.
        if (S_ISREG(info.st_mode))
            mode = info.st_mode & 07777;
    }
    removeStaleTemporaryFiles(directory);

    std::string temporary;
    FileSizeSignalIgnored sizeSignal;
    int error = writeTemporaryFile(directory, name, bytes, mode, temporary);
    if (!error && rename(temporary.c_str(), target.c_str()) != 0) {
        error = errno;
        unlink(temporary.c_str());
    }
    if (error) {
        failWith(error);
        return false;
    }
    // The rename itself reaches the disk with the directory.
    int dirFd = open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new content is already in place, so a failed directory sync does not fail the write.
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    setIoStatus(0);
    filesChanged();
    return true;
}

std::size_t removeStaleTemporaryFiles(std::string_view directory)
{
    std::string where(directory);
    std::size_t removed = 0;
    // The cleanup is a side task: its failing calls must not change the errno of the caller.
    int savedErrno = errno;
    for (const std::string& entry : directoryNames(where)) {
        pid_t writer = temporaryFileWriter(entry);
        // 0 marks a name that is not a temporary one. This process counts as running, so its own
        // files stay.
        if (writer <= 0 || processRunning(writer))
            continue;
        std::string path = joined(where, entry);
        struct stat info;
        // Only ordinary files go; lstat keeps a link with such a name.
        if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && unlink(path.c_str()) == 0)
            ++removed;
    }
    errno = savedErrno;
    return removed;
}

bool deleteFile(std::string_view hostFilePath)
{
    std::optional<std::string> path = findPathIgnoringCase(hostFilePath);
    if (!path) {
        failWith(ENOENT);
        return false;
    }
    struct stat info;
    // lstat looks at the link itself, so a link to a directory can be deleted.
    if (lstat(path->c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        failWith(EISDIR);
        return false;
    }
    if (unlink(path->c_str()) != 0) {
        failWith(errno);
        return false;
    }
    setIoStatus(0);
    filesChanged();
    return true;
}

void setFilesChangedHook(void (*hook)()) { filesChangedHook = hook; }

void filesChanged()
{
    if (filesChangedHook)
        filesChangedHook();
}

std::optional<std::string> xdgProgramFile(const char* variable, std::string_view homeDefault, std::string_view name)
{
    const char* base = std::getenv(variable);
    std::string directory;
    if (base && base[0] == '/') {
        directory = base;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/')
            return std::nullopt;
        directory = std::string(home) + "/" + std::string(homeDefault);
    }
    // Avoids a double slash: "/x/cfg/" gives "/x/cfg/brelux/" and the name.
    while (directory.size() > 1 && directory.back() == '/')
        directory.pop_back();
    return directory + "/brelux/" + std::string(name);
}
