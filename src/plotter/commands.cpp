#include "plotter/commands.h"

#include <string>

// Placeholder until the plotter commands land.
namespace {
bool active = false;
PlotterDialect dialect = PlotterDialect::EpsonHi80;
std::string title;
}
bool& plotOutputActive() { return active; }
PlotterDialect& plotterDialect() { return dialect; }
std::string& plotTitle() { return title; }
void selectPen(int) {}
void plotPoint(double, double) {}
void plotLine(double, double, double, double) {}
void plotLabel(double, double, std::string_view) {}
void plotCurveOpening() {}
void plotCurveVertex(double, double) {}
void plotCurveStepVertex(int16_t, int16_t) {}
void plotCurveClosing(int16_t, int16_t) {}
void endPlot() { active = false; }
void resetPlotter() { active = false; dialect = PlotterDialect::EpsonHi80; title.clear(); }
