/*
 * Holds a single status between the operation that sets it and takeIoStatus; setting again
 * replaces an unread one.
 */
#include "platform/iostatus.h"

#include "platform/resets.h"

namespace {

int pendingStatus = 0;

const ResetRegistration registration{ResetLayer::Platform, "iostatus", [] { pendingStatus = 0; }};

} // namespace

void setIoStatus(int status) { pendingStatus = status; }

int takeIoStatus()
{
    int status = pendingStatus;
    pendingStatus = 0;
    return status;
}
