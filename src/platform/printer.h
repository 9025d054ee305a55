// The plotter channel on the printer port. A DOS device name ("LPT1") stands for a host path:
// the environment variable BRELUX_LPT1 when it is set (a printer device, a named pipe or a
// file), else the file LPT1.PLT in the current directory, emptied when the channel opens.
// Every write reaches the device before it returns. A device that takes nothing for the write
// timeout (a plotter that hangs, a pipe nobody reads) fails the write with ETIMEDOUT; while it
// waits, input is delivered, so that an end signal ends the program. A failure becomes the
// pending output error, which is collected once; until then later writes are skipped.
#pragma once

#include <string>
#include <string_view>

// The host path for a device name: $BRELUX_<NAME> when set and not empty, else <NAME>.PLT.
std::string printerDevicePath(std::string_view device);
// Opens the channel for writing (closing one still open); false when it failed (error pending).
bool openPrinterChannel(std::string_view device);
bool printerChannelOpen();
// Writes the bytes unchanged; skipped while an error is pending. Writing to a closed channel
// is an error of its own.
void printerWrite(std::string_view text);
// The text followed by CR LF, in one write.
void printerWriteLine(std::string_view text = {});
// Closes the channel (nothing when it is closed); a failing close becomes the pending error.
void closePrinterChannel();
// The pending output error (an errno value) or 0; collecting it clears it.
int takePrinterError();
// Closed, no error pending (the write timeout stays).
void resetPrinter();
// How long a write may wait without the device taking a byte, in milliseconds (5000; tests
// shorten it).
void setPrinterWriteTimeout(int milliseconds);
int printerWriteTimeout();
