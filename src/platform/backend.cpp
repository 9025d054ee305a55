#include "platform/backend.h"

#include "platform/keyboard.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

const Backend* active = nullptr;
bool (*theEndHandler)() = nullptr;
bool theEndAsked = false;  // the handler is running (it reads input, which may bring another request)

// Clears theEndAsked however the handler is left (also by endProgram from inside it).
struct EndAsking {
    EndAsking() { theEndAsked = true; }
    ~EndAsking() { theEndAsked = false; }
};

} // namespace

void useBackend(const Backend& backend) { active = &backend; }

const Backend& activeBackend()
{
    if (!active) {  // a programming error: say so rather than crash somewhere deeper
        std::fputs("brelux: no backend chosen (useBackend comes before any input or output)\n", stderr);
        std::abort();
    }
    return *active;
}

void pollInput() { activeBackend().pollInput(); }

void waitForInput()
{
    const Backend& backend = activeBackend();
    backend.present();
    backend.waitInput(-1);
}

void pauseMilliseconds(int milliseconds)
{
    const Backend& backend = activeBackend();
    backend.present();
    backend.pause(milliseconds);
}

bool pauseUnlessKey(int milliseconds)
{
    const Backend& backend = activeBackend();
    backend.present();
    backend.pollInput();
    if (!keyPressed()) {
        if (std::string_view(backend.name) == "headless") {  // its time is the key script
            backend.pause(milliseconds);
            return false;
        }
        using Clock = std::chrono::steady_clock;
        const Clock::time_point end = Clock::now() + std::chrono::milliseconds(milliseconds);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            if (left.count() <= 0)
                return false;
            backend.waitInput(static_cast<int>(left.count()));
            if (keyPressed())
                break;
        }
    }
    if (readKey() == 0)
        readKey();
    return true;
}

void endProgram(int exitCode) { throw ProgramExit{exitCode}; }

void requestProgramEnd(int exitCode)
{
    // A second request while the handler asks ends at once.
    if (!theEndHandler || theEndAsked)
        endProgram(exitCode);
    bool end = false;
    {
        const EndAsking asking;
        end = theEndHandler();
    }
    if (end)
        endProgram(exitCode);
}

void setProgramEndHandler(bool (*handler)()) { theEndHandler = handler; }
