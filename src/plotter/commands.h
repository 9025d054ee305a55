// Plotter command output: while a plot runs every drawing primitive and every smooth curve
// also writes its figure as HP-GL or Epson HI-80 commands to the plotter channel.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum class PlotterDialect { HpGl, EpsonHi80 };

bool& plotOutputActive();
PlotterDialect& plotterDialect();
// The title of the current plot, CP437, at most 64 characters.
std::string& plotTitle();

// Plotter forms of the drawing primitives, with world coordinates.
void selectPen(int pen);
void plotPoint(double x, double y);
void plotLine(double x1, double y1, double x2, double y2);
void plotLabel(double x, double y, std::string_view text);
// Curve pieces: the opening, every given point (Epson HI-80 only), the start point of each
// straight step (HP-GL only), and the closing with the last point (plotter coordinates).
void plotCurveOpening();
void plotCurveVertex(double x, double y);
void plotCurveStepVertex(int16_t px, int16_t py);
void plotCurveClosing(int16_t px, int16_t py);
// Ends the plot: end commands while plot output is on, channel closed, output off.
void endPlot();
// Back to the state at program start.
void resetPlotter();
