#include "platform/backend.h"

#include "platform/headless/headless.h"
#include "platform/terminal/terminal.h"
#include "platform/window/window.h"

namespace {

const Backend* active = nullptr;

// How long one wait blocks before the caller looks again (ms).
constexpr int waitSliceMs = 50;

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
    backend.waitInput(waitSliceMs);
}

void pauseMilliseconds(int milliseconds)
{
    const Backend& backend = activeBackend();
    backend.present();
    backend.pause(milliseconds);
}

void endProgram(int exitCode) { throw ProgramExit{exitCode}; }
