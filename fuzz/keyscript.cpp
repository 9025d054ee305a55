// Feeds arbitrary text to the headless key-script parser. A refused script yields no events;
// an accepted one yields only events that the syntax can make, its canonical text parses back
// to the same events, and the events run through the key source until the script runs out.
#include "platform/backend.h"
#include "platform/cp437.h"
#include "platform/headless/headless.h"
#include "platform/keyboard.h"
#include "platform/textscreen.h"
#include "platform/mousedriver.h"
#include "ui/extras.h"
#include "ui/keysource.h"

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

struct KeyName {
    const char* name;
    ScriptEvent::Type type;
    uint8_t code;
};

// The named keys of the script syntax, written out independently of the parser's table.
constexpr KeyName keyNames[] = {
    {"Enter", ScriptEvent::Key, 13}, {"Esc", ScriptEvent::Key, 27}, {"Backspace", ScriptEvent::Key, 8},
    {"Tab", ScriptEvent::Key, 9}, {"lt", ScriptEvent::Key, '<'},
    {"F1", ScriptEvent::ExtendedKey, 59}, {"F2", ScriptEvent::ExtendedKey, 60}, {"F3", ScriptEvent::ExtendedKey, 61},
    {"F4", ScriptEvent::ExtendedKey, 62}, {"F5", ScriptEvent::ExtendedKey, 63}, {"F6", ScriptEvent::ExtendedKey, 64},
    {"F7", ScriptEvent::ExtendedKey, 65}, {"F8", ScriptEvent::ExtendedKey, 66}, {"F9", ScriptEvent::ExtendedKey, 67},
    {"F10", ScriptEvent::ExtendedKey, 68}, {"F11", ScriptEvent::ExtendedKey, 133},
    {"F12", ScriptEvent::ExtendedKey, 134}, {"Up", ScriptEvent::ExtendedKey, 72}, {"Down", ScriptEvent::ExtendedKey, 80},
    {"Left", ScriptEvent::ExtendedKey, 75}, {"Right", ScriptEvent::ExtendedKey, 77},
    {"Home", ScriptEvent::ExtendedKey, 71}, {"End", ScriptEvent::ExtendedKey, 79},
    {"PgUp", ScriptEvent::ExtendedKey, 73}, {"PgDn", ScriptEvent::ExtendedKey, 81},
    {"Ins", ScriptEvent::ExtendedKey, 82}, {"Del", ScriptEvent::ExtendedKey, 83},
    {"C-Left", ScriptEvent::ExtendedKey, 115}, {"C-Right", ScriptEvent::ExtendedKey, 116},
    {"C-Home", ScriptEvent::ExtendedKey, 119}, {"C-End", ScriptEvent::ExtendedKey, 117},
    {"C-PgUp", ScriptEvent::ExtendedKey, 132}, {"C-PgDn", ScriptEvent::ExtendedKey, 118},
};

const char* nameOf(ScriptEvent::Type type, uint8_t code)
{
    for (const KeyName& key : keyNames)
        if (key.type == type && key.code == code)
            return key.name;
    return nullptr;
}

const char* buttonName(uint8_t button)
{
    if (button == MouseButton::Left) return "L";
    if (button == MouseButton::Right) return "R";
    if (button == MouseButton::Middle) return "M";
    return nullptr;
}

// The canonical script text of the events.
std::string canonicalText(const std::vector<ScriptEvent>& events)
{
    std::string text;
    for (const ScriptEvent& e : events) {
        if (e.ahead)
            text += "<Ahead>";
        switch (e.type) {
        case ScriptEvent::Key:
            if (const char* name = nameOf(ScriptEvent::Key, e.code)) {
                text += std::string("<") + name + ">";
            } else {
                // The character that the CP437 byte shows; the parser maps it back.
                char32_t character = cp437ToUnicode(e.code);
                check(unicodeToCp437(character) == e.code);
                appendUtf8(text, character);
            }
            break;
        case ScriptEvent::ExtendedKey: {
            const char* name = nameOf(ScriptEvent::ExtendedKey, e.code);
            check(name != nullptr);
            text += std::string("<") + name + ">";
            break;
        }
        case ScriptEvent::MouseMotion:
            text += "<Mouse:" + std::to_string(e.dx) + "," + std::to_string(e.dy) + ">";
            break;
        case ScriptEvent::Pointer:
            text += "<Pointer:" + std::to_string(e.x) + "," + std::to_string(e.y) + ">";
            break;
        case ScriptEvent::MousePress:
        case ScriptEvent::MouseRelease: {
            const char* button = buttonName(e.button);
            check(button != nullptr);
            text += std::string(e.type == ScriptEvent::MousePress ? "<Press:" : "<Release:") + button + ">";
            break;
        }
        case ScriptEvent::Snap: text += "<Snap>"; break;
        case ScriptEvent::Close: text += "<Close>"; break;
        case ScriptEvent::EndSignal:
            check(e.code == SIGTERM || e.code == SIGHUP);
            text += e.code == SIGHUP ? "<Hup>" : "<Term>";
            break;
        default: check(false);
        }
    }
    return text;
}

