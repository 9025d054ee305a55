#include "platform/window/window.h"

#include <cstdio>

namespace {

bool openNotBuilt()
{
    std::fprintf(stderr, "brelux: the window backend is not built yet; use --headless\n");
    return false;
}

void nothing() {}
void nothingWait(int) {}

const Backend backend{"window", openNotBuilt, nothing, nothing, nothingWait, nothingWait, nothing, nothing};

} // namespace

const Backend& windowBackend() { return backend; }
bool windowBackendAvailable() { return false; }
