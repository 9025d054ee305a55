#include "app/plotcommand.h"

#include "bench/model.h"
#include "graphics/drawing.h"
#include "graphics/drawingscreen.h"
#include "graphics/raytrace.h"
#include "platform/backend.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/lineinput.h"
#include "platform/textscreen.h"
#include "plotter/commands.h"
#include "ui/keysource.h"
#include "ui/screen.h"

#include <cmath>
#include <string>

namespace {

constexpr std::size_t titleLength = 64;
constexpr uint8_t setupAttribute = 0x74;  // red on light grey

struct PlotArea {
    double left = 0.0, right = 1.0;    // u, ascending
    double bottom = 1.0, top = 0.0;    // v, bottom the larger (v grows downwards)
};

// The unit square onto plotter units, the plotter's y axis upwards.
AffineMap defaultPlotterMap(PlotterDialect dialect)
{
    AffineMap map;
    double width = dialect == PlotterDialect::HpGl ? 10040.0 : 2510.0;
    double height = dialect == PlotterDialect::HpGl ? 7680.0 : 1920.0;
    map.offset1 = 0.0;
    map.fx1 = width;
    map.fy1 = 0.0;
    map.offset2 = height;
    map.fx2 = 0.0;
    map.fy2 = -height;
    return map;
}

// The world window's corners through rectangleMap and normaliseMap, in unit-square coordinates.
PlotArea plotAreaOfWorldWindow()
{
    const WorldWindow& w = worldWindow();
    const AffineMap& r = rectangleMap();
    const AffineMap& n = normaliseMap();
    auto u = [&](double x) { return (x * r.fx1 + r.offset1) * n.fx1 + n.offset1; };
    auto v = [&](double y) { return (y * r.fy2 + r.offset2) * n.fy2 + n.offset2; };
    double u1 = u(w.x1), u2 = u(w.x2), v1 = v(w.y1), v2 = v(w.y2);
    PlotArea area;
    area.left = std::min(u1, u2);
    area.right = std::max(u1, u2);
    area.bottom = std::max(v1, v2);
    area.top = std::min(v1, v2);
    return area;
}

int16_t plotterRound(double value) { return roundHalfEven(value); }

// Moves the pen with the cursor keys until Enter; (0, 0) when it ends where it started.
void positionPen(int16_t& x, int16_t& y, std::string_view prompt)
{
    KeyEvent event{' ', Key::None};
    x = 0;
    y = 0;
    const bool epson = plotterDialect() == PlotterDialect::EpsonHi80;
    const int16_t fast = epson ? 25 : 100, slow = epson ? 1 : 4;
    int16_t step = fast;
    gotoXY(1, 1);
    writeText(std::string(prompt) + " : Cursort., Space, <+>, ==> <enter> akzeptiert");
    clearToEndOfLine();
    do {
        plotPenMove(x, y);
        if (event.character == '+')
            plotPenMark();
        event = readKeyEvent();
        switch (event.key) {
        case Key::Up: x = static_cast<int16_t>(x - step); break;
        case Key::Down: x = static_cast<int16_t>(x + step); break;
        case Key::Left: y = static_cast<int16_t>(y - step); break;
        case Key::Right: y = static_cast<int16_t>(y + step); break;
        default: break;
        }
        if (event.character == ' ')
            step = step == fast ? slow : fast;
    } while (event.key != Key::Enter);
    plotPenMove(x, y);
}

// Opens the channel, asks for the dialect, initialises the plotter and sets the plot area.
// Returns the output error it collected when it had to give up after the plotter start (0:
// none; an error of the opening stays pending for the caller).
int plotterSetup()
{
    if (!openPlotterChannel()) {
        plotOutputActive() = false;
        return 0;
    }
    const uint8_t previousAttribute = textAttribute();
    setTextAttribute(setupAttribute);
    plotOutputActive() = true;
    plotterMap() = defaultPlotterMap(PlotterDialect::EpsonHi80);
    const PlotArea area = plotAreaOfWorldWindow();

    gotoXY(1, 1);
    writeText("HPGL-Plotter = <H> , Epson HI-80 = <E> ... was darf's sein ? ");
    clearToEndOfLine();
    uint8_t answer = readKeyEvent().character;
    plotterDialect() = (answer == 'E' || answer == 'e') ? PlotterDialect::EpsonHi80 : PlotterDialect::HpGl;
    plotterMap() = defaultPlotterMap(plotterDialect());
    plotStart();
    if (int error = collectPlotterError()) {
        closePlotterChannel();
        plotOutputActive() = false;
        setTextAttribute(previousAttribute);
        return error;
    }
    selectPen(1);

    const AffineMap preset = plotterMap();
    int16_t originX, originY;
    positionPen(originX, originY, "Ursprung festlegen");
    if (originX == 0 && originY == 0) {
        originX = plotterRound(area.left * preset.fx1);
        originY = plotterRound(area.bottom * preset.fy2 + preset.offset2);
        plotMoveToOrigin(originX, originY);
    }
    plotOrigin(originX, originY);

    int16_t ax, ay, bx, by;
    positionPen(ax, ay, "Ende der x-Achse festl.");
    if (ax == 0 && ay == 0)
        ax = plotterRound((area.right - area.left) * preset.fx1);
    positionPen(bx, by, "Ende der y-Achse festl.");
    if (bx == 0 && by == 0)
        by = plotterRound((area.top - area.bottom) * preset.fy2);

    // The plot area's bottom-left corner to the origin, bottom-right to (ax, ay), top-left to
    // (bx, by): axes not parallel to the plotter's give a turned or sheared plot.
    AffineMap& map = plotterMap();
    const double width = area.right - area.left, height = area.top - area.bottom;
    map.fx1 = ax / width;
    map.fx2 = ay / width;
    map.fy1 = bx / height;
    map.fy2 = by / height;
    map.offset1 = -(map.fx1 * area.left + map.fy1 * area.bottom);
    map.offset2 = -(map.fx2 * area.left + map.fy2 * area.bottom);
    recomposePlotterMap();

    const int16_t heightUnits = plotterRound(std::sqrt(map.fy1 * map.fy1 + map.fy2 * map.fy2) / 50.0);
    const int16_t widthUnits = plotterRound(std::sqrt(map.fx1 * map.fx1 + map.fy1 * map.fy1) / 90.0);
    plotCharacterSize(widthUnits, heightUnits);
    plotLabelDirection(ax, ay);
    plotSpeed();
    setTextAttribute(previousAttribute);
    return 0;
}

void reportPlotterNotReady()
{
    setTextColour(Colour::LightCyan);
    messageWindow();
    writeText("Plotter nicht betriebsbereit!");
    pauseMilliseconds(noticePauseMs);
}

} // namespace

