// Plotter command output: while a plot runs every drawing primitive and every smooth curve
// also writes its figure as HP-GL or Epson HI-80 commands to the plotter channel, and the
// plot set-up writes its commands through the forms below. Nothing is written while
// plotOutputActive() is false. Lines end with CR LF.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum class PlotterDialect { HpGl, EpsonHi80 };

bool& plotOutputActive();
PlotterDialect& plotterDialect();
// The title of the current plot, CP437, at most 64 characters.
std::string& plotTitle();

// The channel: the DOS device the plotter is on ("LPT1"), opened for writing (false: an
// error is pending), closed, and its pending output error collected (0: none; clears it).
std::string_view plotterDevice();
bool openPlotterChannel();
void closePlotterChannel();
int collectPlotterError();

// Plotter forms of the drawing primitives, in plotter units (the drawing layer converts). A
// point or line that the plot already has in the current pen is not drawn again. A label's
// umlauts and sharp s go out as the letter pairs ae, oe, ue, Ae, Oe, Ue and ss (plotters have
// no code page 437).
void selectPen(int pen);
void plotPoint(int16_t px, int16_t py);
void plotLine(int16_t ax, int16_t ay, int16_t bx, int16_t by);
void plotLabel(int16_t px, int16_t py, std::string_view text);
// A curve as a polyline in plotter units: its first point (pen up), each point the pen draws
// to, a point it moves to with the pen up (where a cut curve comes back into the plot area),
// and its end. HP-GL draws the curve's straight steps, the Epson HI-80 its given points.
void plotCurveStart(int16_t px, int16_t py);
void plotCurveDraw(int16_t px, int16_t py);
void plotCurveJump(int16_t px, int16_t py);
void plotCurveEnd();

// Set-up forms, in plotter coordinates.
// Plotter start: "IN ;" "PS 4;" (HP-GL) or "DF".
void plotStart();
// Pen move while positioning the pen interactively.
void plotPenMove(int16_t x, int16_t y);
// Pen mark at the current position (key "+" while positioning).
void plotPenMark();
// Move to the preset origin when the pen was not positioned.
void plotMoveToOrigin(int16_t x, int16_t y);
// The origin at (x, y): HP-GL scaling points and user scale, Epson HI-80 "OR".
void plotOrigin(int16_t x, int16_t y);
// Character size from the plot area, in plotter units (HP-GL writes them in cm: units/600).
void plotCharacterSize(int16_t widthUnits, int16_t heightUnits);
// Label direction along the plot's x axis (ax, ay) (HP-GL writes ax/1000, ay/1000).
void plotLabelDirection(int16_t ax, int16_t ay);
// Speed, at the end of the set-up.
void plotSpeed();

// Ends the plot: end commands while plot output is on, channel closed, output off.
void endPlot();
// Back to the state at program start.
void resetPlotter();
