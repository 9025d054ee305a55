#include "plotter/commands.h"

#include "graphics/drawing.h"
#include "platform/printer.h"
#include "platform/resets.h"

#include <cstdio>
#include <string>

namespace {

struct PlotterState {
    bool active = false;
    PlotterDialect dialect = PlotterDialect::EpsonHi80;
    std::string title;
};

PlotterState state;

constexpr std::string_view lineEnd = "\r\n";
constexpr char endOfText = '\x03';

bool hpgl() { return state.dialect == PlotterDialect::HpGl; }

std::string integer(int value) { return std::to_string(value); }

// 4 decimals right-aligned in 8 characters.
std::string real(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%8.4f", value);
    return text;
}

std::string pair(int x, int y) { return integer(x) + "," + integer(y); }

// One command text, in one write, only while plot output is on.
void emit(const std::string& text)
{
    if (state.active)
        printerWrite(text);
}

std::string line(const std::string& text) { return text + std::string(lineEnd); }

const ResetRegistration registration{ResetLayer::Plotter, "commands", resetPlotter};

} // namespace

bool& plotOutputActive() { return state.active; }
PlotterDialect& plotterDialect() { return state.dialect; }
std::string& plotTitle() { return state.title; }

std::string_view plotterDevice() { return "LPT1"; }
bool openPlotterChannel() { return openPrinterChannel(plotterDevice()); }
void closePlotterChannel() { closePrinterChannel(); }
int collectPlotterError() { return takePrinterError(); }

void selectPen(int pen)
{
    emit(hpgl() ? line("SP " + integer(pen) + ";") : line("SP" + integer(pen)));
}

void plotPoint(double x, double y)
{
    if (!state.active)
        return;
    int16_t px, py;
    worldToPlotter(x, y, px, py);
    if (hpgl())
        emit(line("PA,PU " + pair(px, py) + ";") + line("PA,PD " + pair(px, py) + ";") + line("PR 1,1;PU ;"));
    else
        emit(line("MA " + pair(px, py)) + line("DR 1,1"));
}

void plotLine(double x1, double y1, double x2, double y2)
{
    if (!state.active)
        return;
    int16_t ax, ay, bx, by;
    worldToPlotter(x1, y1, ax, ay);
    worldToPlotter(x2, y2, bx, by);
    if (hpgl())
        emit(line("PA,PU " + pair(ax, ay) + ",PA,PD " + pair(ax, ay) + "," + pair(bx, by) + "; PU ;"));
    else
        emit(line("VA0," + pair(ax, ay) + "," + pair(bx, by)));
}

void plotLabel(double x, double y, std::string_view text)
{
    if (!state.active)
        return;
    int16_t px, py;
    worldToPlotter(x, y, px, py);
    if (hpgl())
        emit(line("PA,PU " + pair(px, py) + ";") + line("LB" + std::string(text) + endOfText + "VS ;"));
    else
        emit(line("MA " + pair(px, py)) + line("LA" + std::string(text)));
}

void plotCurveOpening() { emit(hpgl() ? "PA,PU, " : "VA0"); }

void plotCurveVertex(double x, double y)
{
    if (!state.active || hpgl())
        return;
    int16_t px, py;
    worldToPlotter(x, y, px, py);
    emit("," + pair(px, py));
}

void plotCurveStepVertex(int16_t px, int16_t py)
{
    if (hpgl())
        emit(pair(px, py) + ",PD ");
}

void plotCurveClosing(int16_t px, int16_t py)
{
    emit(hpgl() ? line(pair(px, py) + ",PU;") : line(""));
}

void plotStart() { emit(hpgl() ? line("IN ;") + line("PS 4;") : line("DF")); }

void plotPenMove(int16_t x, int16_t y)
{
    emit(hpgl() ? line("PA,PU " + pair(x, y) + ";") : line("MA " + pair(x, y)));
}

void plotPenMark() { emit(hpgl() ? line("PD;PU;") : line("DR 0,0")); }

void plotMoveToOrigin(int16_t x, int16_t y)
{
    emit(hpgl() ? line("PA " + pair(x, y) + ";") : line("MA " + pair(x, y)));
}

void plotOrigin(int16_t x, int16_t y)
{
    // The scaling point P2 300 units further (wider than 16 bits near the edge of the range).
    if (hpgl())
        emit(line("IP " + pair(x, y) + "," + pair(x + 300, y + 300) + ";") + line("SC 0,300,0,300;"));
    else
        emit(line("OR"));
}

void plotCharacterSize(int16_t widthUnits, int16_t heightUnits)
{
    if (hpgl())
        emit(line("SI " + real(widthUnits / 600.0) + "," + real(heightUnits / 600.0) + ";"));
    else
        emit(line("SI " + pair(heightUnits, widthUnits)));
}

void plotLabelDirection(int16_t ax, int16_t ay)
{
    if (hpgl())
        emit(line("DI " + real(ax / 1000.0) + "," + real(ay / 1000.0) + ";"));
    else
        emit(line("DI " + pair(ax, ay)));
}

void plotSpeed() { emit(hpgl() ? line("VS ;") : line("VS1")); }

void endPlot()
{
    if (state.active)
        emit(hpgl() ? line("IN; SP;") : line("DF") + line("CH"));
    closePrinterChannel();
    state.active = false;
}

void resetPlotter() { state = PlotterState{}; }
