// The terminal backend in a real terminal: tmux runs the program (or, for the key decoding,
// a small harness in this test binary) in a private server; keys go in with send-keys and the
// screen comes back with capture-pane. Skipped when tmux is not installed. The harness also
// runs on a bare pseudo-terminal, which needs no tmux.
#include "platform/backend.h"
#include "platform/cp437.h"
#include "platform/headless/headless.h"
#include "platform/keyboard.h"
#include "platform/mousedriver.h"
#include "platform/terminal/terminal.h"
#include "platform/textscreen.h"
#include "support/files.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string shellQuote(const std::string& text)
{
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

std::string runCommand(const std::string& command)
{
    std::string output;
    if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, n);
        pclose(pipe);
    }
    return output;
}

bool tmuxInstalled() { return runCommand("command -v tmux >/dev/null && echo yes") == "yes\n"; }

std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// One private tmux server (its socket in a fresh directory) with one pane; killed at the end
// of the test.
class Tmux {
public:
    Tmux()
    {
        std::ofstream config(dir_ / "tmux.conf");
        config << "set -g remain-on-exit on\nset -g status off\nset -g default-terminal screen\n"
                  "set -g escape-time 0\n";
    }
    ~Tmux()
    {
        tmux("kill-server");
    }
    Tmux(const Tmux&) = delete;
    Tmux& operator=(const Tmux&) = delete;

    const fs::path& dir() const { return dir_; }

    std::string tmux(const std::string& arguments) const
    {
        // The server's socket lives in the test's own directory (tmux leaves it behind).
        return runCommand("env -u TMUX LC_ALL=C.UTF-8 tmux -u -S " + shellQuote((dir_ / "socket").string()) +
                          " -f " + shellQuote((dir_ / "tmux.conf").string()) + " " + arguments);
    }

    // Starts `command` (a shell command line) in a new session of columns x rows.
    void start(const std::string& command, int columns = 100, int rows = 30) const
    {
        tmux("new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) + " " +
             shellQuote(command));
    }

    void keys(const std::string& arguments) const { tmux("send-keys -t 0 " + arguments); }
    std::string screen(bool colours = false) const
    {
        return tmux(std::string("capture-pane -p -t 0") + (colours ? " -e" : ""));
    }
    // Row `row` (0-based) of the pane.
    std::string line(int row) const
    {
        std::stringstream all(screen());
        std::string text;
        for (int i = 0; i <= row && std::getline(all, text); ++i) {
        }
        return text;
    }
    std::string show(const std::string& format) const
    {
        return trimmed(tmux("display-message -p -t 0 " + shellQuote(format)));
    }

    // Waits until the screen shows `text` (at most 10 s); false if it never does.
    bool waitForScreen(const std::string& text, bool colours = false) const
    {
        return waitUntil([&] { return screen(colours).find(text) != std::string::npos; });
    }
    bool waitForExit() const
    {
        return waitUntil([&] { return show("#{pane_dead}") == "1"; });
    }
    // Starts the program in a shell that notes its process id and, at the end, its exit code
    // (tmux itself does not always get to the exit status of a pane's process).
    void startProgram(const std::string& environment = "", int columns = 100, int rows = 30) const
    {
        std::string inner = "cd " + shellQuote(dir_.string()) + " && echo $$ > " + shellQuote((dir_ / "pid").string()) +
                            "; exec env LANG=C.UTF-8 LC_ALL=C.UTF-8 " + environment + " " +
                            shellQuote(BRELUX_BINARY) + " --terminal";
        start("ulimit -c 0; sh -c " + shellQuote(inner) + "; echo $? > " +
                  shellQuote((dir_ / "status").string()),
              columns, rows);
    }
    std::string programPid() const { return trimmed(readFile(dir_ / "pid")); }
    // The program's exit code once it has ended; empty if it does not end within 10 s.
    std::string programExitCode() const
    {
        std::string code;
        waitUntil([&] { return !(code = trimmed(readFile(dir_ / "status"))).empty(); });
        return code;
    }
    bool waitForFile(const fs::path& path, const std::string& text) const
    {
        return waitUntil([&] { return readFile(path).find(text) != std::string::npos; });
    }

