#include "platform/terminal/terminal.h"

#include "platform/cp437.h"
#include "platform/framebuffer.h"
#include "platform/graph.h"
#include "platform/keyboard.h"
#include "platform/mousedriver.h"
#include "platform/render.h"
#include "platform/terminal/terminfo.h"
#include "platform/terminal/terminput.h"
#include "platform/terminal/termpicture.h"
#include "platform/textscreen.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int inputFd = STDIN_FILENO;
constexpr int outputFd = STDOUT_FILENO;
constexpr int defaultEscapeDelayMs = 25;
// Colour "index" of the terminal's own colours (margins and the size notice).
constexpr uint8_t terminalDefault = 255;
// Mickeys per cell of mouse motion (the DOS driver's text-mode default).
constexpr int mickeysPerColumn = 8;
constexpr int mickeysPerRow = 16;

// Exit codes for the signals that end the program: 128 + the signal number, as shells do.
constexpr int exitCodeForSignal(int signal) { return 128 + signal; }

// Any-motion mouse reporting (clicks, drags and motion) in SGR form, and its end.
constexpr char mouseOn[] = "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h";
constexpr char mouseOff[] = "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l";

// A cell as the terminal shows it.
struct ShownCell {
    char32_t character = U' ';
    uint8_t foreground = terminalDefault;
    uint8_t background = terminalDefault;
    bool blink = false;
    bool reverse = false;  // reverse video (the drawing cursor)
    bool operator==(const ShownCell&) const = default;
};

struct TerminalState {
    bool open = false;
    bool utf8 = false;
    bool trueColour = false;
    bool brightColours = false;  // SGR 90-97 for bright foregrounds; else bold
    bool blinkAttribute = false;
    bool mouse = false;          // mouse reporting is on
    bool deferredWrap = true;    // writing the last column does not scroll
    bool inputGone = false;      // end of input (hangup): stdin is no longer watched
    int escapeDelayMs = defaultEscapeDelayMs;
    std::vector<KeySequence> keys;
    std::array<char32_t, 256> glyphs{};  // what each CP437 byte is shown as
    std::string clearScreen, cursorOn, cursorOff, attributesOff;

    int columns = 0;
    int rows = 0;
    std::vector<ShownCell> shown;  // what the terminal shows now
    bool shownValid = false;       // false: clear and draw everything at the next present
    bool graphicsShown = false;
    uint64_t textVersion = 0;
    uint64_t pictureVersion = 0;
    int outputColumn = -1;  // where the terminal's cursor is after our output (-1 unknown)
    int outputRow = -1;
    ShownCell pen;
    bool penKnown = false;
    int cursorVisible = -1;  // -1 unknown

    std::string input;  // bytes not decoded yet (the start of a sequence)
    Clock::time_point lastInput{};
    bool mousePositionKnown = false;
    int mouseColumn = 0;
    int mouseRow = 0;
    uint8_t buttons = 0;
};

TerminalState state;

// State the signal handlers use: fixed buffers and flags only.
struct termios savedModes;
struct termios rawModes;
char enterBytes[512];
std::size_t enterLength = 0;
char leaveBytes[512];
std::size_t leaveLength = 0;
volatile sig_atomic_t terminalActive = 0;
volatile sig_atomic_t endSignal = 0;       // an end signal waiting to be handled
volatile sig_atomic_t endRequested = 0;    // an end signal came (never cleared)
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t continued = 0;
volatile sig_atomic_t continueCount = 0;
int wakePipe[2] = {-1, -1};
bool exitHookInstalled = false;

constexpr int handledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT, SIGWINCH,
                                  SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int signalCount = sizeof handledSignals / sizeof handledSignals[0];
struct sigaction previousActions[signalCount];

// ---- Signal side (async-signal-safe only) ----

void writeRaw(const char* bytes, std::size_t length)
{
    while (length > 0) {
        ssize_t n = write(outputFd, bytes, length);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;  // the terminal is gone: nothing more to do
        }
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
}

