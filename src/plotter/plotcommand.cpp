#include "plotter/plotcommand.h"

// Placeholder until the plot command lands.
void plotCommand() {}
