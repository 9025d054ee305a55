#include "platform/filesystem.h"

#include "platform/iostatus.h"

#include "files/workdir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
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
    writeBytes("BANK.ODT", bytes("upper"));
    EXPECT_EQ(findPathIgnoringCase("BANK.ODT"), "BANK.ODT");
    EXPECT_EQ(hostPath("SUB\\OPT.ODT"), "SUB/OPT.ODT");
    EXPECT_EQ(hostPath("M\x81LLER.ODT"), "MüLLER.ODT");

    FileContents read = readWholeFile("SUB\\OPT.ODT");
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
    fs::permissions("BANK.ODT", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_TRUE(writeFileSafely("BANK.ODT", bytes("new")));
    EXPECT_EQ(takeIoStatus(), 0);
    EXPECT_EQ(readBytes("BANK.ODT"), bytes("new"));
    EXPECT_EQ(fs::status("BANK.ODT").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(entries(), std::vector<std::string>{"BANK.ODT"});

    fs::create_directory("sub");
    EXPECT_TRUE(writeFileSafely("SUB\\B1.ODT", bytes("x")));   // the directory is found ignoring case
    EXPECT_EQ(readBytes("sub/B1.ODT"), bytes("x"));
}

TEST_F(FileSystem, TheSafeWriteRefusesADirectoryAndAMissingDirectory)
{
    fs::create_directory("DIR.ODT");
    EXPECT_FALSE(writeFileSafely("DIR.ODT", bytes("x")));
    EXPECT_EQ(takeIoStatus(), EISDIR);
    EXPECT_FALSE(writeFileSafely("NOWHERE\\B.ODT", bytes("x")));
    EXPECT_EQ(takeIoStatus(), ENOENT);
    EXPECT_EQ(entries(), std::vector<std::string>{"DIR.ODT"});
}

TEST_F(FileSystem, AWriteCutShortByAFileSizeLimitKeepsTheOldFile)
{
    writeBytes("BANK.ODT", bytes("old content"));
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit limit = old;
    limit.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    bool written = writeFileSafely("BANK.ODT", std::vector<uint8_t>(1000, 7));
    int status = takeIoStatus();
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(written);
    EXPECT_EQ(status, EFBIG);
    EXPECT_EQ(readBytes("BANK.ODT"), bytes("old content"));
    EXPECT_EQ(entries(), std::vector<std::string>{"BANK.ODT"});
}

TEST(FileSystemDevice, WritingToAFullDeviceFails)
{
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

} // namespace
