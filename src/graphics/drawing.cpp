#include "graphics/drawing.h"

// Placeholder until the drawing layer lands.
namespace {
WorldWindow window;
AffineMap maps[4];
}
void composeMaps(const AffineMap&, const AffineMap&, AffineMap&) {}
void applyMap(const AffineMap&, double x, double y, double& ox, double& oy) { ox = x; oy = y; }
void setWorldWindow(double, double, double, double) {}
void mapWorldRectangle(double, double, double, double, double, double, double, double) {}
void worldToScreen(double&, double&) {}
void screenToWorld(double sx, double sy, double& x, double& y) { x = sx; y = sy; }
void worldToPlotter(double, double, int16_t& px, int16_t& py) { px = py = 0; }
int16_t roundHalfEven(double) { return 0; }
void selectColour(int) {}
int currentColour() { return 1; }
void drawPoint(double, double, int) {}
void drawLine(double, double, double, double, int) {}
void drawText(double, double, std::string_view, int) {}
void drawCross(double, double, double, double, int) {}
const WorldWindow& worldWindow() { return window; }
AffineMap& normaliseMap() { return maps[0]; }
AffineMap& screenDeviceMap() { return maps[1]; }
AffineMap& rectangleMap() { return maps[2]; }
AffineMap& plotterMap() { return maps[3]; }
void recomposeMaps() {}
void setColourCount(int) {}
void resetDrawingLayer() {}