    bool waitUntilChanged(const std::string& before) const
    {
        return waitUntil([&] { return screen() != before; });
    }
    // Waits until the screen shows a braille pattern (U+2801-U+28FF).
    bool waitForBraille() const
    {
        return waitUntil([&] {
            std::string s = screen();
            for (std::size_t i = 0; i + 2 < s.size(); ++i)
                if (static_cast<uint8_t>(s[i]) == 0xE2 && (static_cast<uint8_t>(s[i + 1]) & 0xFC) == 0xA0)
                    return true;
            return false;
        });
    }

    // What the pane's terminal is left with: alternate screen and mouse modes.
    std::string terminalModes() const
    {
        return show("alternate #{alternate_on} mouse #{mouse_any_flag}#{mouse_button_flag}"
                    "#{mouse_standard_flag}#{mouse_sgr_flag} keypad #{keypad_cursor_flag}");
    }

    // Waits until `condition` holds (at most 10 s).
    template <typename Condition>
    static bool waitUntil(Condition condition)
    {
        for (int i = 0; i < 500; ++i) {
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

private:
    ScratchDirectory scratch_{"tmux"};
    const fs::path& dir_ = scratch_.path;
};

// (A dead pane always reports its cursor hidden, so the cursor is checked only with a live shell.)
constexpr const char* restoredModes = "alternate 0 mouse 0000 keypad 0";

std::string selfPath() { return fs::read_symlink("/proc/self/exe").string(); }

#define REQUIRE_TMUX()                                                          \
    do {                                                                        \
        if (!tmuxInstalled())                                                   \
            GTEST_SKIP() << "tmux is not installed (make deps installs it)";    \
    } while (0)

// The harness: opens the terminal backend, shows a line and logs every key and mouse change
// until "q" (and how the program was ended, if it was).
void logKeysAndMouse(const char* logPath)
{
    resetTextScreen();
    resetKeyboard();
    resetMouseDriver();
    useBackend(terminalBackend());
    ASSERT_TRUE(terminalBackend().open());
    FILE* log = std::fopen(logPath, "w");
    ASSERT_NE(log, nullptr);
    writeText(cp437("bereit ╔═╗ äöü "));
    setTextAttribute(0x8E);  // blinking yellow on black
    writeText("B");
    setTextAttribute(0x07);
    uint8_t buttons = 0;
    PointerPosition pointer;
    try {
        for (;;) {
            if (keyPressed()) {
                uint8_t k = readKey();
                if (k == 0)
                    std::fprintf(log, "x%d ", readKey());
                else
                    std::fprintf(log, "k%d ", k);
                std::fflush(log);
                if (k == 'q')
                    break;
                continue;
            }
            int16_t dx = 0, dy = 0;
            mouseFunctionReadMotion(&dx, &dy);
            if (dx || dy)
                std::fprintf(log, "m%d,%d ", dx, dy);
            PointerPosition now = mouseDriverPointer();
            if (now.known && (!pointer.known || now.column != pointer.column || now.row != pointer.row))
                std::fprintf(log, "p%d,%d ", now.column, now.row);
            pointer = now;
            if (mouseFunctionButtons() != buttons) {
                buttons = mouseFunctionButtons();
                std::fprintf(log, "b%d ", buttons);
            }
            std::fflush(log);
            waitForInput();
        }
    } catch (const ProgramExit& exit) {
        std::fprintf(log, "end%d ", exit.exitCode);
    }
    std::fclose(log);
    terminalBackend().close();
    useBackend(headlessBackend());
}

// The harness on a bare pseudo-terminal of 100x30, in a process of its own, with the bytes that
// an xterm sends; each sequence but the plain "a" and "q" comes in two writes, the program
// reading in between, so that the backend has to keep half a sequence for the next read. The
// escape delay is the longest the backend takes (1 s; a larger ESCDELAY falls back to 25 ms):
// a pause between the halves on a busy machine never turns an Esc into a key by itself.
// The mouse reports are those of the tmux test below (3 cells right and 2 down, then the left
// button down and up at text cell 3, 5).
void logOnAPseudoTerminal()
{
    ScratchDirectory scratch{"pty"};
    const fs::path log = scratch.path / "keys.log";
    winsize size{};
    size.ws_row = 30;
    size.ws_col = 100;
    int master = -1;
    const std::string self = selfPath();
    const pid_t child = forkpty(&master, nullptr, nullptr, &size);
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("BRELUX_TERMINAL_HARNESS", log.c_str(), 1);
        setenv("TERM", "xterm", 1);
        setenv("LANG", "C.UTF-8", 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        setenv("ESCDELAY", "1000", 1);
        unsetenv("COLORTERM");
        execl(self.c_str(), self.c_str(), "--gtest_filter=TerminalHarness.LogsKeysAndMouse", static_cast<char*>(nullptr));
        _exit(127);
    }
    // A harness that a failed check leaves waiting is ended with the test.
    struct Reaped {
        pid_t child;
        int master;
        bool done = false;
        ~Reaped()
        {
            if (!done) {
                kill(child, SIGKILL);
                waitpid(child, nullptr, 0);
            }
            close(master);
        }
    } reaped{child, master};
    std::string shown;  // what the harness wrote to the terminal (read on, so that it never blocks)
    auto readShown = [&] {
        pollfd ready{master, POLLIN, 0};
        char buffer[4096];
        while (poll(&ready, 1, 20) > 0) {
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0)
                return;
            shown.append(buffer, static_cast<std::size_t>(n));
        }
    };
    auto waitFor = [&](auto condition) {
        return Tmux::waitUntil([&] {
            readShown();
            return condition();
        });
    };
    auto send = [&](std::string_view bytes) { EXPECT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); };
    auto logged = [&](const std::string& text) { return waitFor([&] { return readFile(log).find(text) != std::string::npos; }); };