void leaveTerminalNow()
{
    if (!terminalActive)
        return;
    writeRaw(leaveBytes, leaveLength);
    tcsetattr(inputFd, TCSADRAIN, &savedModes);
}

void enterTerminalNow()
{
    tcsetattr(inputFd, TCSADRAIN, &rawModes);
    writeRaw(enterBytes, enterLength);
}

void wake()
{
    if (wakePipe[1] >= 0) {
        ssize_t ignored = write(wakePipe[1], "x", 1);
        (void)ignored;
    }
}

// After a stop: the terminal in the program's modes again, and the main loop woken to redraw.
void takeTerminalBack()
{
    enterTerminalNow();
    continued = 1;
    wake();
}

int signalIndex(int signal)
{
    for (int i = 0; i < signalCount; ++i)
        if (handledSignals[i] == signal)
            return i;
    return -1;
}

void install(int signal, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
}

void onEndSignal(int signal)
{
    int savedErrno = errno;
    if (endRequested) {
        // Asked again while the program is ending: it did not get there, so leave at once.
        leaveTerminalNow();
        _exit(exitCodeForSignal(signal));
    }
    endRequested = 1;
    endSignal = signal;
    wake();
    errno = savedErrno;
}

void onContinue(int)
{
    int savedErrno = errno;
    continueCount = continueCount + 1;
    if (terminalActive)
        takeTerminalBack();
    errno = savedErrno;
}

void onSuspend(int)
{
    int savedErrno = errno;
    leaveTerminalNow();
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(SIGTSTP, &standard, nullptr);
    sigset_t only, before;
    sigemptyset(&only);
    sigaddset(&only, SIGTSTP);
    sig_atomic_t countBefore = continueCount;
    sigprocmask(SIG_UNBLOCK, &only, &before);
    raise(SIGTSTP);  // stops here; SIGCONT (onContinue) takes the terminal back
    sigprocmask(SIG_SETMASK, &before, nullptr);
    install(SIGTSTP, onSuspend);
    if (continueCount == countBefore && terminalActive) {
        // Not stopped after all (the kernel drops the stop for an orphaned process group,
        // e.g. when no shell with job control started the program): take the terminal back.
        takeTerminalBack();
    }
    errno = savedErrno;
}

void onResize(int)
{
    int savedErrno = errno;
    resized = 1;
    wake();
    errno = savedErrno;
}

void onFatalSignal(int signal)
{
    leaveTerminalNow();
    terminalActive = 0;
    int index = signalIndex(signal);
    if (index >= 0)
        sigaction(signal, &previousActions[index], nullptr);
    raise(signal);  // delivered with the previous action as soon as this handler returns
}

// ---- Program side ----

void blockSignals(bool block)
{
    static sigset_t previous;
    if (block) {
        sigset_t set;
        sigemptyset(&set);
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT, SIGWINCH})
            sigaddset(&set, signal);
        sigprocmask(SIG_BLOCK, &set, &previous);
    } else {
        sigprocmask(SIG_SETMASK, &previous, nullptr);
    }
}

// Writes program output; signals wait meanwhile, so that no handler cuts a sequence in two.
void writeOutput(const std::string& bytes)
{
    if (bytes.empty())
        return;
    blockSignals(true);
    writeRaw(bytes.data(), bytes.size());
    blockSignals(false);
}

bool copySequence(const std::string& text, char* buffer, std::size_t capacity, std::size_t& length)
{
    if (text.size() > capacity)
        return false;
    // NOLINTNEXTLINE(bugprone-not-null-terminated-result): a byte sequence; length says where it ends
    std::memcpy(buffer, text.data(), text.size());
    length = text.size();
    return true;
}

