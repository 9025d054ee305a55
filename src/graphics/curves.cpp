#include "graphics/curves.h"

#include "graphics/drawing.h"
#include "graphics/picture.h"
#include "platform/graph.h"
#include "platform/resets.h"
#include "plotter/commands.h"
#include "ui/screen.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace {

struct Vec {
    double x = 0.0, y = 0.0;
};

Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator*(Vec a, double f) { return {a.x * f, a.y * f}; }

// The last three points taken (screen pixels, index 2 the newest) and their tangents, kept per
// unit of chord length between pieces. A piece shown to be one vertical line from its points
// alone leaves the tangent at its end and its next chord's length unworked (tangentDue): they
// are worked out, from `before` and the points, only when the next piece needs them.
struct CurveHistory {
    int pointCount = 0;
    Vec before;  // the point taken before p[0]
    Vec p[3];
    Vec t[3];
    double chordLength = 0.0;
    bool tangentDue = false;
    double lowX = 0.0, highX = 0.0;  // the x range of the points taken so far
};

// A chord of 4 pixels per step; a chord longer than the 16-bit pixel range gets no more steps
// than one of that length, so that a curve far off the screen cannot take unbounded time.
constexpr double pixelsPerStep = 4.0;
constexpr int maxStepsPerPiece = 16384;
// Screen points are 16-bit integers.
constexpr double pixelLimit = 32767.0;

CurveHistory history;
CurveStatistics statistics;
bool mergeColumnSteps = true;
bool provePiecesFromPoints = true;

// The end of the last straight step and its pixel: the next step starts there, and rounding
// the same point again would give the same pixel.
struct StepEnd {
    Vec at;
    int16_t x = 0, y = 0;
    bool known = false;
};
StepEnd lastStepEnd;

// Up to this many points, a curve handed over at once is first tried as a whole; they are kept
// here (a buffer on the stack would be cleared on every call, its points being initialised).
constexpr int wholeCurvePoints = 8;
Vec wholeCurve[wholeCurvePoints];

bool plottingHpGl() { return plotOutputActive() && plotterDialect() == PlotterDialect::HpGl; }

// A straight step on the screen between the rounded points; nothing while no graphics mode is
// open. A step reaching beyond the 16-bit pixel range is first cut to the box |x|, |y| <=
// pixelLimit so that its ends fit the library's integers (nothing is left of a step far off).
void screenLine(Vec from, Vec to, bool reported = true)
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
    // Field by field: a record built aside and copied in stalls the next read of it.
    lastStepEnd.at = to;
    lastStepEnd.x = toX;
    lastStepEnd.y = toY;
    lastStepEnd.known = true;
    if (reported)
        line(fromX, fromY, toX, toY);
    else
        unreportedLine(fromX, fromY, toX, toY);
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

// What evaluating the cubic (Horner's rule) and making its coefficients can lose, relative to
// the magnitudes involved: a million times the few units in the last place they lose.
constexpr double evaluationSlack = 1e-10;

