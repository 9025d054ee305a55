#include "platform/printer.h"

#include "platform/backend.h"
#include "platform/headless/headless.h"
#include "support/files.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class Printer : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetPrinter();
        useBackend(headlessBackend());  // a waiting write delivers input meanwhile
        unsetenv("BRELUX_LPT1");
        ASSERT_FALSE(directory.empty());
    }
    void TearDown() override
    {
        resetPrinter();
        setPrinterWriteTimeout(5000);
        unsetenv("BRELUX_LPT1");
    }
    // The tests that need it make it the current directory; the old one comes back at the end.
    ScratchDirectory scratch{"printer"};
    const std::filesystem::path& directory = scratch.path;
};

TEST_F(Printer, WithoutTheSettingTheOutputIsLpt1PltInTheCurrentDirectory)
{
    std::filesystem::current_path(directory);
    EXPECT_EQ(printerDevicePath("LPT1"), "LPT1.PLT");
    ASSERT_TRUE(openPrinterChannel("LPT1"));  // created
    EXPECT_TRUE(std::filesystem::exists(directory / "LPT1.PLT"));
    closePrinterChannel();
    std::ofstream(directory / "LPT1.PLT") << "an older plot";
    ASSERT_TRUE(openPrinterChannel("LPT1"));
    EXPECT_EQ(readFile(directory / "LPT1.PLT"), "");  // emptied at open
    printerWriteLine("IN ;");
    printerWrite("PA,PU, ");
    // Each write is on the device at once, before the channel closes.
    EXPECT_EQ(readFile(directory / "LPT1.PLT"), "IN ;\r\nPA,PU, ");
    closePrinterChannel();
    EXPECT_FALSE(printerChannelOpen());
    EXPECT_EQ(takePrinterError(), 0);
}

TEST_F(Printer, TheSettingNamesTheDevice)
{
    std::filesystem::path device = directory / "plotter";
    setenv("BRELUX_LPT1", device.c_str(), 1);
    EXPECT_EQ(printerDevicePath("LPT1"), device.string());
    ASSERT_TRUE(openPrinterChannel("LPT1"));
    printerWriteLine("DF");
    printerWriteLine();
    closePrinterChannel();
    EXPECT_EQ(readFile(device), "DF\r\n\r\n");
    EXPECT_FALSE(std::filesystem::exists(directory / "LPT1.PLT"));
}

TEST_F(Printer, APathThatCannotBeOpenedLeavesTheErrorPendingOnce)
{
    setenv("BRELUX_LPT1", (directory / "no such directory" / "plot").c_str(), 1);
    EXPECT_FALSE(openPrinterChannel("LPT1"));
    EXPECT_FALSE(printerChannelOpen());
    printerWriteLine("IN ;");  // a write after the failed open adds nothing new
    EXPECT_EQ(takePrinterError(), ENOENT);
    EXPECT_EQ(takePrinterError(), 0);
}

TEST_F(Printer, AFullDeviceFailsEveryWrite)
{
    setenv("BRELUX_LPT1", "/dev/full", 1);
    ASSERT_TRUE(openPrinterChannel("LPT1"));
    printerWriteLine("IN ;");
    printerWriteLine("PS 4;");
    EXPECT_EQ(takePrinterError(), ENOSPC);
    EXPECT_EQ(takePrinterError(), 0);
    printerWriteLine("DF");  // after the collection the channel tries again
    EXPECT_EQ(takePrinterError(), ENOSPC);
    closePrinterChannel();
}

TEST_F(Printer, APipeWithoutReaderIsNotReadyAndWritesWaitForTheCollection)
{
    std::filesystem::path pipe = directory / "pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    setenv("BRELUX_LPT1", pipe.c_str(), 1);
    // Nobody reads: the open fails at once instead of waiting.
    EXPECT_FALSE(openPrinterChannel("LPT1"));
    EXPECT_EQ(takePrinterError(), ENXIO);

    int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_TRUE(openPrinterChannel("LPT1"));
    printerWrite("A");
    char buffer[16];
    ASSERT_EQ(::read(reader, buffer, sizeof buffer), 1);
    EXPECT_EQ(buffer[0], 'A');
    ::close(reader);
    printerWrite("B");  // the reader is gone: EPIPE, and the program goes on
    reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    printerWrite("C");  // skipped: the error is still pending
    EXPECT_EQ(::read(reader, buffer, sizeof buffer), -1);
    EXPECT_EQ(errno, EAGAIN);
    EXPECT_EQ(takePrinterError(), EPIPE);
    printerWrite("D");
    ASSERT_EQ(::read(reader, buffer, sizeof buffer), 1);
    EXPECT_EQ(buffer[0], 'D');
    closePrinterChannel();
    ::close(reader);
}

// The plotter: a named pipe of one page (4096 bytes) in `directory` that the test holds open
// for reading.
struct SmallPipe {
    explicit SmallPipe(const std::filesystem::path& directory)
    {
        const std::filesystem::path path = directory / "pipe";
        setenv("BRELUX_LPT1", path.c_str(), 1);
        EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
        reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
        EXPECT_GE(reader, 0);
        EXPECT_EQ(::fcntl(reader, F_SETPIPE_SZ, 4096), 4096);
    }
    ~SmallPipe() { ::close(reader); }
    SmallPipe(const SmallPipe&) = delete;
    SmallPipe& operator=(const SmallPipe&) = delete;
    // Everything in the pipe now.
    std::string drain()
    {
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(n));
        return text;
    }
    int reader = -1;
};

TEST_F(Printer, AWriteToADeviceThatTakesNothingTimesOut)
{
    setPrinterWriteTimeout(100);
    SmallPipe pipe(directory);
    ASSERT_TRUE(openPrinterChannel("LPT1"));
    // The pipe takes one page of the 10000 bytes; nobody reads, so the rest waits in vain.
    const std::string text(10000, 'x');
    printerWrite(text);
    EXPECT_EQ(takePrinterError(), ETIMEDOUT);
    EXPECT_EQ(pipe.drain(), std::string(4096, 'x'));
    // Once the device takes bytes again, so does the channel.
    printerWriteLine("DF");
    EXPECT_EQ(takePrinterError(), 0);
    EXPECT_EQ(pipe.drain(), "DF\r\n");
    closePrinterChannel();
}

TEST_F(Printer, ADeviceThatKeepsTakingBytesNeverTimesOut)
{
    // The reader takes 1024 bytes every 10 ms, far within the timeout of 2 s between two
    // bytes taken; 16 KB through a pipe of 4 KB need many waits, none of them long.
    setPrinterWriteTimeout(2000);
    SmallPipe pipe(directory);
    ASSERT_TRUE(openPrinterChannel("LPT1"));
    std::string received;
    std::atomic<bool> written{false};
    std::thread reader([&] {
        char buffer[1024];
        while (!written || received.size() < 16384) {
            ssize_t n = ::read(pipe.reader, buffer, sizeof buffer);
            if (n > 0)
                received.append(buffer, static_cast<std::size_t>(n));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    printerWrite(std::string(16384, 'y'));
    written = true;
    reader.join();
    EXPECT_EQ(takePrinterError(), 0);
    EXPECT_EQ(received, std::string(16384, 'y'));
    closePrinterChannel();
}

TEST_F(Printer, WritingToAClosedChannelIsAnError)
{
    printerWrite("x");
    EXPECT_EQ(takePrinterError(), EBADF);
}

} // namespace