bool localeIsUtf8()
{
    const char* codeset = nl_langinfo(CODESET);
    return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

bool terminalHasTrueColour()
{
    if (const char* colourTerm = std::getenv("COLORTERM"))
        if (std::strcmp(colourTerm, "truecolor") == 0 || std::strcmp(colourTerm, "24bit") == 0)
            return true;
    return terminalFlag("RGB") || terminalFlag("Tc") || terminalNumber("RGB") > 0 ||
           terminalNumber("colors") >= (1 << 24);
}

int escapeDelayFromEnvironment()
{
    if (const char* text = std::getenv("ESCDELAY")) {
        char* end = nullptr;
        long value = std::strtol(text, &end, 10);
        if (end != text && *end == '\0' && value >= 1 && value <= 1000)
            return static_cast<int>(value);
    }
    return defaultEscapeDelayMs;
}

void buildGlyphs()
{
    for (int code = 0; code < 256; ++code) {
        char32_t character = code == 0 ? U' ' : cp437ToUnicode(static_cast<uint8_t>(code));
        // Characters the terminal cannot show in one cell get their ASCII stand-in.
        if (character >= 0x80 && (!state.utf8 || wcwidth(static_cast<wchar_t>(character)) != 1))
            character = static_cast<unsigned char>(asciiStandIn(static_cast<uint8_t>(code)));
        state.glyphs[static_cast<std::size_t>(code)] = character;
    }
}

// A string capability, or `fallback` (its ANSI form) when the terminal lacks it.
std::string terminalStringOr(const char* capability, const char* fallback)
{
    std::string value = terminalString(capability);
    return value.empty() ? std::string(fallback) : value;
}

bool buildSequences()
{
    std::string keypadOn = terminalString("smkx");
    std::string keypadOff = terminalString("rmkx");
    std::string alternateOn = terminalString("smcup");
    std::string alternateOff = terminalString("rmcup");
    state.clearScreen = terminalStringOr("clear", "\x1b[H\x1b[2J");
    state.cursorOn = terminalStringOr("cnorm", "\x1b[?25h");
    state.cursorOff = terminalStringOr("civis", "\x1b[?25l");
    state.attributesOff = terminalStringOr("sgr0", "\x1b[m");

    std::string enter = alternateOn + keypadOn + (state.mouse ? mouseOn : "") + state.attributesOff +
                        state.clearScreen + state.cursorOff;
    // Without an alternate screen the program's last screen is cleared on the way out.
    std::string leave = std::string(state.mouse ? mouseOff : "") + state.attributesOff + state.cursorOn +
                        keypadOff + (alternateOff.empty() ? state.clearScreen : alternateOff);
    return copySequence(enter, enterBytes, sizeof enterBytes, enterLength) &&
           copySequence(leave, leaveBytes, sizeof leaveBytes, leaveLength);
}

void makeRawModes()
{
    rawModes = savedModes;
    rawModes.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP | INPCK | PARMRK);
    // ISIG stays: Ctrl+C and Ctrl+Z arrive as signals and are handled as such.
    rawModes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    rawModes.c_cflag |= CS8;
    rawModes.c_cc[VMIN] = 1;
    rawModes.c_cc[VTIME] = 0;
}

void installHandlers()
{
    for (int i = 0; i < signalCount; ++i) {
        int signal = handledSignals[i];
        struct sigaction action {};
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        switch (signal) {
        case SIGINT: case SIGTERM: case SIGHUP: action.sa_handler = onEndSignal; break;
        case SIGTSTP: action.sa_handler = onSuspend; break;
        case SIGCONT: action.sa_handler = onContinue; break;
        case SIGWINCH: action.sa_handler = onResize; break;
        default: action.sa_handler = onFatalSignal; break;
        }
        sigaction(signal, &action, &previousActions[i]);
    }
}

void restoreHandlers()
{
    for (int i = 0; i < signalCount; ++i)
        sigaction(handledSignals[i], &previousActions[i], nullptr);
}

void closeTerminal();