// True when every step point of the piece a0 + a1 t + a2 t^2 + a3 t^3 (t in 0 ... 1) from a0
// to `end` rounds to one pixel column and the rows run one way, so that no row lies beyond the
// rows of the piece's ends. Then the steps are vertical lines in that column, each starting
// where the one before ended: together they set exactly the pixels of the one vertical line
// between the ends. The cubic is bounded by its Bernstein coefficients (it lies within their
// range over 0 ... 1, and so does its derivative). False whenever that cannot be shown (and
// for anything not finite).
bool stepsInOneColumn(Vec a0, Vec a1, Vec a2, Vec a3, Vec end)
{
    constexpr double third = 1.0 / 3.0;  // within the slack of a division by 3
    const double x1 = a0.x + a1.x * third, x2 = a0.x + (2.0 * a1.x + a2.x) * third, x3 = a0.x + a1.x + a2.x + a3.x;
    const double slackX =
        evaluationSlack * (std::fabs(a0.x) + std::fabs(a1.x) + std::fabs(a2.x) + std::fabs(a3.x) + std::fabs(end.x));
    // Only where every point of the curve so far lies in that column too (a curve narrower
    // than a pixel): wider curves are recorded in their steps, as they always were.
    const double left = std::min({a0.x, x1, x2, x3, end.x, history.lowX}) - slackX;
    const double right = std::max({a0.x, x1, x2, x3, end.x, history.highX}) + slackX;
    if (!(left >= -pixelLimit && right <= pixelLimit) || roundToPixel(left) != roundToPixel(right))
        return false;
    // y' = a1 + 2 a2 t + 3 a3 t^2 keeps one sign when its Bernstein coefficients a1, a1 + a2
    // and a1 + 2 a2 + 3 a3 do, with a margin for their rounding.
    const double margin = evaluationSlack * (std::fabs(a1.y) + 2.0 * std::fabs(a2.y) + 3.0 * std::fabs(a3.y));
    const double d1 = a1.y + a2.y, d2 = a1.y + 2.0 * a2.y + 3.0 * a3.y;
    const double lowest = std::min({a1.y, d1, d2}), highest = std::max({a1.y, d1, d2});
    if (!(lowest > margin || highest < -margin))
        return false;
    // Monotone: every point lies between the ends' heights, give or take the rounding, and
    // that slack must not reach into another row.
    const double slackY = evaluationSlack * (std::fabs(a0.y) + std::fabs(a1.y) + std::fabs(a2.y) +
                                             std::fabs(a3.y) + std::fabs(end.y));
    const double top = std::min(a0.y, end.y), bottom = std::max(a0.y, end.y);
    if (!(top - slackY >= -pixelLimit && bottom + slackY <= pixelLimit))
        return false;
    return roundToPixel(top - slackY) == roundToPixel(top) && roundToPixel(bottom + slackY) == roundToPixel(bottom);
}

enum class Piece { First, Normal, Final };

// True when the band from twice the spread of low ... high below it to twice above it, and a
// little more than the cubic's slack of |x| either way, rounds to one pixel column.
bool bandInOneColumn(double low, double high)
{
    const double w = high - low;
    const double sx = 3e-10 * std::max(std::fabs(low), std::fabs(high));
    const double left = low - 2.0 * w - sx, right = high + 2.0 * w + sx;
    return left >= -pixelLimit && right <= pixelLimit && roundToPixel(left) == roundToPixel(right);
}


// True when the piece from p[0] to p[1] is shown, from the points alone, to pass
// stepsInOneColumn in the tangents and coefficients that computeAndDrawPiece would make of
// them; nothing is worked out then. With W the x range of the points so far (it bounds every
// chord's x), a tangent scaled by its chord, (p[i+1] - p[i-1]) l / (l' + l), has |x| <= W and
// a reflected one 2 d - t at most 3 W, so the Bernstein points p0 + t0/3 and p1 - t1/3 lie
// within W of the points' x range; the band of another W and more than the cubic's slack
// (1e-10 of at most 2 |x| + 23 W) around it in one column suffices. Rows: with the chord's
// height v >= 4 W and its neighbours' heights running the same way (or flat), each tangent's
// height lies between 2 v / 3 and the chord length l <= v + W (reflected: v - W ... 3 l), and
// 3 v - t0 - t1 >= v - 2 W (reflected: exactly v), all far beyond the margin of 5.1e-9 l; the
// rows' slack is below 1e-10 (2 |y| + 23 (v + W)).
bool pieceInOneColumnFromPoints(Piece kind)
{
    const Vec p0 = history.p[0], p1 = history.p[1];
    const double low = history.lowX, high = history.highX;
    const double w = high - low;
    if (!bandInOneColumn(low, high))
        return false;
    const double rise = p1.y - p0.y;
    const double v = std::fabs(rise);
    if (!(v > 0.0 && v >= 4.0 * w))
        return false;
    if (kind != Piece::First && !((p0.y - history.before.y) * rise >= 0.0))
        return false;
    if (kind != Piece::Final && !((history.p[2].y - p1.y) * rise >= 0.0))
        return false;
    const double top = std::min(p0.y, p1.y), bottom = std::max(p0.y, p1.y);
    const double sy = 3e-10 * std::max(std::fabs(top), std::fabs(bottom)) + 3e-9 * (v + w);
    if (!(top - sy >= -pixelLimit && bottom + sy <= pixelLimit))
        return false;
    return roundToPixel(top - sy) == roundToPixel(top) && roundToPixel(bottom + sy) == roundToPixel(bottom);
}

void countPiece(int steps, Vec end)
{
    ++statistics.pieces;
    statistics.steps += steps;
    statistics.lastPieceSteps = steps;
    statistics.lastStepEndX = end.x;
    statistics.lastStepEndY = end.y;
}

