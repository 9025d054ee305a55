#include "app/help.h"

// Placeholder until the help viewer lands.
void showHelp(int, int16_t) {}
