#include "platform/terminal/terminal.h"

#include <cstdio>

namespace {

bool openNotBuilt()
{
    std::fprintf(stderr, "brelux: the terminal backend is not built yet; use --headless\n");
    return false;
}

void nothing() {}
void nothingWait(int) {}

const Backend backend{"terminal", openNotBuilt, nothing, nothing, nothingWait, nothingWait, nothing, nothing};

} // namespace

const Backend& terminalBackend() { return backend; }
bool terminalBackendAvailable() { return false; }