// Draws the Hermite cubic a0 + a1 t + a2 t^2 + a3 t^3 from p[0] to p[1] in straight steps. A
// piece of a curve narrower than a pixel whose steps all fall into one column (lens outlines
// of a long bench) is the one vertical line between its ends: the same pixels in copy mode,
// and so it is recorded for the picture's export. In exclusive-or the steps' shared ends
// cancel, so there they are drawn as steps, but recorded as that one line all the same: an
// outline drawn normally and then once more in exclusive-or is gone from the record too.
void drawPiece(Vec a1, Vec a2, Vec a3, double chord)
{
    const bool oneLine = mergeColumnSteps && !plotOutputActive() && !textMode() &&
                         stepsInOneColumn(history.p[0], a1, a2, a3, history.p[1]);
    if (oneLine && getWriteMode() == WriteMode::Copy) {
        screenLine(history.p[0], history.p[1]);
        countPiece(1, history.p[1]);
        return;
    }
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
        screenLine(prev, cur, !oneLine);
        if (hpgl)
            plotStepVertex(prev);
        prev = cur;
    }
    if (oneLine)
        reportLine(roundHalfEven(history.p[0].x), roundHalfEven(history.p[0].y), roundHalfEven(prev.x),
                   roundHalfEven(prev.y));
    countPiece(n, prev);
}

