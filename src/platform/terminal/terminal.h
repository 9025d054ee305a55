// The terminal backend: the program in a text terminal through terminfo (ncurses). The text
// screen as character cells, the graphics screen in braille, keys and xterm mouse reports
// decoded to the program's codes; the terminal is given back as it was on every way out.
#pragma once

#include "platform/backend.h"

const Backend& terminalBackend();
// True when this backend can run here: stdin and stdout are terminals and TERM names a known
// terminal type with cursor addressing (used by the start-up to pick a default).
bool terminalBackendAvailable();