    EXPECT_TRUE(waitFor([&] { return shown.find("bereit") != std::string::npos; })) << shown;
    struct Piece {
        const char* first;
        const char* second;
        const char* log;  // the log's end once both halves are in
    };
    const Piece pieces[] = {
        {"a", "", "k97 "},
        {"\x1bO", "P", "x59 "},                        // F1
        {"\x1b[1;", "5D", "x115 "},                    // Ctrl+Left
        {"\xc3", "\xbc", "k129 "},                     // ü in UTF-8, CP437 129
        {"\x1b[<35;1", "0;5M", ""},                    // motion, left of the text screen
        {"\x1b[<35;13", ";7M", "m24,32 p3,5 "},
        {"\x1b[<0;13;", "7M", "b1 "},
        {"\x1b[<0;13;7", "m", "b0 "},
        {"q", "", "k113 "},
    };
    for (const Piece& p : pieces) {
        SCOPED_TRACE(p.log);
        send(p.first);
        if (*p.second) {
            readShown();  // some 20 ms: the program reads the first half alone
            send(p.second);
        }
        if (*p.log) {
            ASSERT_TRUE(logged(p.log)) << readFile(log);
        }
    }
    int status = -1;
    reaped.done = waitFor([&] { return waitpid(child, &status, WNOHANG) == child; });
    EXPECT_TRUE(reaped.done);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(readFile(log), "k97 x59 x115 k129 m24,32 p3,5 b1 b0 k113 ");
}

// Started by the tmux test below inside a pane, and by itself on a pseudo-terminal when no
// harness is asked for: the keys and the mouse that the terminal sends reach the program.
TEST(TerminalHarness, LogsKeysAndMouse)
{
    if (const char* logPath = std::getenv("BRELUX_TERMINAL_HARNESS"))
        logKeysAndMouse(logPath);
    else
        logOnAPseudoTerminal();
}

