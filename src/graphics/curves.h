// Smooth curves through points: a chord-length Hermite spline drawn as short straight steps
// while the points arrive (only three points of history are kept). While plotting, HP-GL gets
// the same steps and the Epson HI-80 dialect every given point in one command, both cut to
// the plot area.
#pragma once

#include <cstdint>

// Opens a curve in `colour` (a drawing-layer colour number); writes the plotter's curve opening.
void beginCurve(int colour);
// Adds a point in world coordinates; a point on the same screen spot as the last one is dropped
// on the screen (the Epson HI-80 plotter still receives it).
void addCurvePoint(double x, double y);
// Draws the last piece and closes the curve on the plotter.
void endCurve();

// What the open (or last) curve drew on the screen, counted since beginCurve; for tests.
struct CurveStatistics {
    int pieces = 0;          // curve pieces drawn (a two-point curve counts one)
    int steps = 0;           // straight steps of all pieces
    int lastPieceSteps = 0;  // straight steps of the piece drawn last
    double lastStepEndX = 0.0, lastStepEndY = 0.0;  // where the last step ended (pixels)
};
const CurveStatistics& curveStatistics();

// Back to the state at program start.
void resetCurves();