void closeAtExit()
{
    if (state.open)
        closeTerminal();
}

void querySize()
{
    struct winsize size {};
    int columns = 0, rows = 0;
    if (ioctl(outputFd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        columns = size.ws_col;
        rows = size.ws_row;
    } else {
        columns = terminalNumber("cols") > 0 ? terminalNumber("cols") : 80;
        rows = terminalNumber("lines") > 0 ? terminalNumber("lines") : 24;
    }
    if (columns != state.columns || rows != state.rows) {
        state.columns = columns;
        state.rows = rows;
        state.shownValid = false;
    }
}

bool tooSmall() { return state.columns < screenColumns || state.rows < screenRows; }

// Takes note of what the signal handlers reported (all but the end of the program).
// True when the screen has to be drawn again.
bool takeSignalNotes()
{
    if (wakePipe[0] >= 0) {
        char drain[64];
        while (read(wakePipe[0], drain, sizeof drain) > 0) {
        }
    }
    bool redraw = false;
    if (continued) {
        continued = 0;
        state.shownValid = false;
        state.penKnown = false;
        state.cursorVisible = -1;
        redraw = true;
    }
    if (resized) {
        resized = 0;
        querySize();
        redraw = true;
    }
    if (!state.shownValid)
        redraw = true;
    return redraw;
}

// Ends the program through its exit handler when an end signal came.
void endIfAsked()
{
    if (endSignal) {
        int signal = endSignal;
        endSignal = 0;
        endProgram(exitCodeForSignal(signal));
    }
}

// ---- Output ----

void appendColour(std::string& out, uint8_t colour, bool background)
{
    static constexpr int ansiOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // PC colour -> ANSI colour
    if (colour == terminalDefault)
        return;
    if (state.trueColour) {
        uint32_t rgb = paletteColour(colour & 15);
        out += background ? ";48;2;" : ";38;2;";
        out += std::to_string((rgb >> 16) & 255) + ';' + std::to_string((rgb >> 8) & 255) + ';' +
               std::to_string(rgb & 255);
        return;
    }
    int ansi = ansiOrder[colour & 7];
    if (background) {
        out += ";4" + std::to_string(ansi);
    } else if (colour >= 8) {
        out += state.brightColours ? ";9" + std::to_string(ansi) : ";1;3" + std::to_string(ansi);
    } else {
        out += ";3" + std::to_string(ansi);
    }
}

void setPen(std::string& out, const ShownCell& cell)
{
    if (state.penKnown && state.pen.foreground == cell.foreground &&
        state.pen.background == cell.background && state.pen.blink == cell.blink &&
        state.pen.reverse == cell.reverse)
        return;
    out += "\x1b[0";
    if (cell.blink && state.blinkAttribute)
        out += ";5";
    if (cell.reverse)
        out += ";7";
    appendColour(out, cell.foreground, false);
    appendColour(out, cell.background, true);
    out += 'm';
    state.pen = cell;
    state.penKnown = true;
}

void moveTo(std::string& out, int row, int column)
{
    if (state.outputRow == row && state.outputColumn == column)
        return;
    out += terminalCursorAddress(row, column);
    state.outputRow = row;
    state.outputColumn = column;
}

void appendCharacter(std::string& out, char32_t character)
{
    if (state.utf8)
        appendUtf8(out, character);
    else
        out.push_back(static_cast<char>(character < 0x80 ? character : '?'));
}

void composeNotice(std::vector<ShownCell>& frame)
{
    std::string text = cp437("Terminal zu klein (" + std::to_string(state.columns) + "x" +
                             std::to_string(state.rows) + "): bitte auf mindestens 80x25 vergrößern");
    for (std::size_t i = 0; i < text.size() && static_cast<int>(i) < state.columns; ++i)
        frame[i].character = state.glyphs[static_cast<uint8_t>(text[i])];
}

void composeText(std::vector<ShownCell>& frame)
{
    CellArea area = textScreenArea(state.columns, state.rows);
    for (int row = 0; row < screenRows; ++row)
        for (int column = 0; column < screenColumns; ++column) {
            const TextCell& source = cellAt(column + 1, row + 1);
            ShownCell& cell = frame[static_cast<std::size_t>((area.row + row) * state.columns + area.column + column)];
            cell.character = state.glyphs[source.character];
            cell.foreground = source.attribute & 15;
            cell.background = (source.attribute >> 4) & 7;
            cell.blink = (source.attribute & 0x80) != 0;
        }
}

void composePicture(std::vector<ShownCell>& frame)
{
    CellArea area = pictureArea(state.columns, state.rows);
    std::vector<BrailleCell> cells =
        brailleCells(framebufferPixels(), framebufferWidth, framebufferHeight, area.columns, area.rows);
    for (int row = 0; row < area.rows; ++row)
        for (int column = 0; column < area.columns; ++column) {
            const BrailleCell& source = cells[static_cast<std::size_t>(row * area.columns + column)];
            ShownCell& cell = frame[static_cast<std::size_t>((area.row + row) * state.columns + area.column + column)];
            cell.character = state.utf8 ? source.character : static_cast<unsigned char>(asciiForBraille(source.character));
            cell.foreground = source.colour;
            cell.background = 0;
        }
    // The picture's texts as characters in the cells where they stand; braille dots of 8x8
    // glyphs cannot be read. A run keeps its characters side by side from its first glyph on.
    auto cellOf = [&](long long x, long long y, int& column, int& row) {
        column = static_cast<int>(x * area.columns / framebufferWidth);
        row = static_cast<int>(y * area.rows / framebufferHeight);
        return x >= 0 && y >= 0 && column < area.columns && row < area.rows;
    };
    for (const GraphText& text : graphTexts()) {
        const int half = 4 * text.size;  // to the middle of a glyph
        int column = 0, row = 0;
        long long firstX = text.left + half;
        long long firstY = text.vertical ? text.top + 8LL * text.size * static_cast<long long>(text.text.size()) - half
                                         : text.top + half;
        cellOf(std::max(firstX, 0LL), std::max(firstY, 0LL), column, row);
        // The braille of a standing glyph's own pixels goes (a glyph that starts inside a cell
        // reaches into the next one), so that no dots of it show beside the characters.
        const long long glyph = 8LL * text.size;
        for (std::size_t k = 0; k < text.text.size(); ++k) {
            if (text.text[k] == '\0')
                continue;
            const long long offset = glyph * static_cast<long long>(k);
            const long long left = text.left + (text.vertical ? 0 : offset);
            const long long top = text.vertical ? text.top + glyph * static_cast<long long>(text.text.size() - 1 - k)
                                                : text.top;
            int c0 = 0, r0 = 0, c1 = 0, r1 = 0;
            cellOf(std::max(left, 0LL), std::max(top, 0LL), c0, r0);
            cellOf(left + glyph - 1, top + glyph - 1, c1, r1);
            for (int r = r0; r <= std::min(r1, area.rows - 1); ++r)
                for (int c = c0; c <= std::min(c1, area.columns - 1); ++c)
                    frame[static_cast<std::size_t>((area.row + r) * state.columns + area.column + c)] =
                        ShownCell{U' ', 0, 0};
        }
        for (std::size_t k = 0; k < text.text.size(); ++k) {
            const int c = text.vertical ? column : column + static_cast<int>(k);
            const int r = text.vertical ? row - static_cast<int>(k) : row;
            if (text.text[k] == '\0' || c < 0 || r < 0 || c >= area.columns || r >= area.rows)
                continue;
            ShownCell& cell = frame[static_cast<std::size_t>((area.row + r) * state.columns + area.column + c)];
            cell.character = state.glyphs[static_cast<uint8_t>(text.text[k])];
            cell.foreground = text.colour;
        }
    }
    // The drawing cursor: its cell in reverse video, whatever it holds.
    int x = 0, y = 0, column = 0, row = 0;
    if (graphCursor(x, y) && cellOf(x, y, column, row)) {
        ShownCell& cell = frame[static_cast<std::size_t>((area.row + row) * state.columns + area.column + column)];
        cell.reverse = true;
        if (cell.foreground == 0)
            cell.foreground = 15;
    }
}

void setCursorVisible(std::string& out, bool visible)
{
    if (state.cursorVisible == static_cast<int>(visible))
        return;
    out += visible ? state.cursorOn : state.cursorOff;
    state.cursorVisible = visible;
}

void presentTerminal()
{
    if (!state.open)
        return;
    takeSignalNotes();
    std::string out;
    if (state.mouse && !mouseInterruptVectorSet()) {
        // The start-up took the mouse away (--no-mouse): stop the reports too.
        out += mouseOff;
        state.mouse = false;
    }
    bool graphics = graphicsScreenShown();
    bool changed = !state.shownValid || graphics != state.graphicsShown ||
                   (graphics ? framebufferVersion() != state.pictureVersion
                             : textScreenVersion() != state.textVersion);
    if (!changed) {
        writeOutput(out);
        return;
    }
    std::size_t cellCount = static_cast<std::size_t>(state.columns) * static_cast<std::size_t>(state.rows);
    std::vector<ShownCell> frame(cellCount);
    bool small = tooSmall();
    if (small)
        composeNotice(frame);
    else if (graphics)
        composePicture(frame);
    else
        composeText(frame);

    setCursorVisible(out, false);
    if (!state.shownValid) {
        out += state.attributesOff + state.clearScreen;
        state.penKnown = false;
        state.shown.assign(cellCount, ShownCell{});
        state.outputRow = state.outputColumn = 0;
        state.shownValid = true;
    }
    for (int row = 0; row < state.rows; ++row)
        for (int column = 0; column < state.columns; ++column) {
            std::size_t i = static_cast<std::size_t>(row * state.columns + column);
            if (frame[i] == state.shown[i])
                continue;
            bool lastCell = row == state.rows - 1 && column == state.columns - 1;
            if (lastCell && !state.deferredWrap)
                continue;  // writing there would scroll the whole terminal
            moveTo(out, row, column);
            setPen(out, frame[i]);
            appendCharacter(out, frame[i].character);
            state.shown[i] = frame[i];
            state.outputColumn = column + 1 < state.columns ? column + 1 : -1;
        }
    if (!small && !graphics) {
        CellArea area = textScreenArea(state.columns, state.rows);
        int column = cursorScreenColumn();
        int row = cursorScreenRow();
        if (column >= 1 && column <= screenColumns && row >= 1 && row <= screenRows) {
            moveTo(out, area.row + row - 1, area.column + column - 1);
            setCursorVisible(out, true);
        }
    }
    writeOutput(out);
    state.graphicsShown = graphics;
    state.textVersion = textScreenVersion();
    state.pictureVersion = framebufferVersion();
}

// ---- Input ----

void hangUp()
{
    state.inputGone = true;
    if (!endRequested) {
        endRequested = 1;
        endSignal = SIGHUP;
    }
}

void readTerminal()
{
    char buffer[4096];
    ssize_t n = read(inputFd, buffer, sizeof buffer);
    if (n > 0) {
        state.input.append(buffer, static_cast<std::size_t>(n));
        state.lastInput = Clock::now();
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        hangUp();
    }
}

// Waits up to timeoutMs (0: not at all, negative: no limit) for input or a signal, and reads what came.
void waitForTerminal(int timeoutMs)
{
    struct pollfd watched[2] = {{state.inputGone ? -1 : inputFd, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
    int ready = poll(watched, 2, timeoutMs);
    if (ready <= 0)
        return;
    if (watched[0].revents & POLLIN)
        readTerminal();
    else if (watched[0].revents & (POLLHUP | POLLERR | POLLNVAL))
        hangUp();
}

void dispatchMouse(const TerminalEvent& event)
{
    if (state.mousePositionKnown)
        mouseDriverAddMotion((event.column - state.mouseColumn) * mickeysPerColumn,
                             (event.row - state.mouseRow) * mickeysPerRow);
    state.mousePositionKnown = true;
    state.mouseColumn = event.column;
    state.mouseRow = event.row;
    // Where the pointer stands on the screen shown now: the middle of its cell.
    CellArea area = graphicsScreenShown() ? pictureArea(state.columns, state.rows)
                                          : textScreenArea(state.columns, state.rows);
    if (area.columns > 0 && area.rows > 0)
        mouseDriverPointAt((event.column - area.column + 0.5) / area.columns,
                           (event.row - area.row + 0.5) / area.rows);
    // A press and its release in one read (a quick click) still reach the program as both.
    if (event.type == TerminalEvent::MousePress) {
        state.buttons |= event.button;
        mouseDriverPress(event.button);
    } else if (event.type == TerminalEvent::MouseRelease) {
        const uint8_t released = event.button == 0 ? state.buttons : event.button;
        state.buttons = static_cast<uint8_t>(state.buttons & ~released);
        mouseDriverRelease(released);
    }
}

// Decodes the bytes read so far and hands the events over; true when any came.
bool deliverInput()
{
    if (state.input.empty())
        return false;
    bool final = Clock::now() - state.lastInput >= std::chrono::milliseconds(state.escapeDelayMs);
    bool delivered = false;
    std::size_t pos = 0;
    while (pos < state.input.size()) {
        DecodeStep step = decodeTerminalInput(std::string_view(state.input).substr(pos), state.keys,
                                              state.utf8, final);
        if (step.consumed == 0)
            break;
        pos += step.consumed;
        const TerminalEvent& event = step.event;
        switch (event.type) {
        case TerminalEvent::None: break;
        case TerminalEvent::Key: pushKey(event.code); delivered = true; break;
        case TerminalEvent::ExtendedKey: pushExtendedKey(static_cast<Key>(event.code)); delivered = true; break;
        case TerminalEvent::MousePress:
        case TerminalEvent::MouseRelease:
        case TerminalEvent::MouseMove:
            if (state.mouse) {
                dispatchMouse(event);
                delivered = true;
            }
            break;
        }
    }
    state.input.erase(0, pos);
    return delivered;
}

// Rounded up: a wait rounded down ends just before `when` and the caller would spin until then.
int millisecondsUntil(Clock::time_point when)
{
    auto left = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now()).count();
    if (left < 0)
        return 0;
    return left > 1000000 ? 1000000 : static_cast<int>(left);
}

// While the terminal is too small the program waits here, showing the notice; what is typed
// meanwhile is dropped (the user cannot see what it would do).
void waitWhileTooSmall()
{
    while (tooSmall()) {
        presentTerminal();
        waitForTerminal(-1);  // a resize or an end signal wakes it through the pipe
        state.input.clear();
        takeSignalNotes();
        endIfAsked();
    }
}

// ---- The backend's functions ----

bool openTerminal()
{
    if (state.open)
        return true;
    if (!terminalBackendAvailable()) {
        std::fprintf(stderr, "brelux: no usable terminal (stdin and stdout must be a terminal, "
                             "TERM a known terminal type)\n");
        return false;
    }
    std::setlocale(LC_CTYPE, "");
    if (tcgetattr(inputFd, &savedModes) != 0) {
        std::fprintf(stderr, "brelux: cannot read the terminal's settings: %s\n", std::strerror(errno));
        return false;
    }
    TerminalState fresh;
    state = std::move(fresh);
    state.utf8 = localeIsUtf8();
    state.trueColour = terminalHasTrueColour();
    state.brightColours = terminalNumber("colors") >= 16;
    state.blinkAttribute = !terminalString("blink").empty();
    state.mouse = !terminalString("kmous").empty();
    state.deferredWrap = terminalFlag("xenl") || !terminalFlag("am");
    state.escapeDelayMs = escapeDelayFromEnvironment();
    state.keys = buildKeyTable(terminalString);
    buildGlyphs();
    if (!buildSequences()) {
        std::fprintf(stderr, "brelux: the terminal description of TERM is not usable\n");
        return false;
    }
    makeRawModes();
    if (pipe2(wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        std::fprintf(stderr, "brelux: cannot set up the terminal: %s\n", std::strerror(errno));
        return false;
    }
    endSignal = 0;
    endRequested = 0;
    resized = 0;
    continued = 0;
    blockSignals(true);
    installHandlers();
    terminalActive = 1;
    enterTerminalNow();
    blockSignals(false);
    if (!exitHookInstalled) {
        std::atexit(closeAtExit);
        exitHookInstalled = true;
    }
    state.open = true;
    state.cursorVisible = 0;
    querySize();
    installMouseDriver(state.mouse);
    return true;
}

void pollTerminal()
{
    if (!state.open)
        return;
    takeSignalNotes();
    endIfAsked();
    if (!state.inputGone)
        waitForTerminal(0);
    endIfAsked();
    deliverInput();
}

void waitTerminal(int timeoutMs)
{
    if (!state.open)
        return;
    if (takeSignalNotes())
        presentTerminal();
    endIfAsked();
    waitWhileTooSmall();
    if (deliverInput())
        return;
    // The terminal blinks the cursor itself: without input there is nothing to wake up for.
    const bool limited = timeoutMs >= 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
        presentTerminal();  // what a signal changed (a resize, a continue) is shown before blocking
        int wait = limited ? millisecondsUntil(deadline) : -1;
        if (!state.input.empty()) {  // the start of a sequence: decide when the delay is over
            int delay = millisecondsUntil(state.lastInput + std::chrono::milliseconds(state.escapeDelayMs));
            wait = wait < 0 ? delay : std::min(wait, delay);
        }
        waitForTerminal(wait);
        takeSignalNotes();
        endIfAsked();
        waitWhileTooSmall();
        if (deliverInput() || (limited && Clock::now() >= deadline))
            return;
    }
}

void pauseTerminal(int milliseconds)
{
    if (!state.open) {
        usleep(static_cast<useconds_t>(std::max(milliseconds, 0)) * 1000);
        return;
    }
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(milliseconds, 0));
    for (;;) {
        if (takeSignalNotes())
            presentTerminal();
        endIfAsked();
        int wait = millisecondsUntil(deadline);
        if (wait <= 0)
            return;
        waitForTerminal(wait);
        deliverInput();  // keys typed during the pause wait in the keyboard queue
    }
}

void endingTerminal() {}

void closeTerminal()
{
    if (!state.open)
        return;
    blockSignals(true);
    leaveTerminalNow();
    terminalActive = 0;
    restoreHandlers();
    blockSignals(false);
    for (int& fd : wakePipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    state.open = false;
}

const Backend backend{"terminal", openTerminal, presentTerminal, pollTerminal,
                      waitTerminal, pauseTerminal, endingTerminal, closeTerminal};

} // namespace

const Backend& terminalBackend() { return backend; }

bool terminalBackendAvailable()
{
    if (!isatty(inputFd) || !isatty(outputFd))
        return false;
    const char* type = std::getenv("TERM");
    if (!type || !*type || std::strcmp(type, "dumb") == 0)
        return false;
    static std::string loadedType;
    static bool loadedOk = false;
    if (loadedType != type) {
        loadedType = type;
        loadedOk = loadTerminalDescription(type, outputFd) && !terminalString("cup").empty();
    }
    return loadedOk;
}
