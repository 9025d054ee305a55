#include "graphics/curves.h"

#include "graphics/drawing.h"
#include "graphics/picture.h"
#include "platform/graph.h"
#include "platform/resets.h"
#include "plotter/commands.h"
#include "ui/screen.h"

#include <cmath>

namespace {

struct Vec {
    double x = 0.0, y = 0.0;
};

Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator*(Vec a, double f) { return {a.x * f, a.y * f}; }

// The last three points taken (screen pixels, index 2 the newest) and their tangents, kept per
// unit of chord length between pieces.
struct CurveHistory {
    int pointCount = 0;
    Vec p[3];
    Vec t[3];
    double chordLength = 0.0;
};

// A chord of 4 pixels per step; a chord longer than the 16-bit pixel range gets no more steps
// than one of that length, so that a curve far off the screen cannot take unbounded time.
constexpr double pixelsPerStep = 4.0;
constexpr int maxStepsPerPiece = 16384;
// Screen points are 16-bit integers.
constexpr double pixelLimit = 32767.0;

CurveHistory history;
CurveStatistics statistics;

// The end of the last straight step and its pixel: the next step starts there, and rounding
// the same point again would give the same pixel.
struct StepEnd {
    Vec at;
    int16_t x = 0, y = 0;
    bool known = false;
};
StepEnd lastStepEnd;

bool plottingHpGl() { return plotOutputActive() && plotterDialect() == PlotterDialect::HpGl; }

// A straight step on the screen between the rounded points; nothing while no graphics mode is
// open. A step reaching beyond the 16-bit pixel range is first cut to the box |x|, |y| <=
// pixelLimit so that its ends fit the library's integers (nothing is left of a step far off).
void screenLine(Vec from, Vec to)
{
    if (textMode())
        return;
    if (!(std::fabs(from.x) <= pixelLimit && std::fabs(from.y) <= pixelLimit &&
          std::fabs(to.x) <= pixelLimit && std::fabs(to.y) <= pixelLimit) &&
        !clipToSquare(from.x, from.y, to.x, to.y, pixelLimit))
        return;
    int16_t fromX = 0, fromY = 0;
    if (lastStepEnd.known && from.x == lastStepEnd.at.x && from.y == lastStepEnd.at.y) {
        fromX = lastStepEnd.x;
        fromY = lastStepEnd.y;
    } else {
        fromX = roundHalfEven(from.x);
        fromY = roundHalfEven(from.y);
    }
    const int16_t toX = roundHalfEven(to.x), toY = roundHalfEven(to.y);
    lastStepEnd = StepEnd{to, toX, toY, true};
    line(fromX, fromY, toX, toY);
}

// The start of a straight step, a screen point, as the next point of the plotter's curve.
void plotStepVertex(Vec screenPoint)
{
    double x = 0.0, y = 0.0;
    screenToWorld(screenPoint.x, screenPoint.y, x, y);
    addPlotterCurvePoint(x, y);
}

int stepCount(double chord)
{
    double steps = chord / pixelsPerStep;
    if (!(steps >= 1.0))  // also a NaN chord
        return 1;
    if (steps >= maxStepsPerPiece)
        return maxStepsPerPiece;
    return static_cast<int>(steps);
}

// Draws the Hermite cubic a0 + a1 t + a2 t^2 + a3 t^3 from p[0] to p[1] in straight steps.
void drawPiece(Vec a1, Vec a2, Vec a3, double chord)
{
    const bool hpgl = plottingHpGl();
    int n = stepCount(chord);
    double dt = 1.0 / n;
    if (hpgl) {
        n *= 3;
        dt /= 3.0;
    }
    const Vec a0 = history.p[0];
    Vec prev = a0;
    double t = 0.0;
    for (int i = 1; i <= n; ++i) {
        t += dt;
        Vec cur = history.p[1];
        if (i != n) {
            cur.x = ((a3.x * t + a2.x) * t + a1.x) * t + a0.x;
            cur.y = ((a3.y * t + a2.y) * t + a1.y) * t + a0.y;
        }
        screenLine(prev, cur);
        if (hpgl)
            plotStepVertex(prev);
        prev = cur;
    }
    ++statistics.pieces;
    statistics.steps += n;
    statistics.lastPieceSteps = n;
    statistics.lastStepEndX = prev.x;
    statistics.lastStepEndY = prev.y;
}

enum class Piece { First, Normal, Final };

// The piece from p[0] to p[1]. First and normal pieces take the tangent at p[1] from both
// chords around it (the first also reflects it about its chord for the start tangent); the
// final piece reflects the start tangent about its chord for the end tangent.
void computeAndDrawPiece(Piece kind)
{
    const Vec d = history.p[1] - history.p[0];
    const double l1 = history.chordLength;
    const double k = 1.0 / l1;
    if (kind != Piece::Final) {
        const Vec e = history.p[2] - history.p[1];
        const double l2 = std::hypot(e.x, e.y);
        history.chordLength = l2;
        history.t[1] = (d + e) * (1.0 / (l1 + l2));
        if (kind == Piece::First)
            history.t[0] = d * k * 2.0 - history.t[1];
    }
    history.t[0] = history.t[0] * l1;
    if (kind == Piece::Final)
        history.t[1] = d * 2.0 - history.t[0];
    else
        history.t[1] = history.t[1] * l1;
    const Vec a1 = history.t[0];
    const Vec a2 = d * 3.0 - a1 * 2.0 - history.t[1];
    const Vec a3 = d * -2.0 + a1 + history.t[1];
    history.t[1] = history.t[1] * k;
    drawPiece(a1, a2, a3, l1);
}

void curveStep(Vec q, bool final)
{
    ++history.pointCount;
    history.p[0] = history.p[1];
    history.p[1] = history.p[2];
    history.t[0] = history.t[1];
    history.t[1] = history.t[2];
    history.p[2] = q;

    const int count = history.pointCount;
    if (final) {
        if (count >= 4) {
            computeAndDrawPiece(Piece::Final);
        } else if (count == 3) {
            // Two points: the straight line between them, on the plotter too.
            screenLine(history.p[0], history.p[1]);
            if (plottingHpGl())
                plotStepVertex(history.p[0]);
            ++statistics.pieces;
            statistics.steps += 1;
            statistics.lastPieceSteps = 1;
            statistics.lastStepEndX = history.p[1].x;
            statistics.lastStepEndY = history.p[1].y;
        }
        return;
    }
    if (count < 3)
        return;
    if (count == 3) {
        const Vec d = history.p[1] - history.p[0];
        history.chordLength = std::hypot(d.x, d.y);
        computeAndDrawPiece(Piece::First);
        return;
    }
    computeAndDrawPiece(Piece::Normal);
}

const ResetRegistration registration{ResetLayer::Graphics, "curves", resetCurves};

} // namespace

