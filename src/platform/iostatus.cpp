#include "platform/iostatus.h"

namespace {

int pendingStatus = 0;

} // namespace

void setIoStatus(int status) { pendingStatus = status; }

int takeIoStatus()
{
    int status = pendingStatus;
    pendingStatus = 0;
    return status;
}
