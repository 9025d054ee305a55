// Feeds arbitrary bytes to the help viewer as a page: colour codes (also cut off by the end),
// Ctrl-Z, line ends, long lines and any number of pages. The first byte chooses the keys that
// answer the page prompts (Enter, a letter, a mouse click or F1, and where an Esc stops the
// text); every eighth input goes through a page file in a scratch info/ directory instead of
// memory, so that finding and loading the file are fuzzed too.
#include "app/help.h"
#include "platform/backend.h"
#include "platform/headless/headless.h"
#include "platform/keyboard.h"
#include "platform/mousedriver.h"
#include "platform/textscreen.h"
#include "ui/keysource.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <fstream>
#include <span>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// A scratch directory for the page files, named by BRELUX_INFO_DIR; the page number has no
// page in any info/ directory, so the scratch page is the one found.
const fs::path& scratchInfoDirectory()
{
    // Plain bytes, so that removing the directory at the exit does not outlive its name.
    static char root[] = "/tmp/brelux-fuzz-help-XXXXXX";
    static const fs::path dir = [] {
        check(mkdtemp(root) != nullptr);
        fs::path path = fs::path(root) / "info";
        fs::create_directories(path);
        setenv("BRELUX_INFO_DIR", path.c_str(), 1);
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(fs::path(root), ignored);
        });
        return path;
    }();
    return dir;
}

constexpr int16_t scratchPageNumber = 99;

// The keys for the page prompts: at most one prompt per 23 bytes (each byte moves the cursor
// down one row at most), so that many keys never run short, unless an Esc ends the text.
std::vector<ScriptEvent> pageKeys(uint8_t choice, std::size_t textSize)
{
    std::size_t pages = textSize / 23 + 3;
    std::size_t escAt = (choice & 0x80) ? (choice & 0x0F) : pages;
    std::vector<ScriptEvent> keys;
    for (std::size_t page = 0; page < pages; ++page) {
        ScriptEvent e;
        if (page == escAt) {
            e.type = ScriptEvent::Key;
            e.code = 27;
            keys.push_back(e);
            break;
        }
        switch ((choice >> 4) & 3) {
        case 0: e.type = ScriptEvent::Key; e.code = 13; break;
        case 1: e.type = ScriptEvent::Key; e.code = 'x'; break;
        case 2:
            e.type = ScriptEvent::MousePress;
            e.button = MouseButton::Left;
            keys.push_back(e);
            e.type = ScriptEvent::MouseRelease;
            break;
        default: e.type = ScriptEvent::ExtendedKey; e.code = 59; break;
        }
        keys.push_back(e);
    }
    return keys;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t choice = data[0];
    std::span<const uint8_t> text(data + 1, size - 1);
    const bool fromFile = (choice & 0x07) == 0x07;
    if (fromFile) {
        std::ofstream page(scratchInfoDirectory() / "menu99.txt", std::ios::binary | std::ios::trunc);
        page.write(reinterpret_cast<const char*>(text.data()), static_cast<std::streamsize>(text.size()));
    }

    // Only the modules that the input reaches start afresh (a full reset would cost most of the time).
    resetTextScreen();
    resetKeyboard();
    resetKeySource();
    resetMouseDriver();
    useBackend(headlessBackend());
    HeadlessOptions options;
    startHeadless(options, pageKeys(choice, text.size()));
    initKeySource();
    bool returned = true;
    try {
        if (fromFile)
            showHelp(1, scratchPageNumber);
        else
            showHelpText(text);
    } catch (const ProgramExit& exit) {
        check(exit.exitCode == 3);
        returned = false;
    }
    // Enough keys were given for every page, so only an Esc or the last page ends the viewer.
    check(returned);
    // The viewer leaves the whole screen as the window and the cursor on it.
    check(windowLeft() == 1 && windowTop() == 1);
    check(windowRight() == screenColumns && windowBottom() == screenRows);
    check(whereX() >= 1 && whereX() <= screenColumns && whereY() >= 1 && whereY() <= screenRows);
    check((textAttribute() & 0x0F) == 14);
    return 0;
}