void beginCurve(int colour)
{
    if (colour != currentColour())
        selectColour(colour);
    if (plotOutputActive())
        beginPlotterCurve();
    history.pointCount = 0;
    statistics = CurveStatistics{};
    beginPictureCurve();
}

void addCurvePoint(double x, double y)
{
    if (plotOutputActive() && plotterDialect() == PlotterDialect::EpsonHi80)
        addPlotterCurvePoint(x, y);
    double sx = x, sy = y;
    worldToScreen(sx, sy);
    // A point that cannot be drawn is dropped like a repeated one.
    if (!std::isfinite(sx) || !std::isfinite(sy))
        return;
    if (history.pointCount == 0 || sx != history.p[2].x || sy != history.p[2].y)
        curveStep({sx, sy}, false);
}

void endCurve()
{
    // HP-GL ends the curve at the last point: the screen point the last step ends on.
    double x = 0.0, y = 0.0;
    if (plottingHpGl())
        screenToWorld(history.p[2].x, history.p[2].y, x, y);
    curveStep(history.p[2], true);
    if (plottingHpGl())
        addPlotterCurvePoint(x, y);
    if (plotOutputActive())
        endPlotterCurve();
    endPictureCurve();
}

const CurveStatistics& curveStatistics() { return statistics; }

void resetCurves()
{
    history = CurveHistory{};
    statistics = CurveStatistics{};
    lastStepEnd = StepEnd{};
}
