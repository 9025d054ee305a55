/*
 * Exercises the file layer on a real file system: listing, finding names in any case, reading,
 * saving by way of a temporary file, deleting, and the hook that reports changes. File names are
 * relative, so the tests rely on the fixture having made its own directory the current one. Most
 * steps check three things together: the returned flag, the error number from takeIoStatus, and
 * what is then left on disk. Two tests fork a child, one to get a dead process id and one to kill
 * a save halfway. The names differ only in case in places, so a case-sensitive file system is
 * needed.
 */
#include "platform/filesystem.h"

#include "platform/iostatus.h"
#include "platform/printer.h"

#include "files/workdir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using FileSystem = WorkDirectory;

std::vector<uint8_t> bytes(std::string_view text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Only the target files are there: no temporary file is left behind.
std::vector<std::string> entries()
{
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator("."))
        names.push_back(e.path().filename().string());
    // A directory iterator gives no fixed order. Sorting by byte value makes the result
    // comparable, with "." before digits, digits before capitals and capitals before small
    // letters.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(FileSystem, ListingFindsBenchFilesInAnyCaseAmongOrdinaryFiles)
{
    writeBytes("BANK.ODT", {});
    writeBytes("bank.odt", {});
    writeBytes("Mixed.Odt", {});
    writeBytes("readonly.ODT", {});
    fs::permissions("readonly.ODT", fs::perms::owner_read);
    writeBytes("other.txt", {});
    writeBytes("ODT", {});
    writeBytes(".hidden.ODT", {});
    fs::create_directory("DIR.ODT");
    mkfifo("PIPE.ODT", 0644);
    // The expected order is by byte value too: "Mixed.Odt" stands before "bank.odt" because M is
    // 0x4D and b is 0x62. The bare "ODT", the hidden file, the directory and the pipe must all
    // stay out, while a file that can only be read stays in.
    EXPECT_EQ(listBenchFileEntries(),
              (std::vector<std::string>{"BANK.ODT", "Mixed.Odt", "bank.odt", "readonly.ODT"}));
}

TEST_F(FileSystem, NamesAreFoundIgnoringCaseWhenNoFileHasTheExactName)
{
    writeBytes("bank.odt", bytes("lower"));
    fs::create_directory("Sub");
    writeBytes("Sub/Opt.odt", bytes("sub"));
    EXPECT_EQ(findPathIgnoringCase("BANK.ODT"), "bank.odt");
    EXPECT_EQ(findPathIgnoringCase("SUB/OPT.ODT"), "Sub/Opt.odt");
    EXPECT_EQ(findPathIgnoringCase("NONE.ODT"), std::nullopt);
    // From here both spellings exist, and the exact one must win over the other.
    writeBytes("BANK.ODT", bytes("upper"));
    EXPECT_EQ(findPathIgnoringCase("BANK.ODT"), "BANK.ODT");
    // hostPath only turns backslashes into slashes and CP437 into UTF-8; it keeps the capitals
    // although the directory is "Sub". Finding the real spelling is left to readWholeFile below.
    EXPECT_EQ(hostPath("SUB\\OPT.ODT"), "SUB/OPT.ODT");
    // The escape \x81 ends before the L because L is no hex digit; a letter from A to F there
    // would be taken into the escape.
    EXPECT_EQ(hostPath("M\x81LLER.ODT"), "MüLLER.ODT");

    FileContents read = readWholeFile(hostPath("SUB\\OPT.ODT"));
    EXPECT_EQ(takeIoStatus(), 0);
    EXPECT_TRUE(read.opened);
    EXPECT_EQ(read.bytes, bytes("sub"));
}

TEST_F(FileSystem, ReadingSomethingThatIsNoOrdinaryFileFailsAtOnce)
{
    FileContents missing = readWholeFile("NONE.ODT");
    EXPECT_EQ(takeIoStatus(), ENOENT);
    EXPECT_FALSE(missing.opened);
    fs::create_directory("DIR.ODT");
    EXPECT_FALSE(readWholeFile("DIR.ODT").opened);
    EXPECT_NE(takeIoStatus(), 0);
    mkfifo("PIPE.ODT", 0644);   // no writer: a blocking open would hang
    EXPECT_FALSE(readWholeFile("PIPE.ODT").opened);
    EXPECT_NE(takeIoStatus(), 0);
}

TEST_F(FileSystem, TheSafeWriteReplacesTheFileAndKeepsItsMode)
{
    writeBytes("BANK.ODT", bytes("old content"));
    // Mode 0640 is neither the 0600 of a file made by mkstemp nor the 0644 of a new file under the
    // usual umask, so it can only be there afterwards if the save carried it over.
    fs::permissions("BANK.ODT", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_TRUE(writeFileSafely("BANK.ODT", bytes("new")));
    EXPECT_EQ(takeIoStatus(), 0);
    EXPECT_EQ(readBytes("BANK.ODT"), bytes("new"));
    EXPECT_EQ(fs::status("BANK.ODT").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(entries(), std::vector<std::string>{"BANK.ODT"});

    fs::create_directory("sub");
    EXPECT_TRUE(writeFileSafely("SUB/B1.ODT", bytes("x")));   // the directory is found ignoring case
    EXPECT_EQ(readBytes("sub/B1.ODT"), bytes("x"));
}

TEST_F(FileSystem, TheSafeWriteRefusesADirectoryAndAMissingDirectory)
{
    fs::create_directory("DIR.ODT");
    EXPECT_FALSE(writeFileSafely("DIR.ODT", bytes("x")));
    EXPECT_EQ(takeIoStatus(), EISDIR);
    EXPECT_FALSE(writeFileSafely("NOWHERE/B.ODT", bytes("x")));
    EXPECT_EQ(takeIoStatus(), ENOENT);
    EXPECT_EQ(entries(), std::vector<std::string>{"DIR.ODT"});
}

TEST_F(FileSystem, AWriteCutShortByAFileSizeLimitKeepsTheOldFile)
{
    writeBytes("BANK.ODT", bytes("old content"));
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit limit = old;
    // Only the soft limit goes down. The hard limit stays, so the process may raise the soft one
    // again without privileges. Passing this limit also raises SIGXFSZ, whose default action ends
    // the process, so EFBIG is seen only where that signal doesn't kill.
    limit.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    bool written = writeFileSafely("BANK.ODT", std::vector<uint8_t>(1000, 7));
    // The status is taken and the limit put back before any expectation, so that neither the error
    // number is disturbed nor the test's own output cut at 100 bytes.
    int status = takeIoStatus();
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(written);
    EXPECT_EQ(status, EFBIG);
    EXPECT_EQ(readBytes("BANK.ODT"), bytes("old content"));
    EXPECT_EQ(entries(), std::vector<std::string>{"BANK.ODT"});
}

TEST(FileSystemDevice, WritingToAFullDeviceFails)
{
    // Every write to this Linux device fails with ENOSPC, which stands in for a full disk.
    int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        GTEST_SKIP() << "no /dev/full";
    EXPECT_FALSE(writeAllBytes(fd, std::vector<uint8_t>(5000, 1)));
    EXPECT_EQ(takeIoStatus(), ENOSPC);
    close(fd);
}

TEST_F(FileSystem, DeletingFindsTheFileIgnoringCaseAndReportsFailures)
{
    writeBytes("bank.odt", {});
    EXPECT_TRUE(deleteFile("BANK.ODT"));
    EXPECT_EQ(takeIoStatus(), 0);
    EXPECT_FALSE(fs::exists("bank.odt"));
    EXPECT_FALSE(deleteFile("BANK.ODT"));
    EXPECT_EQ(takeIoStatus(), ENOENT);
    fs::create_directory("DIR.ODT");
    EXPECT_FALSE(deleteFile("DIR.ODT"));
    EXPECT_EQ(takeIoStatus(), EISDIR);
    EXPECT_TRUE(fs::exists("DIR.ODT"));
}

TEST_F(FileSystem, TheSafeWriteReplacesTheFileThatReadingFinds)
{
    writeBytes("bank.odt", bytes("old"));
    EXPECT_TRUE(writeFileSafely("BANK.ODT", bytes("new")));
    // The save goes to the file found under the other spelling and keeps that spelling; a second
    // file "BANK.ODT" beside it would split the data in two.
    EXPECT_EQ(entries(), std::vector<std::string>{"bank.odt"});
    EXPECT_EQ(readBytes("bank.odt"), bytes("new"));
    EXPECT_EQ(readWholeFile("BANK.ODT").bytes, bytes("new"));
    // With the exact name there, that one is replaced.
    writeBytes("BANK.ODT", bytes("upper"));
    EXPECT_TRUE(writeFileSafely("BANK.ODT", bytes("newer")));
    EXPECT_EQ(readBytes("BANK.ODT"), bytes("newer"));
    EXPECT_EQ(readBytes("bank.odt"), bytes("new"));
}

TEST_F(FileSystem, TheRootIsADirectory)
{
    EXPECT_EQ(findPathIgnoringCase("/"), "/");
    EXPECT_EQ(findPathIgnoringCase("/TMP"), "/tmp");
    EXPECT_EQ(findPathIgnoringCase(""), std::nullopt);
    // A name directly in the root: written (as root) or refused for its permission, never
    // "not there".
    std::string name = "/BX" + std::to_string(getpid() % 100000) + ".ODT";
    // The remainder keeps the name to seven characters before the dot: process 1234567 gives
    // "/BX34567.ODT".
    if (writeFileSafely(name, bytes("x"))) {
        EXPECT_EQ(readWholeFile(name).bytes, bytes("x"));
        EXPECT_TRUE(deleteFile(name));
    } else {
        EXPECT_EQ(takeIoStatus(), EACCES);
    }
}

// A process id that no process has: a child that has ended and been waited for.
pid_t endedProcess()
{
    pid_t child = fork();
    // _exit leaves at once, without running exit handlers or flushing output buffers copied from
    // the parent.
    if (child == 0)
        _exit(0);
    int status = 0;
    // Until it is waited for, an ended child remains as a zombie and its process id still counts
    // as existing.
    waitpid(child, &status, 0);
    return child;
}

TEST_F(FileSystem, TemporaryFilesOfEndedWritersAreRemovedBeforeASave)
{
    std::string dead = std::to_string(endedProcess());
    // The parent of the test process stands for another writer that is still running.
    std::string alive = std::to_string(getppid());
    // The names are built as a dot, the target's name, the writer's process id and six characters,
    // for instance ".BANK.ODT.4711.AbC123".
    writeBytes(".BANK.ODT." + dead + ".AbC123", bytes("left by a killed save"));
    writeBytes(".bank.odt." + dead + ".zzzzzz", bytes("left"));
    writeBytes(".BANK.ODT." + alive + ".AbC123", bytes("a save in progress"));
    writeBytes(".BANK.ODT.AbC123", bytes("no writer named"));
    writeBytes(".NOTES.TXT." + dead + ".AbC123", bytes("not a bench file's"));
    writeBytes("OTHER." + dead + ".AbC123", bytes("not hidden"));
    fs::create_directory(".DIR.ODT." + dead + ".AbC123");
    EXPECT_TRUE(writeFileSafely("BANK.ODT", bytes("new")));
    // Of the seven entries made above, only the two files of the dead writer named for a bench
    // file are gone, in either case of the name. Each other entry breaks one condition: writer
    // alive, no process id, other extension, no leading dot, or a directory.
    EXPECT_EQ(entries(), (std::vector<std::string>{".BANK.ODT." + alive + ".AbC123", ".BANK.ODT.AbC123",
                                                   ".DIR.ODT." + dead + ".AbC123",
                                                   ".NOTES.TXT." + dead + ".AbC123", "BANK.ODT",
                                                   "OTHER." + dead + ".AbC123"}));

    // The same at start-up, in a directory of its own.
    fs::create_directory("sub");
    writeBytes("sub/.K.ODT." + dead + ".xxxxxx", {});
    EXPECT_EQ(removeStaleTemporaryFiles("sub"), 1u);
    EXPECT_TRUE(fs::is_empty("sub"));
}

// A save killed while it writes a large bench: afterwards the old file is whole, and after
// the next save nothing else is left in the directory.
TEST_F(FileSystem, ASaveKilledWhileWritingLeavesNothingBehind)
{
    const std::vector<uint8_t> old = bytes("old content");
    // 48 MiB, so that the write lasts long enough to be caught in the middle.
    const std::vector<uint8_t> large(48u << 20, 0x5A);
    writeBytes("BANK.ODT", old);
    bool killedInTheMiddle = false;
    // The kill races with the save, so an attempt that misses is repeated, up to 20 times.
    for (int attempt = 0; attempt < 20 && !killedInTheMiddle; ++attempt) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            writeFileSafely("BANK.ODT", large);
            _exit(0);
        }
        // Waits until the child has its temporary file open, then kills it.
        std::string fdDir = "/proc/" + std::to_string(child) + "/fd";
        bool writing = false;
        while (!writing) {
            std::error_code failure;
            // Each entry here is a link from one of the child's open descriptors to its file. The
            // error code takes the case that the child is already gone.
            for (const fs::directory_entry& e : fs::directory_iterator(fdDir, failure)) {
                std::error_code linkFailure;
                std::string target = fs::read_symlink(e.path(), linkFailure).string();
                // Matches an open file in the test directory that doesn't carry the bench's name,
                // such as the "#123 (deleted)" Linux shows for an unnamed temporary file. The
                // search starts behind the directory part, so that part can't match by itself.
                if (target.rfind(dir.string() + "/", 0) == 0 && target.find("BANK.ODT", dir.string().size()) == std::string::npos)
                    writing = true;
                if (target.find("/.BANK.ODT.") != std::string::npos)
                    writing = true;
            }
            int status = 0;
            // The child ended before a temporary file was seen; without this exit the loop would
            // never stop.
            if (failure || waitpid(child, &status, WNOHANG) == child)
                break;
        }
        kill(child, SIGKILL);
        // Zero matters: if the loop above has already collected the child, this waitpid fails and
        // leaves the value, which reads as a normal exit, and the attempt counts as missed.
        int status = 0;
        waitpid(child, &status, 0);
        // A kill that comes after the new file has taken the old one's place is a miss too, so the
        // old content is required and otherwise restored for the next attempt.
        killedInTheMiddle = WIFSIGNALED(status) && readBytes("BANK.ODT") == old;
        if (!killedInTheMiddle)
            writeBytes("BANK.ODT", old);
    }
    ASSERT_TRUE(killedInTheMiddle);
    EXPECT_EQ(readBytes("BANK.ODT"), old);
    EXPECT_TRUE(writeFileSafely("BANK.ODT", bytes("next")));
    // The killed child has been waited for, so its process id is dead and this save clears its
    // temporary file away.
    EXPECT_EQ(entries(), std::vector<std::string>{"BANK.ODT"});
    EXPECT_EQ(readBytes("BANK.ODT"), bytes("next"));
}

} // namespace

