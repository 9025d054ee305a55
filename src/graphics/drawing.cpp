#include "graphics/drawing.h"

// Placeholder until the drawing layer lands.
void setWorldWindow(double, double, double, double) {}
void mapWorldRectangle(double, double, double, double, double, double, double, double) {}