// The piece from p[0] to p[1]. First and normal pieces take the tangent at p[1] from both
// chords around it (the first also reflects it about its chord for the start tangent); the
// final piece reflects the start tangent about its chord for the end tangent.
void computeAndDrawPiece(Piece kind)
{
    if (history.tangentDue && kind != Piece::First) {
        // As the piece before would have left them: the same operations in the same order.
        const Vec c = history.p[0] - history.before;
        const Vec e = history.p[1] - history.p[0];
        const double l1 = std::hypot(c.x, c.y);
        const double l2 = std::hypot(e.x, e.y);
        history.chordLength = l2;
        history.t[0] = (c + e) * (1.0 / (l1 + l2)) * l1 * (1.0 / l1);
    }
    history.tangentDue = false;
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

// Whether a piece may be shown to be one vertical line from its points (as drawPiece merges
// pieces only in copy mode on the screen).
bool pointProofApplies()
{
    return provePiecesFromPoints && mergeColumnSteps && getWriteMode() == WriteMode::Copy && !plotOutputActive() &&
           !textMode();
}

// Draws the piece from p[0] to p[1]: as its one vertical line where the points alone show that
// it is one (in copy mode, as drawPiece would), else through its tangents and cubic.
void drawNextPiece(Piece kind)
{
    if (pointProofApplies() && pieceInOneColumnFromPoints(kind)) {
        screenLine(history.p[0], history.p[1]);
        countPiece(1, history.p[1]);
        ++statistics.provenFromPoints;
        history.tangentDue = true;
        return;
    }
    if (kind == Piece::First) {
        const Vec d = history.p[1] - history.p[0];
        history.chordLength = std::hypot(d.x, d.y);
    }
    computeAndDrawPiece(kind);
}

void curveStep(Vec q, bool final)
{
    ++history.pointCount;
    history.before = history.p[0];
    history.p[0] = history.p[1];
    history.p[1] = history.p[2];
    history.t[0] = history.t[1];
    history.t[1] = history.t[2];
    history.p[2] = q;
    if (!final) {
        history.lowX = history.pointCount == 1 ? q.x : std::min(history.lowX, q.x);
        history.highX = history.pointCount == 1 ? q.x : std::max(history.highX, q.x);
    }

    const int count = history.pointCount;
    if (final) {
        if (count >= 4) {
            drawNextPiece(Piece::Final);
        } else if (count == 3) {
            // Two points: the straight line between them, on the plotter too.
            screenLine(history.p[0], history.p[1]);
            if (plottingHpGl())
                plotStepVertex(history.p[0]);
            countPiece(1, history.p[1]);
        }
        return;
    }
    if (count < 3)
        return;
    drawNextPiece(count == 3 ? Piece::First : Piece::Normal);
}


// The rows of the screen points q[0 .. n) when their heights pass the test of
// drawWholeCurveInOneColumn for an x band w wide: all chords rise the same way, each at least
// 4 w, and every point's row holds within the rows' slack (their largest height and the
// largest chord bound those of every piece).
// False otherwise. A narrower band only makes the test easier: the slack grows with w.
bool rowsInOneColumn(const Vec* q, int n, double w, int* rows)
{
    double highestY = std::fabs(q[0].y);
    for (int i = 1; i < n; ++i)
        highestY = std::max(highestY, std::fabs(q[i].y));
    const double direction = q[1].y - q[0].y;
    double tallest = 0.0;
    for (int i = 1; i < n; ++i) {
        const double rise = q[i].y - q[i - 1].y;
        const double v = std::fabs(rise);
        if (!(rise * direction > 0.0 && v >= 4.0 * w))
            return false;
        tallest = std::max(tallest, v);
    }
    const double sy = 3e-10 * highestY + 3e-9 * (tallest + w);
    for (int i = 0; i < n; ++i) {
        const double y = q[i].y;
        if (!(y - sy >= -pixelLimit && y + sy <= pixelLimit))
            return false;
        rows[i] = roundToPixel(y);
        if (roundToPixel(y - sy) != rows[i] || roundToPixel(y + sy) != rows[i])
            return false;
    }
    return true;
}

// Draws the curve through q[0 .. n) (x range low ... high) as the vertical lines between its
// points' rows in the column of q[0], and leaves the history, counts and last step end as the
// points one by one and the end would leave them.
void drawCurveInColumn(const Vec* q, int n, double low, double high, const int* rows)
{
    const int column = roundToPixel(q[0].x);
    for (int i = 1; i < n; ++i)
        line(column, rows[i - 1], column, rows[i]);
    // As countPiece for each of the n - 1 one-step pieces.
    statistics.pieces += n - 1;
    statistics.steps += n - 1;
    statistics.lastPieceSteps = 1;
    statistics.lastStepEndX = q[n - 1].x;
    statistics.lastStepEndY = q[n - 1].y;
    statistics.provenFromPoints += n - 1;
    lastStepEnd.at = q[n - 1];
    lastStepEnd.x = static_cast<int16_t>(column);
    lastStepEnd.y = static_cast<int16_t>(rows[n - 1]);
    lastStepEnd.known = true;
    history.pointCount = n + 1;
    history.before = q[n - 3];
    history.p[0] = q[n - 2];
    history.p[1] = history.p[2] = q[n - 1];
    history.tangentDue = true;
    history.lowX = low;
    history.highX = high;
}

// The curve through the screen points q[0 .. n) (none repeated), drawn as its vertical lines
// when every one of its pieces would pass pieceInOneColumnFromPoints: the x band of all the
// points in one column and their heights as rowsInOneColumn tests them. False (nothing done)
// otherwise.
bool drawWholeCurveInOneColumn(const Vec* q, int n)
{
    if (n < 3)
        return false;
    double low = q[0].x, high = q[0].x;
    for (int i = 1; i < n; ++i) {
        low = std::min(low, q[i].x);
        high = std::max(high, q[i].x);
    }
    if (!bandInOneColumn(low, high))
        return false;
    int rows[wholeCurvePoints];
    if (!rowsInOneColumn(q, n, high - low, rows))
        return false;
    drawCurveInColumn(q, n, low, high, rows);
    return true;
}

// The heights of the last curves drawn whole in one column, by the bits of their given y and
// of the screen mapping of heights: the lens arcs of a long bench repeat a few shapes, one at
// every column. Their rows hold for every x band up to a quarter of the lowest chord wide
// (the widest that its chords allow), when they were shown for that width; `reusable` is
// false where that failed, and such a curve is tested in full each time.
struct KnownRows {
    int count = 0;  // 0: nothing kept
    bool reusable = false;
    uint64_t scale = 0, offset = 0;
    uint64_t given[wholeCurvePoints] = {};
    double screenY[wholeCurvePoints] = {};
    int rows[wholeCurvePoints] = {};
    double lowestRise = 0.0;
};

constexpr int keptRows = 4;
KnownRows knownRows[keptRows];
int nextKnownRows = 0;
bool reuseKnownRows = true;

const KnownRows* findKnownRows(const double* y, int count)
{
    const AffineMap& map = screenMap();
    const uint64_t scale = std::bit_cast<uint64_t>(map.fy2), offset = std::bit_cast<uint64_t>(map.offset2);
    for (const KnownRows& known : knownRows) {
        if (known.count != count || known.scale != scale || known.offset != offset)
            continue;
        int k = 0;
        while (k < count && known.given[k] == std::bit_cast<uint64_t>(y[k]))
            ++k;
        if (k == count)
            return &known;
    }
    return nullptr;
}

// Keeps the heights of a curve just drawn whole in one column from all of its count points
// (given heights y, screen points q).
void keepRows(const double* y, const Vec* q, int count)
{
    KnownRows& known = knownRows[nextKnownRows];
    nextKnownRows = (nextKnownRows + 1) % keptRows;
    const AffineMap& map = screenMap();
    known.count = count;
    known.scale = std::bit_cast<uint64_t>(map.fy2);
    known.offset = std::bit_cast<uint64_t>(map.offset2);
    for (int k = 0; k < count; ++k) {
        known.given[k] = std::bit_cast<uint64_t>(y[k]);
        known.screenY[k] = q[k].y;
    }
    double lowest = INFINITY;
    for (int i = 1; i < count; ++i)
        lowest = std::min(lowest, std::fabs(q[i].y - q[i - 1].y));
    const double widest = lowest * 0.25;  // exact but for the tiniest chords
    known.reusable = widest * 4.0 == lowest && rowsInOneColumn(q, count, widest, known.rows);
    known.lowestRise = lowest;
}

// The curve through the world points x, y[0 .. count) drawn from kept heights: the screen x
// of its points, and their band in one column no wider than the heights allow. Then the
// points are all kept (finite, no two in a row on one spot, as the heights all differ) and
// drawWholeCurveInOneColumn would draw them just so; false (nothing done) otherwise.
bool drawWithKnownRows(const KnownRows& known, const double* x, int count)
{
    Vec* q = wholeCurve;
    double low = INFINITY, high = -INFINITY;
    for (int k = 0; k < count; ++k) {
        double sx = x[k], sy = 0.0;
        worldToScreen(sx, sy);
        if (!std::isfinite(sx))
            return false;
        q[k] = {sx, known.screenY[k]};
        low = std::min(low, sx);
        high = std::max(high, sx);
    }
    if (!bandInOneColumn(low, high) || !(4.0 * (high - low) <= known.lowestRise))
        return false;
    drawCurveInColumn(q, count, low, high, known.rows);
    statistics.fromKeptRows = true;
    return true;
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

void drawCurve(int colour, const double* x, const double* y, int count)
{
    beginCurve(colour);
    if (count > wholeCurvePoints || !pointProofApplies()) {
        for (int i = 0; i < count; ++i)
            addCurvePoint(x[i], y[i]);
        endCurve();
        return;
    }
    const KnownRows* known = reuseKnownRows ? findKnownRows(y, count) : nullptr;
    if (known != nullptr && known->reusable && drawWithKnownRows(*known, x, count)) {
        endPictureCurve();
        return;
    }
    // The screen points as addCurvePoint keeps them (the plotter is not drawing here).
    Vec* q = wholeCurve;
    int n = 0;
    for (int i = 0; i < count; ++i) {
        double sx = x[i], sy = y[i];
        worldToScreen(sx, sy);
        if (std::isfinite(sx) && std::isfinite(sy) && (n == 0 || sx != q[n - 1].x || sy != q[n - 1].y))
            q[n++] = {sx, sy};
    }
    if (drawWholeCurveInOneColumn(q, n)) {
        if (reuseKnownRows && known == nullptr && n == count)
            keepRows(y, q, n);
        endPictureCurve();
        return;
    }
    for (int i = 0; i < n; ++i)
        curveStep(q[i], false);
    endCurve();
}

const CurveStatistics& curveStatistics() { return statistics; }

void setCurveColumnMerging(bool on) { mergeColumnSteps = on; }

void setCurvePointProof(bool on) { provePiecesFromPoints = on; }

void setCurveRowReuse(bool on) { reuseKnownRows = on; }

void resetCurves()
{
    mergeColumnSteps = true;
    provePiecesFromPoints = true;
    reuseKnownRows = true;
    for (KnownRows& known : knownRows)
        known = KnownRows{};
    nextKnownRows = 0;
    history = CurveHistory{};
    statistics = CurveStatistics{};
    lastStepEnd = StepEnd{};
}
