// The headless backend: no display; input comes from a key script, and the screens are
// written as snapshot files. Tests drive the real program with it in-process; scripts use
// it through `brelux --headless --keys ...`.
#pragma once

#include "platform/backend.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ScriptEvent {
    // Close: the window's close button; EndSignal: SIGTERM (code 15) or SIGHUP (1) as the
    // terminal backend handles them.
    // Pointer: the pointer stands at (x, y), pixels of the screen shown (text 640x400, graphics
    // 640x350), as a window reports it; outside them it is off the picture.
    enum Type { Key, ExtendedKey, MouseMotion, MousePress, MouseRelease, Pointer, Snap, Close, EndSignal };
    Type type = Key;
    uint8_t code = 0;     // the CP437 byte, control code or scan code
    int dx = 0, dy = 0;   // mouse motion in mickeys
    int x = 0, y = 0;     // Pointer: the place
    uint8_t button = 0;   // MouseButton bit
    bool ahead = false;   // delivered together with the event before it
};

struct ScriptParse {
    std::vector<ScriptEvent> events;
    std::string error;    // empty when the script is valid; else names the token and position
};

// Parses the key script syntax (characters, <Named> keys, mouse and pointer tokens, <Snap>,
// <Ahead>).
// A character without a key of its own (no CP437 form, or NUL) types "?".
ScriptParse parseKeyScript(std::string_view script);

// Hands a scripted key or mouse event to the keyboard and the mouse driver (<Snap>: nothing).
void deliverScriptInput(const ScriptEvent& event);

struct HeadlessOptions {
    std::string screenDir;   // where snapshots go; empty: no files
    bool pauseSnaps = false; // every pause writes pause-NNN snapshots
    bool mouse = true;       // a mouse driver is installed
};

const Backend& headlessBackend();
// Sets the options and the script and starts counting snapshots from 1.
void startHeadless(const HeadlessOptions& options, std::vector<ScriptEvent> script);
// True when every scripted event has been delivered.
bool headlessScriptFinished();
// Called with the index of every scripted event as it is delivered (nullptr: nobody); for tests
// that watch the program's progress. It stays set across startHeadless.
void setHeadlessObserver(void (*observer)(std::size_t eventIndex));
// Writes NAME.txt, NAME.attr and NAME.png into the screen directory (nothing without one).
void writeHeadlessSnapshot(const std::string& name);
// Keeps the screens as they are now (the end of the program) and writes the final snapshot
// (final.*) when a screen directory is set.
void finishHeadless();
// Shows the screens again as finishHeadless kept them (tests read them after the run).
void restoreFinalScreen();

// The text screen as 25 UTF-8 lines with trailing blanks removed, each ending in '\n'.
std::string textScreenUtf8();
// The attributes as 25 lines of 80 two-digit hexadecimal numbers separated by blanks.
std::string textScreenAttributes();