TEST(TerminalTmux, KeysArriveAsTheProgramsCodes)
{
    REQUIRE_TMUX();
    // "screen" lacks the Ctrl+cursor keys (the common xterm forms are decoded without it);
    // "tmux-256color" lists them by their names (kLFT5 and so on).
    for (const char* type : {"screen", "tmux-256color"}) {
        SCOPED_TRACE(type);
        Tmux tmux;
        fs::path log = tmux.dir() / "keys.log";
        tmux.start("exec env LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=" + std::string(type) +
                   " BRELUX_TERMINAL_HARNESS=" + shellQuote(log.string()) + " " + shellQuote(selfPath()) +
                   " --gtest_filter=TerminalHarness.LogsKeysAndMouse");
        ASSERT_TRUE(tmux.waitForScreen("bereit ╔═╗ äöü B")) << tmux.screen();
        // The blinking cell carries the terminal's blink attribute (SGR 5), in bright yellow:
        // bold and yellow where the terminal has 8 colours, colour 93 where it has 16 or more.
        EXPECT_TRUE(std::regex_search(tmux.screen(true), std::regex("\x1b\\[(1;)?5m\x1b\\[(33|93)mB")))
            << tmux.screen(true);
        EXPECT_EQ(tmux.show("#{alternate_on} #{mouse_any_flag} #{mouse_sgr_flag}"), "1 1 1");
        tmux.keys("F1 F2 F3 F4 F5 F6 F7 F8 F9 F10");
        tmux.keys("Up Down Left Right Home End PPage NPage IC DC");
        tmux.keys("C-Left C-Right C-Home C-End C-PPage C-NPage");
        tmux.keys("-l 'aü8'");
        tmux.keys("Enter BSpace Tab");
        ASSERT_TRUE(tmux.waitForFile(log, "k9 ")) << readFile(log);
        tmux.keys("Escape");  // alone: an Esc once the escape delay is over
        ASSERT_TRUE(tmux.waitForFile(log, "k27 ")) << readFile(log);
        // Mouse: a report gives the position, the next one 3 cells right and 2 down
        // (3 * 8 and 2 * 16 mickeys), then the left button goes down and up. The first report
        // is left of the text screen (pane column 9, the screen starts at 10); the second
        // points at text cell 3, 5 (pane cell 12, 6 with 10 columns and 2 rows of margin).
        tmux.keys("-H 1b 5b 3c 33 35 3b 31 30 3b 35 4d");        // ESC [ < 35 ; 10 ; 5 M
        tmux.keys("-H 1b 5b 3c 33 35 3b 31 33 3b 37 4d");        // ESC [ < 35 ; 13 ; 7 M
        ASSERT_TRUE(tmux.waitForFile(log, "m24,32 ")) << readFile(log);
        tmux.keys("-H 1b 5b 3c 30 3b 31 33 3b 37 4d");           // ESC [ < 0 ; 13 ; 7 M
        ASSERT_TRUE(tmux.waitForFile(log, "b1 ")) << readFile(log);
        tmux.keys("-H 1b 5b 3c 30 3b 31 33 3b 37 6d");           // ESC [ < 0 ; 13 ; 7 m
        ASSERT_TRUE(tmux.waitForFile(log, "b0 ")) << readFile(log);
        tmux.keys("q");
        ASSERT_TRUE(tmux.waitForExit());
        EXPECT_EQ(readFile(log),
                  "x59 x60 x61 x62 x63 x64 x65 x66 x67 x68 "
                  "x72 x80 x75 x77 x71 x79 x73 x81 x82 x83 "
                  "x115 x116 x119 x117 x132 x118 "
                  "k97 k129 k56 k13 k8 k9 k27 m24,32 p3,5 b1 b0 k113 ");
        EXPECT_EQ(tmux.terminalModes(), restoredModes);
    }
}

