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
// The curve through `count` points (world coordinates) in `colour`: what beginCurve,
// addCurvePoint for each and endCurve draw, record and plot. A short curve that falls into one
// pixel column is drawn at once, without the work of its pieces one by one.
void drawCurve(int colour, const double* x, const double* y, int count);

// What the open (or last) curve drew on the screen, counted since beginCurve; for tests.
struct CurveStatistics {
    int pieces = 0;          // curve pieces drawn (a two-point curve counts one)
    int steps = 0;           // straight steps of all pieces
    int lastPieceSteps = 0;  // straight steps of the piece drawn last
    double lastStepEndX = 0.0, lastStepEndY = 0.0;  // where the last step ended (pixels)
    int provenFromPoints = 0;  // pieces drawn as one vertical line before any tangent was made
    bool fromKeptRows = false;  // drawn in the rows kept from an earlier curve of its heights
};
const CurveStatistics& curveStatistics();

// For tests: false draws every curve piece in its straight steps, also where they all fall into
// one pixel column and make one vertical line (true at program start).
void setCurveColumnMerging(bool on);
// For tests: false leaves the one-column test of a piece to its cubic alone, without the quick
// test on its points that comes first (true at program start); the same pixels and record.
void setCurvePointProof(bool on);

// For tests: false tests every curve handed over at once in full, without taking up the rows
// of an earlier one of the same heights that lay in one column (true at program start); the
// same pixels and record.
void setCurveRowReuse(bool on);

// Back to the state at program start.
void resetCurves();
