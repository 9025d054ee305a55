#include "platform/printer.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace {

struct PrinterState {
    int descriptor = -1;
    int pendingError = 0;
};

PrinterState state;

void fail(int error)
{
    if (state.pendingError == 0)
        state.pendingError = error != 0 ? error : EIO;
}

// A reader that went away must not end the program with SIGPIPE: the signal is held back
// during the write and a SIGPIPE the write raised is taken away again; EPIPE remains.
bool writeAll(int descriptor, std::string_view text)
{
    sigset_t pipeSignal, previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t pendingBefore;
    sigemptyset(&pendingBefore);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    sigpending(&pendingBefore);
    bool ok = true;
    int error = 0;
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t written = ::write(descriptor, text.data() + done, text.size() - done);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            ok = false;
            break;
        }
        if (written == 0) {
            error = EIO;
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(written);
    }
    if (error == EPIPE && !sigismember(&pendingBefore, SIGPIPE)) {
        timespec noWait{0, 0};
        sigtimedwait(&pipeSignal, nullptr, &noWait);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (!ok)
        fail(error);
    return ok;
}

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
    // open fails at once (the plotter is not ready). Writes then block normally.
    int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        fail(errno);
        return false;
    }
    int flags = ::fcntl(descriptor, F_GETFL);
    if (flags >= 0)
        ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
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