TEST(TerminalTmux, ProgramRunsAndLeavesTheTerminalAsItWas)
{
    REQUIRE_TMUX();
    Tmux tmux;
    tmux.startProgram("COLORTERM=truecolor");
    // Title screen: box characters and the title, centred in the 100x30 pane (10 columns and
    // 2 rows of margin).
    ASSERT_TRUE(tmux.waitForScreen("Simulation einer optischen Bank")) << tmux.screen();
    EXPECT_NE(tmux.screen().find("╔═══"), std::string::npos) << tmux.screen();
    EXPECT_EQ(tmux.show("#{alternate_on} #{mouse_any_flag} #{mouse_sgr_flag}"), "1 1 1");
    tmux.keys("x");
    ASSERT_TRUE(tmux.waitForScreen("Element hinzufügen")) << tmux.screen();
    std::string menu = tmux.screen();
    EXPECT_NE(menu.find("          » Optische Bank löschen"), std::string::npos) << menu;
    EXPECT_NE(menu.find("Cursortasten ↑,↓"), std::string::npos) << menu;
    // Yellow (14) text in the exact palette colour, since the terminal says it has 24-bit colour.
    EXPECT_NE(tmux.screen(true).find("38;2;255;255;85"), std::string::npos);
    // The text cursor stands after the marker in column 2 of text row 3: pane cell 11,4.
    EXPECT_EQ(tmux.show("#{cursor_x},#{cursor_y} #{cursor_flag}"), "11,4 1");

    // F1 on an entry shows its help; any key returns to the menu.
    tmux.keys("F1");
    ASSERT_TRUE(tmux.waitUntilChanged(menu)) << tmux.screen();
    tmux.keys("Escape");
    ASSERT_TRUE(tmux.waitForScreen("Element hinzufügen")) << tmux.screen();

    // A dialog in the message area: the light source's position.
    for (int i = 0; i < 8; ++i)
        tmux.keys("Down");
    tmux.keys("Enter");
    ASSERT_TRUE(tmux.waitForScreen("Position")) << tmux.screen();
    tmux.keys("-l 12.5");
    tmux.keys("Enter");
    ASSERT_TRUE(tmux.waitForScreen("Position der Lichtquelle:  12.50")) << tmux.screen();

    // The drawing screen in braille, then back through the vector table.
    for (int i = 0; i < 3; ++i)  // from "Position der Lichtquelle" up to "Zeichnen"
        tmux.keys("Up");
    tmux.keys("Enter");
    ASSERT_TRUE(tmux.waitForBraille()) << tmux.screen();
    EXPECT_EQ(tmux.show("#{cursor_flag}"), "0");  // no text cursor on the graphics screen
    // The drawing cursor (a small yellow cross, drawn in 14) moves with the cursor keys.
    std::string picture = tmux.screen(true);
    EXPECT_NE(picture.find("38;2;255;255;85"), std::string::npos) << picture;
    for (int i = 0; i < 4; ++i)
        tmux.keys("Down");
    EXPECT_TRUE(tmux.waitUntil([&] { return tmux.screen(true) != picture; })) << tmux.screen();
    tmux.keys("Escape");
    ASSERT_TRUE(tmux.waitForScreen("Anfangsvektoren")) << tmux.screen();
    tmux.keys("x");
    ASSERT_TRUE(tmux.waitForScreen("Element hinzufügen")) << tmux.screen();

    // The end: Esc chooses the last entry, j confirms.
    tmux.keys("Escape");
    ASSERT_TRUE(tmux.waitForScreen("Programm beenden? j/n")) << tmux.screen();
    tmux.keys("j");
    EXPECT_EQ(tmux.programExitCode(), "0") << tmux.screen();
    EXPECT_EQ(tmux.terminalModes(), restoredModes);
}

