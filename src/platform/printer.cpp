#include "platform/printer.h"

#include "platform/backend.h"
#include "platform/filesystem.h"
#include "platform/resets.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace {

struct PrinterState {
    int descriptor = -1;
    int pendingError = 0;
};

PrinterState state;
int writeTimeoutMs = 5000;

using Clock = std::chrono::steady_clock;

// While the device takes nothing, input is looked at this often (an end signal, keys).
constexpr int waitSliceMs = 50;
// A device that says it is ready and still takes nothing has no readiness of its own: it is
// asked again after this pause instead of at once.
constexpr timespec retryPause{0, 10'000'000};

// A reader that went away must not end the program with SIGPIPE: the signal is held back
// during the write and a SIGPIPE the write raised is taken away again; EPIPE remains. The
// mask comes back also when the program ends from inside the wait.
struct PipeSignalHeld {
    sigset_t pipeSignal, previous, pendingBefore;

    PipeSignalHeld()
    {
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        sigemptyset(&pendingBefore);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
        sigpending(&pendingBefore);
    }
    ~PipeSignalHeld() { pthread_sigmask(SIG_SETMASK, &previous, nullptr); }
    PipeSignalHeld(const PipeSignalHeld&) = delete;
    PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

    // Takes away the SIGPIPE that a failed write raised (one pending before stays).
    void dropRaisedSignal()
    {
        if (!sigismember(&pendingBefore, SIGPIPE)) {
            timespec noWait{0, 0};
            sigtimedwait(&pipeSignal, nullptr, &noWait);
        }
    }
};

// Delivers input (an end signal ends the program here), then waits up to `milliseconds` for
// the device to take bytes again; true when it says it will.
bool waitUntilWritable(int descriptor, int milliseconds)
{
    pollInput();
    pollfd device{descriptor, POLLOUT, 0};
    return ::poll(&device, 1, milliseconds) > 0;
}

void fail(int error)
{
    if (state.pendingError == 0)
        state.pendingError = error != 0 ? error : EIO;
}

// The whole text, as the device takes it; fails when it takes nothing for the write timeout.
bool writeAll(int descriptor, std::string_view text)
{
    PipeSignalHeld held;
    int error = 0;
    std::size_t done = 0;
    Clock::time_point lastProgress = Clock::now();
    bool saidWritable = false;
    while (done < text.size()) {
        ssize_t written = ::write(descriptor, text.data() + done, text.size() - done);
        if (written > 0) {
            done += static_cast<std::size_t>(written);
            lastProgress = Clock::now();
            saidWritable = false;
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            error = written == 0 ? EIO : errno;
            break;
        }
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastProgress);
        if (waited.count() >= writeTimeoutMs) {
            error = ETIMEDOUT;
            break;
        }
        if (saidWritable)
            nanosleep(&retryPause, nullptr);
        const int slice = static_cast<int>(std::min<long long>(waitSliceMs, writeTimeoutMs - waited.count()));
        saidWritable = waitUntilWritable(descriptor, slice);
    }
    if (error == EPIPE)
        held.dropRaisedSignal();
    if (error != 0)
        fail(error);
    return error == 0;
}

const ResetRegistration registration{ResetLayer::Platform, "printer", resetPrinter};

} // namespace

std::string printerDevicePath(std::string_view device)
{
    std::string variable = "BRELUX_";
    for (char c : device)
        variable.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    const char* value = std::getenv(variable.c_str());
    if (value != nullptr && *value != '\0')
        return value;
    return std::string(device) + ".PLT";
}

bool openPrinterChannel(std::string_view device)
{
    closePrinterChannel();
    std::string path = printerDevicePath(device);
    // Without O_NONBLOCK a named pipe nobody reads would block here for good; with it the
    // open fails at once (the plotter is not ready). The writes stay non-blocking: they wait
    // for the device themselves, for at most the write timeout.
    int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        fail(errno);
        return false;
    }
    state.descriptor = descriptor;
    return true;
}

bool printerChannelOpen() { return state.descriptor >= 0; }

void printerWrite(std::string_view text)
{
    if (state.descriptor < 0) {
        fail(EBADF);
        return;
    }
    if (state.pendingError != 0 || text.empty())
        return;
    writeAll(state.descriptor, text);
}

void printerWriteLine(std::string_view text)
{
    std::string line(text);
    line += "\r\n";
    printerWrite(line);
}

void closePrinterChannel()
{
    if (state.descriptor < 0)
        return;
    if (::close(state.descriptor) != 0 && errno != EINTR)
        fail(errno);
    state.descriptor = -1;
    filesChanged();
}

int takePrinterError()
{
    int error = state.pendingError;
    state.pendingError = 0;
    return error;
}

void resetPrinter()
{
    if (state.descriptor >= 0)
        ::close(state.descriptor);
    state = PrinterState{};
}

void setPrinterWriteTimeout(int milliseconds) { writeTimeoutMs = std::max(milliseconds, 0); }
int printerWriteTimeout() { return writeTimeoutMs; }