namespace {

// A global, because the cases below are plain function pointers and their lambdas can't capture
// anything.
int filesChangedCalls = 0;
void countFilesChanged() { ++filesChangedCalls; }

} // namespace

// The hook that lets a backend keep the files elsewhere too (the browser's storage) follows every
// change the program makes, and only the changes: a failed write or delete changes nothing.
TEST_F(FileSystem, FilesChangedHookFollowsEveryChangeAndOnlyChanges)
{
    struct Case {
        const char* what;
        bool (*operation)();
        // Also tells the expected result: above 0 the operation must succeed, at 0 it must fail.
        int calls;
    };
    // The order counts: the third case deletes, under another spelling, the file the first one
    // wrote, and the fourth then finds nothing to delete.
    const Case cases[] = {
        {"a written file", [] { return writeFileSafely("BANK.ODT", bytes("neu")); }, 1},
        {"a write into a missing directory", [] { return writeFileSafely("fehlt/BANK.ODT", bytes("x")); }, 0},
        {"a deleted file", [] { return deleteFile("bank.odt"); }, 1},
        {"a delete of a missing file", [] { return deleteFile("BANK.ODT"); }, 0},
        {"a plot file, when it is closed", [] {
             bool opened = openPrinterChannel("LPT1");
             printerWrite("IN;");
             // Opening and printing must not report a change yet; a call that comes too early
             // makes the case return false.
             bool before = filesChangedCalls == 0;
             closePrinterChannel();
             return opened && before;
         }, 1},
    };
    setFilesChangedHook(countFilesChanged);
    for (const Case& c : cases) {
        filesChangedCalls = 0;
        bool done = c.operation();
        EXPECT_EQ(done, c.calls > 0) << c.what;
        EXPECT_EQ(filesChangedCalls, c.calls) << c.what;
    }
    // The hook is shared by the whole process, so it is taken out again for the tests that follow.
    setFilesChangedHook(nullptr);
    filesChangedCalls = 0;
    EXPECT_TRUE(writeFileSafely("BANK.ODT", bytes("ohne")));
    EXPECT_EQ(filesChangedCalls, 0) << "no hook, no call";
}