TEST(TerminalTmux, TheDrawingScreenShowsItsTextsAsCharactersAndTheCursorAsACell)
{
    REQUIRE_TMUX();
    Tmux tmux;
    // A Keplerian telescope: lenses at 100 and 350, a stop at 413, a screen at 600.
    fs::copy_file(fs::path(BRELUX_SOURCE_DIR) / "examples" / "KEPLER.ODT", tmux.dir() / "KEPLER.ODT");
    tmux.startProgram("COLORTERM=truecolor XDG_CONFIG_HOME=" + shellQuote((tmux.dir() / "config").string()));
    ASSERT_TRUE(tmux.waitForScreen("Simulation einer optischen Bank")) << tmux.screen();
    tmux.keys("x");
    ASSERT_TRUE(tmux.waitForScreen("» Optische Bank löschen")) << tmux.screen();
    for (int i = 0; i < 13; ++i)
        tmux.keys("Down");
    ASSERT_TRUE(tmux.waitForScreen("» Optische Bank von Datei lesen")) << tmux.screen();
    tmux.keys("Enter");
    ASSERT_TRUE(tmux.waitForScreen("Von welcher Datei soll gelesen werden:")) << tmux.screen();
    tmux.keys("-l KEPLER");
    tmux.keys("Enter");
    ASSERT_TRUE(tmux.waitForScreen("600  Schirm")) << tmux.screen();
    for (int i = 0; i < 8; ++i)
        tmux.keys("Up");
    ASSERT_TRUE(tmux.waitForScreen("» Zeichnen")) << tmux.screen();
    tmux.keys("Enter");

    // The cursor starts at the top left: x 0, height 175 pixels of y scale 0.2 = 35.
    ASSERT_TRUE(tmux.waitForScreen("0.00 , 35.00")) << tmux.screen();
    std::string picture = tmux.screen();
    // The light source's label and the elements' position numbers as text, in one row.
    std::regex positions("Lq.*100.*350.*413.*600");
    EXPECT_TRUE(std::regex_search(picture, positions)) << picture;
    // The read-out in dark grey (8) and the cursor's cell in reverse video at the top left.
    std::string coloured = tmux.screen(true);
    EXPECT_NE(coloured.find("\x1b[38;2;85;85;85m0.00 , 35.00"), std::string::npos) << coloured;
    EXPECT_NE(coloured.find("\x1b[7m"), std::string::npos) << coloured;

    // Six steps of 15 pixels right: x 90; the read-out is replaced, not written over.
    for (int i = 0; i < 6; ++i)
        tmux.keys("C-Right");
    ASSERT_TRUE(tmux.waitForScreen("90.00 , 35.00")) << tmux.screen();
    EXPECT_EQ(tmux.screen().find(" 0.00 , 35.00"), std::string::npos) << tmux.screen();
    // Enter picks the element nearest the cursor: the lens at 100.
    tmux.keys("Enter");
    ASSERT_TRUE(tmux.waitForScreen("Dünne Linse gewählt")) << tmux.screen();
    // Nothing of the glyphs' pixels shows as braille beside the texts (the read-out begins
    // inside a cell, so its last glyph reaches into the next one).
    EXPECT_TRUE(std::regex_search(tmux.screen(), std::regex("90\\.00 , 35\\.00 +Dünne Linse gewählt +⡄")))
        << tmux.screen();
    tmux.keys("Escape");
    EXPECT_TRUE(tmux.waitUntil([&] { return tmux.screen().find("gewählt") == std::string::npos; }))
        << tmux.screen();
    tmux.keys("Escape");
    ASSERT_TRUE(tmux.waitForScreen("Anfangsvektoren")) << tmux.screen();
}

// The bytes of an SGR mouse report of the left button at pane cell (column, row), 1-based, as
// tmux send-keys -H takes them: ESC [ < 0 ; column ; row, then M for the press, m the release.
std::string sgrLeft(int column, int row, bool press)
{
    const std::string text = "\x1b[<0;" + std::to_string(column) + ";" + std::to_string(row) + (press ? "M" : "m");
    std::string hex;
    char byte[4];
    for (unsigned char c : text) {
        std::snprintf(byte, sizeof byte, " %02x", c);
        hex += byte;
    }
    return "-H" + hex;
}

// "Maus zeigt" in a terminal with mouse reporting. In a 100x30 pane the text screen stands at
// pane column 11, row 3 (1-based), so text cell (C, R) is pane cell (C + 10, R + 2); the picture
// takes 80x30 cells from pane column 11, each cell 8 pixels across (640 / 80) and 350 / 30 down,
// and a click points at the pixel in the middle of its cell.
TEST(TerminalTmux, AClickActsOnWhatIsUnderThePointerWithTheSetting)
{
    REQUIRE_TMUX();
    Tmux tmux;
    fs::create_directories(tmux.dir() / "config" / "brelux");
    std::ofstream(tmux.dir() / "config" / "brelux" / "brelux.conf") << "maus-zeigt = ja\n";
    tmux.startProgram("XDG_CONFIG_HOME=" + shellQuote((tmux.dir() / "config").string()) +
                      " XDG_STATE_HOME=" + shellQuote((tmux.dir() / "state").string()));
    ASSERT_TRUE(tmux.waitForScreen("Simulation einer optischen Bank")) << tmux.screen();
    tmux.keys("x");
    ASSERT_TRUE(tmux.waitForScreen("» Optische Bank löschen")) << tmux.screen();
    // "Zeichnen" is text row 8: pane cell 15, 10. Press and release come in one report pair.
    tmux.keys(sgrLeft(15, 10, true) + sgrLeft(15, 10, false).substr(2));
    ASSERT_TRUE(tmux.waitForScreen("0.00 , 175.00")) << tmux.screen();
    // Picture cell 41, 16 (pane cell 51, 16): pixel 40 * 8 + 4 = 324 across, 15.5 * 350 / 30 =
    // 180.8, pixel 180, down. The world runs from -5 to 645 over pixels 0 ... 639 and from 0 to
    // 355 over 0 ... 349: x 324 * 650 / 639 - 5 = 324.6, cursor column 325; y 180 * 355 / 349 =
    // 183.1, row 183, height 175 - 183 = -8.
    tmux.keys(sgrLeft(51, 16, true));
    tmux.keys(sgrLeft(51, 16, false));
    ASSERT_TRUE(tmux.waitForScreen("325.00 , -8.00")) << tmux.screen();
    tmux.keys("Escape");
    ASSERT_TRUE(tmux.waitForScreen("Anfangsvektoren")) << tmux.screen();
    tmux.keys("Enter");
    ASSERT_TRUE(tmux.waitForScreen("» Zeichnen")) << tmux.screen();
    tmux.keys("Escape");
    tmux.keys("j");
    EXPECT_EQ(tmux.programExitCode(), "0");
}

