// The scene of a drawing (the axis with its scale marks, the light source and every element's
// symbol) and the straight pieces of the ray paths. While plotting the scene adds the plot
// title and a height scale; everything reaches the plotter through the drawing layer.
#pragma once

#include "bench/model.h"

// Opens (or clears) the graphics screen and draws axis, light source and all element symbols.
// Leaves the graphics mode open.
void drawScene();
// The axis: a mark every 20 bench units (dots on the screen; crosses and numbers while
// plotting, with a height scale every 20 height units at the left edge).
void drawAxis();
// The bench x range outside which a ray piece with both ends on one side draws nothing: the
// screen's columns widened by two pixels each way; everything while plotting or in text mode.
void visibleBenchRange(double& low, double& high);
// One straight piece of a ray from height v at bench x1 to height w at bench x2.
void drawRaySegment(const RayVector& v, const RayVector& w, double x1, double x2, int colour);
