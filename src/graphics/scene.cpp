#include "graphics/scene.h"

#include "graphics/device.h"
#include "graphics/drawing.h"
#include "graphics/marks.h"
#include "graphics/symbols.h"
#include "platform/graph.h"
#include "plotter/commands.h"
#include "ui/format.h"
#include "ui/screen.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr int axisDotColour = 1;
constexpr int lightSourceCrossColour = 3;
constexpr int lightSourceLabelColour = 2;
constexpr int plotLightSourceColour = 3;
constexpr int titleColour = 2;
constexpr int plotScaleColour = 4;

constexpr double axisY = 175.0;
constexpr double markSpacing = 20.0;    // bench units between axis marks, height units on the scale
constexpr double numberSpacing = 40.0;  // plotted axis marks with a number
constexpr double axisNumberY = 195.0;
constexpr double heightScaleCrossX = 30.0;

// Marks are walked where they can be seen: on the screen's pixels, and while plotting also up
// to one picture size beyond each edge (crosses and numbers there reach into the picture).
int lowColumn() { return plotterMode() ? -640 : 0; }
int highColumn() { return plotterMode() ? 1279 : 639; }
int lowRow() { return plotterMode() ? -350 : 0; }
int highRow() { return plotterMode() ? 699 : 349; }

double screenColumn(double x)
{
    double y = axisY;
    worldToScreen(x, y);
    return x;
}

double screenRow(double y)
{
    double x = 0.0;
    worldToScreen(x, y);
    return y;
}

std::string wholeNumber(double value) { return numberText(value, 0, 0, labelWidth); }

// The axis mark of bench position i.
void drawAxisMark(double i)
{
    const double x = pictureX(i);
    if (!plotterMode()) {
        drawPoint(x, axisY, axisDotColour);
        return;
    }
    drawCross(x, axisY, 0.0, 0.0, plotScaleColour);
    if (std::fmod(i, numberSpacing) == 0.0)
        drawText(pictureX(i - 3.0), axisNumberY, wholeNumber(i), plotScaleColour);
}

// The height scale's mark of height j.
void drawHeightMark(double j)
{
    drawCross(heightScaleCrossX, pictureY(j), 0.0, 0.0, plotScaleColour);
    std::string text = wholeNumber(j);
    if (j > 0.0)
        text.insert(text.begin(), '+');
    drawText(0.0, pictureY(j - 3.0), text, plotScaleColour);
}

// Bench positions 0, 20, 40, ... while inside the right edge, then -20, -40, ... while inside
// the left edge.
void drawAxisMarks()
{
    const double xs = scene().xScale;
    MarkScale right;
    right.coordinate = [](double n) { return pictureX(n * markSpacing); };
    right.step = markSpacing / xs;
    right.toScreen = screenColumn;
    right.more = [](double n) { return pictureX(n * markSpacing) < 640.0; };
    right.lowPixel = lowColumn();
    right.highPixel = highColumn();
    walkMarks(right, [](double n) { drawAxisMark(n * markSpacing); });

    MarkScale left = right;
    left.coordinate = [](double n) { return pictureX(-markSpacing - n * markSpacing); };
    left.step = -markSpacing / xs;
    left.more = [](double n) { return pictureX(-markSpacing - n * markSpacing) > 0.0; };
    walkMarks(left, [](double n) { drawAxisMark(-markSpacing - n * markSpacing); });
}

// Heights +20, +40, ... while inside the top edge, then -20, -40, ... while inside the bottom.
void drawHeightScale()
{
    const double ys = scene().yScale;
    MarkScale up;
    up.coordinate = [](double n) { return pictureY(markSpacing + n * markSpacing); };
    up.step = -markSpacing / ys;
    up.toScreen = screenRow;
    up.more = [](double n) { return pictureY(markSpacing + n * markSpacing) > 0.0; };
    up.lowPixel = lowRow();
    up.highPixel = highRow();
    walkMarks(up, [](double n) { drawHeightMark(markSpacing + n * markSpacing); });

    MarkScale down = up;
    down.coordinate = [](double n) { return pictureY(-markSpacing - n * markSpacing); };
    down.step = markSpacing / ys;
    down.more = [](double n) { return pictureY(-markSpacing - n * markSpacing) < 350.0; };
    walkMarks(down, [](double n) { drawHeightMark(-markSpacing - n * markSpacing); });
}

} // namespace

void drawScene()
{
    fullScreenWindow();
    if (textMode())
        openGraphics();
    else
        clearScreen();
    drawAxis();

    const double x = pictureX(scene().lightSourcePosition);
    if (plotterMode()) {
        drawText(35.0, 20.0, plotTitle(), titleColour);
        drawText(x, 350.0, "Lichtq", plotLightSourceColour);
    } else {
        drawText(x - 2.0, 350.0, "Lq", lightSourceLabelColour);
    }
    for (double y = 10.0; y < 350.0; y += 30.0)
        drawCross(x, y, 0.0, 0.0, lightSourceCrossColour);

    drawAllElements();
}

void drawAxis()
{
    drawAxisMarks();
    if (plotterMode())
        drawHeightScale();
}

void visibleBenchRange(double& low, double& high)
{
    low = -HUGE_VAL;
    high = HUGE_VAL;
    if (plotterMode() || plotOutputActive() || textMode())
        return;
    // Screen column to bench x, the inverse of pictureX and the screen map.
    const auto benchX = [](double column) {
        double x = 0.0, y = 0.0;
        screenToWorld(column, 0.0, x, y);
        return x * scene().xScale + scene().leftMargin;
    };
    const double a = benchX(-2.5), b = benchX(getMaxX() + 2.5);
    if (!std::isfinite(a) || !std::isfinite(b))
        return;
    // A margin of its own in bench units against the rounding of the two conversions.
    const double slack = 1e-9 * (std::fabs(a) + std::fabs(b));
    low = std::min(a, b) - slack;
    high = std::max(a, b) + slack;
}

void drawRaySegment(const RayVector& v, const RayVector& w, double x1, double x2, int colour)
{
    const double from = pictureX(x1), to = pictureX(x2);
    if (beyondScreenSides(from, to))
        return;  // most pieces of a long bench: not even the colour needs choosing
    drawLine(from, pictureY(v.height), to, pictureY(w.height), colour);
}