struct SignalCase {
    const char* what;
    const char* send;  // tmux keys, or "kill -NAME"
    int exitCode;
};

TEST(TerminalTmux, SignalsEndTheProgramThroughItsExitHandler)
{
    REQUIRE_TMUX();
    const SignalCase cases[] = {
        {"Ctrl+C (SIGINT)", "C-c", 130},
        {"SIGTERM", "kill -TERM", 143},
        {"SIGHUP", "kill -HUP", 129},
    };
    for (const SignalCase& c : cases) {
        SCOPED_TRACE(c.what);
        Tmux tmux;
        tmux.startProgram();
        ASSERT_TRUE(tmux.waitForScreen("Simulation einer optischen Bank")) << tmux.screen();
        tmux.keys("x");
        ASSERT_TRUE(tmux.waitForScreen("Element hinzufügen")) << tmux.screen();
        std::string send = c.send;
        if (send.rfind("kill ", 0) == 0)
            runCommand(send + " " + tmux.programPid());
        else
            tmux.keys(send);
        EXPECT_EQ(tmux.programExitCode(), std::to_string(c.exitCode)) << tmux.screen();
        EXPECT_EQ(tmux.terminalModes(), restoredModes);
    }
}

TEST(TerminalTmux, CtrlCEndsAPlotStuckOnAPlotterThatTakesNothing)
{
    REQUIRE_TMUX();
    Tmux tmux;
    // The plotter: a named pipe of one page that this test holds open and never reads.
    const fs::path pipe = tmux.dir() / "plotter";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(::fcntl(reader, F_SETPIPE_SZ, 4096), 4096);
    tmux.startProgram("BRELUX_LPT1=" + shellQuote(pipe.string()));
    ASSERT_TRUE(tmux.waitForScreen("Simulation einer optischen Bank")) << tmux.screen();
    tmux.keys("x");
    ASSERT_TRUE(tmux.waitForScreen("Element hinzufügen")) << tmux.screen();
    // "Ausgabe auf Plotter" (Up wraps from the first entry to the last, then two more), yes,
    // a title, HP-GL and every position preset: the drawing's commands fill the pipe.
    for (const char* key : {"Up", "Up", "Up", "Enter", "j", "T", "Enter", "H", "Enter", "Enter", "Enter"})
        tmux.keys(key);
    // Full: the next command (each under 100 bytes, written whole) no longer fits.
    ASSERT_TRUE(tmux.waitUntil([&] {
        int queued = 0;
        return ::ioctl(reader, FIONREAD, &queued) == 0 && queued > 4096 - 100;
    })) << tmux.screen();
    tmux.keys("C-c");
    EXPECT_EQ(tmux.programExitCode(), "130") << tmux.screen();
    EXPECT_EQ(tmux.terminalModes(), restoredModes);
    ::close(reader);
}

