// The display and input backend: one record of function pointers that each backend
// (headless, window, terminal) fills in. The program never calls a backend directly; it
// waits, polls and pauses through the functions below, which call the active backend.
#pragma once

struct Backend {
    const char* name;
    // Opens the display; false (after printing one clear line to stderr) when it cannot.
    bool (*open)();
    // Shows the current text or graphics screen if it changed since the last present.
    void (*present)();
    // Delivers input that is already there to the keyboard and mouse driver, without waiting.
    void (*pollInput)();
    // Blocks until input arrived and delivers it, or until timeoutMs passed (negative: no
    // limit). A backend may return earlier when its picture needs drawing (a blink is due).
    void (*waitInput)(int timeoutMs);
    // The program pauses for the given milliseconds (a message stays on screen meanwhile).
    void (*pause)(int milliseconds);
    // The program is ending; called once before the exit handler clears the screen.
    void (*ending)();
    // Gives the display back (terminal restored, window closed).
    void (*close)();
};

// Thrown only by endProgram and caught only by the program's run function: the one way
// to leave the program from any depth (script ran out, window closed, signal).
struct ProgramExit {
    int exitCode;
};

// Makes `backend` the active one. The start-up (or a test) chooses one before any input or
// output: this layer does not know the backends, which are built beside it.
void useBackend(const Backend& backend);
const Backend& activeBackend();

// Program side: deliver pending input, wait for input (the screen is shown first; callers look
// again whether what came completes what they wait for), pause in milliseconds.
void pollInput();
void waitForInput();
void pauseMilliseconds(int milliseconds);
// A pause that a key ends early; the key is taken (an extended key with its scan code). True
// when a key ended it. Under the headless backend, whose time is the key script, only a key
// already waiting ends it; otherwise it is the ordinary pause.
bool pauseUnlessKey(int milliseconds);

// Ends the program from anywhere with the exit code (unwinds to the run function).
[[noreturn]] void endProgram(int exitCode);
// A backend's request to end from outside the program (the window's close button): the
// program's handler decides (it may ask the user, with input read meanwhile) and returns true
// to end; without a handler it ends at once. Ends through endProgram(exitCode).
void requestProgramEnd(int exitCode);
void setProgramEndHandler(bool (*handler)());
