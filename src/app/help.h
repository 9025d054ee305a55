// The help viewer: pages from CP437 text files in info/, shown page by page with colour codes.
#pragma once

#include <cstdint>

// Topic 0 "info", 1 "menu", 2 "neuelm"; shows info/<topic><number>.txt.
void showHelp(int topic, int16_t number);