void plotCommand()
{
    setTextColour(Colour::LightRed);
    writeLine("Ist der Plotter angeschlossen und betriebsbereit? j/n ");
    setPlotterMode(askYesNo());
    fullScreenWindow();
    if (plotterMode()) {
        clearScreen();
        plotTitle().clear();
        setTextColour(Colour::LightRed);
        writeLine(cp437("Überschrift für den Plotterausdruck: "));
        setTextColour(Colour::LightGrey);
        writeText(std::string(titleLength, '_'));
        setTextColour(Colour::Yellow);
        gotoXY(1, 2);
        std::string title = readLine(255);
        if (title.size() > titleLength)
            title.resize(titleLength);
        plotTitle() = title;
        writeLine("Initialisierung des Plotters:");

        setTextWindow(1, 6, 80, 25);
        clearScreen();
        gotoXY(1, 4);
        writeLine(cp437("1) Plotter auswählen"));
        writeLine();
        writeLine("2) Cursortasten:  Plotterstift bewegen");
        writeLine("   Space       :  Geschwindigkeit der Stiftbewegung umschalten");
        writeLine("     +         :  Stift senken");
        writeLine("   Enter       :  Position akzeptiert (bzw. vorbelegte Position)");
        gotoXY(1, 1);

        int setupError = plotterSetup();
        setTextBackground(Colour::Black);
        int error = setupError ? setupError : collectPlotterError();
        if (error) {
            closePlotterChannel();
            plotOutputActive() = false;
            reportPlotterNotReady();
        } else {
            showDrawing();
            // A key stops the plot as it stops a drawing; it was meant for the plot, not for
            // the main menu that comes next.
            if (keyPressed())
                readKeyEvent();
            // A plot whose drawing never reached the plotter must not look done.
            if (plotDrawingFailed())
                reportPlotterNotReady();
        }
    }
    setPlotterMode(false);
    setTextColour(Colour::Yellow);
}