TEST(TerminalTmux, ACrashStillRestoresTheTerminal)
{
    REQUIRE_TMUX();
    Tmux tmux;
    tmux.startProgram();
    ASSERT_TRUE(tmux.waitForScreen("Simulation einer optischen Bank")) << tmux.screen();
    runCommand("kill -SEGV " + tmux.programPid());
    // Killed by the signal (139), or ended by the sanitizer's report in a sanitizer build: exit
    // code 1, or an abort (134) with abort_on_error, as `make test` sets it.
    std::string code = tmux.programExitCode();
    EXPECT_TRUE(code == std::to_string(128 + SIGSEGV) || code == "1" || code == std::to_string(128 + SIGABRT))
        << code << "\n" << tmux.screen();
    EXPECT_EQ(tmux.terminalModes(), restoredModes);
}

TEST(TerminalTmux, ASmallTerminalShowsANoticeUntilItGrows)
{
    REQUIRE_TMUX();
    Tmux tmux;
    tmux.startProgram("", 70, 20);
    ASSERT_TRUE(tmux.waitForScreen("Terminal zu klein (70x20): bitte auf mindestens 80x25 vergrößern"))
        << tmux.screen();
    tmux.keys("x");  // dropped: the user cannot see what it would do
    tmux.tmux("resize-window -t 0 -x 80 -y 25");
    ASSERT_TRUE(tmux.waitForScreen("Simulation einer optischen Bank")) << tmux.screen();
    // At exactly 80x25 the screen sits at the top left.
    EXPECT_EQ(tmux.screen().find("zu klein"), std::string::npos);
    tmux.keys("x");
    ASSERT_TRUE(tmux.waitForScreen("Element hinzufügen")) << tmux.screen();
    EXPECT_EQ(tmux.line(2).substr(0, 25), "» Optische Bank löschen") << tmux.screen();
    // Growing again centres it: 5 columns and 1 row of margin.
    tmux.tmux("resize-window -t 0 -x 90 -y 27");
    ASSERT_TRUE(tmux.waitForScreen("\n     » Optische Bank löschen")) << tmux.screen();
    EXPECT_EQ(tmux.line(3).substr(0, 30), "     » Optische Bank löschen") << tmux.screen();
    tmux.keys("Escape");
    ASSERT_TRUE(tmux.waitForScreen("Programm beenden? j/n")) << tmux.screen();
    tmux.keys("j");
    EXPECT_EQ(tmux.programExitCode(), "0");
}

TEST(TerminalTmux, SuspendAndResumeRedrawTheScreen)
{
    REQUIRE_TMUX();
    Tmux tmux;
    // An interactive shell with job control, as a user would have it.
    tmux.start("env -i PATH=/usr/bin:/bin TERM=screen PS1='$ ' bash --norc --noprofile -i");
    ASSERT_TRUE(tmux.waitForScreen("$")) << tmux.screen();
    tmux.keys("-l " + shellQuote("env LANG=C.UTF-8 LC_ALL=C.UTF-8 " + shellQuote(BRELUX_BINARY) +
                                 " --terminal"));
    tmux.keys("Enter");
    ASSERT_TRUE(tmux.waitForScreen("Simulation einer optischen Bank")) << tmux.screen();
    tmux.keys("x");
    ASSERT_TRUE(tmux.waitForScreen("Element hinzufügen")) << tmux.screen();
    tmux.keys("C-z");
    ASSERT_TRUE(tmux.waitForScreen("Stopped")) << tmux.screen();
    EXPECT_EQ(tmux.terminalModes(), restoredModes);
    tmux.keys("-l fg");
    tmux.keys("Enter");
    ASSERT_TRUE(tmux.waitForScreen("Element hinzufügen")) << tmux.screen();
    EXPECT_EQ(tmux.show("#{alternate_on} #{mouse_any_flag}"), "1 1");
    tmux.keys("Escape");
    ASSERT_TRUE(tmux.waitForScreen("Programm beenden? j/n")) << tmux.screen();
    tmux.keys("j");
    ASSERT_TRUE(tmux.waitForScreen("$ ")) << tmux.screen();
    tmux.keys("-l 'echo EXIT=$?'");
    tmux.keys("Enter");
    ASSERT_TRUE(tmux.waitForScreen("EXIT=0")) << tmux.screen();
    EXPECT_EQ(tmux.terminalModes(), restoredModes);
    EXPECT_EQ(tmux.show("#{cursor_flag}"), "1");
}

} // namespace