bool sameEvents(const std::vector<ScriptEvent>& a, const std::vector<ScriptEvent>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].type != b[i].type || a[i].code != b[i].code || a[i].dx != b[i].dx || a[i].dy != b[i].dy ||
            a[i].x != b[i].x || a[i].y != b[i].y || a[i].button != b[i].button || a[i].ahead != b[i].ahead)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    std::string_view script(reinterpret_cast<const char*>(data), size);
    ScriptParse parsed = parseKeyScript(script);
    if (!parsed.error.empty()) {
        check(parsed.events.empty());
        return 0;
    }
    for (const ScriptEvent& e : parsed.events) {
        // Mouse counts have at most seven characters with the sign.
        check(e.dx >= -999999 && e.dx <= 9999999 && e.dy >= -999999 && e.dy <= 9999999);
        if (e.type != ScriptEvent::MouseMotion)
            check(e.dx == 0 && e.dy == 0);
        // Pointer places likewise.
        check(e.x >= -999999 && e.x <= 9999999 && e.y >= -999999 && e.y <= 9999999);
        if (e.type != ScriptEvent::Pointer)
            check(e.x == 0 && e.y == 0);
    }
    std::string canonical = canonicalText(parsed.events);
    ScriptParse again = parseKeyScript(canonical);
    check(again.error.empty());
    check(sameEvents(parsed.events, again.events));

    // The events through the key source until the script runs out: a motion event gives at most
    // one cursor key per axis, every other key event takes a scripted event of its own.
    // Snapshots write nothing without a directory.
    // Only the modules that the input reaches start afresh (a full reset would cost most of the time).
    resetTextScreen();
    resetKeyboard();
    resetKeySource();
    resetMouseDriver();
    useBackend(headlessBackend());
    startHeadless(HeadlessOptions{}, parsed.events);
    initKeySource();
    // Inputs of odd length run with "Maus zeigt" on, read as the drawing screen reads.
    const bool pointing = size % 2 == 1;
    setExtra(Extra::MousePoints, pointing);
    std::size_t reads = 0;
    try {
        for (;;) {
            KeyEvent e = pointing ? readKeyOrDragEvent() : readKeyEvent();
            check(++reads <= 2 * parsed.events.size());
            check(e.character != 27 || e.key != Key::None);
            // A pointed event says where; a click is an Enter, a press or drag no key at all.
            check(e.pointing == Pointing::None || (pointing && e.at.known));
            if (e.pointing == Pointing::Click)
                check(e.character == 27 && e.key == Key::Enter);
            if (e.pointing == Pointing::Press || e.pointing == Pointing::Drag)
                check(e.character == 0 && e.key == Key::None);
            if (e.pointing != Pointing::None)
                check(e.at.x >= 0 && e.at.x < 640 && e.at.y >= 0 && e.at.y < 350 && e.at.column >= 1 &&
                      e.at.column <= 80 && e.at.row >= 1 && e.at.row <= 25);
        }
    } catch (const ProgramExit& exit) {
        // The script runs out (3), unless a close (nothing asks here, so it ends at once) or a
        // signal ends the program first.
        int expected = 3;
        for (const ScriptEvent& e : parsed.events)
            if (e.type == ScriptEvent::Close || e.type == ScriptEvent::EndSignal) {
                expected = e.type == ScriptEvent::Close ? 0 : 128 + e.code;
                break;
            }
        check(exit.exitCode == expected);
    }
    return 0;
}
