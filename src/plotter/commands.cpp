#include "plotter/commands.h"

#include "platform/printer.h"
#include "platform/resets.h"

#include <cstdio>
#include <new>
#include <string>
#include <unordered_set>

namespace {

struct PlotterState {
    bool active = false;
    PlotterDialect dialect = PlotterDialect::EpsonHi80;
    std::string title;
};

// A point or line of the plot in plotter units: both ends (a point twice), the pen.
struct Figure {
    uint64_t ends = 0;
    int pen = 0;
    bool line = false;
    bool operator==(const Figure&) const = default;
};

struct FigureHash {
    std::size_t operator()(const Figure& f) const
    {
        return std::hash<uint64_t>{}(f.ends ^ (static_cast<uint64_t>(f.pen * 2 + f.line) << 61) ^
                                     static_cast<uint64_t>(f.pen * 2 + f.line) * 0x9E3779B97F4A7C15ull);
    }
};

// What the current plot has drawn, so that nothing is drawn twice in the same pen (a ray held
// between two mirrors runs over the same lines again and again).
struct DrawnFigures {
    int pen = 0;
    std::unordered_set<Figure, FigureHash> figures;
};

PlotterState state;
DrawnFigures drawn;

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

uint64_t endBits(int16_t x, int16_t y)
{
    return static_cast<uint64_t>(static_cast<uint16_t>(x)) << 16 | static_cast<uint16_t>(y);
}

// True the first time the figure comes in the current pen. A line is the same whichever way
// it runs. When there is no memory left to note it, it is drawn again rather than lost.
bool firstTime(int16_t ax, int16_t ay, int16_t bx, int16_t by, bool line)
{
    uint64_t a = endBits(ax, ay), b = endBits(bx, by);
    if (a > b)
        std::swap(a, b);
    try {
        return drawn.figures.insert(Figure{a << 32 | b, drawn.pen, line}).second;
    } catch (const std::bad_alloc&) {
        return true;
    }
}

// The label text as plotters read it: umlauts and sharp s (code page 437) as letter pairs.
std::string plotterText(std::string_view text)
{
    std::string out;
    for (char c : text) {
        switch (static_cast<uint8_t>(c)) {
        case 0x84: out += "ae"; break;
        case 0x94: out += "oe"; break;
        case 0x81: out += "ue"; break;
        case 0x8E: out += "Ae"; break;
        case 0x99: out += "Oe"; break;
        case 0x9A: out += "Ue"; break;
        case 0xE1: out += "ss"; break;
        default: out += c; break;
        }
    }
    return out;
}

// A new plot starts with nothing drawn.
void forgetDrawnFigures() { drawn = DrawnFigures{}; }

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
    drawn.pen = pen;
    emit(hpgl() ? line("SP " + integer(pen) + ";") : line("SP" + integer(pen)));
}

void plotPoint(int16_t px, int16_t py)
{
    if (!state.active)
        return;
    if (!firstTime(px, py, px, py, false))
        return;
    if (hpgl())
        emit(line("PA,PU " + pair(px, py) + ";") + line("PA,PD " + pair(px, py) + ";") + line("PR 1,1;PU ;"));
    else
        emit(line("MA " + pair(px, py)) + line("DR 1,1"));
}

void plotLine(int16_t ax, int16_t ay, int16_t bx, int16_t by)
{
    if (!state.active)
        return;
    if (!firstTime(ax, ay, bx, by, true))
        return;
    if (hpgl())
        emit(line("PA,PU " + pair(ax, ay) + ",PA,PD " + pair(ax, ay) + "," + pair(bx, by) + "; PU ;"));
    else
        emit(line("VA0," + pair(ax, ay) + "," + pair(bx, by)));
}

void plotLabel(int16_t px, int16_t py, std::string_view text)
{
    if (!state.active)
        return;
    if (hpgl())
        emit(line("PA,PU " + pair(px, py) + ";") + line("LB" + plotterText(text) + endOfText + "VS ;"));
    else
        emit(line("MA " + pair(px, py)) + line("LA" + plotterText(text)));
}

void plotCurveStart(int16_t px, int16_t py) { emit((hpgl() ? "PA,PU, " : "VA0,") + pair(px, py)); }

void plotCurveDraw(int16_t px, int16_t py) { emit((hpgl() ? ",PD " : ",") + pair(px, py)); }

void plotCurveJump(int16_t px, int16_t py)
{
    emit(hpgl() ? ",PU " + pair(px, py) : std::string(lineEnd) + "VA0," + pair(px, py));
}

void plotCurveEnd() { emit(hpgl() ? line(",PU;") : line("")); }

void plotStart()
{
    forgetDrawnFigures();
    emit(hpgl() ? line("IN ;") + line("PS 4;") : line("DF"));
}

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
    forgetDrawnFigures();
}

void resetPlotter()
{
    state = PlotterState{};
    forgetDrawnFigures();
}
