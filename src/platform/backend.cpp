#include "platform/backend.h"

#include "platform/headless/headless.h"
#include "platform/keyboard.h"
#include "platform/terminal/terminal.h"
#include "platform/window/window.h"

#include <chrono>

namespace {

const Backend* active = nullptr;

} // namespace

void useBackend(const Backend& backend) { active = &backend; }

const Backend& activeBackend() { return active ? *active : headlessBackend(); }

const Backend* findBackend(std::string_view name)
{
    if (name == "headless")
        return &headlessBackend();
    if (name == "window")
        return &windowBackend();
    if (name == "terminal")
        return &terminalBackend();
    return nullptr;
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
        if (&backend == &headlessBackend()) {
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
