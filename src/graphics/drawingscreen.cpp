#include "graphics/drawingscreen.h"

// Placeholder until the drawing command lands.
void showDrawing(bool, int) {}
