// The error status of the last file operation, as the program reads it once after an
// operation that can fail: 0 for success, else an error code. Reading it resets it.
#pragma once

void setIoStatus(int status);
int takeIoStatus();
