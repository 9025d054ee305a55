#include "graphics/drawing.h"

#include "platform/graph.h"
#include "platform/resets.h"
#include "plotter/commands.h"
#include "ui/screen.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

namespace {

constexpr AffineMap identityMap{};

struct DrawingState {
    WorldWindow window;
    AffineMap normalise{0.0, 1.0 / 639.0, 0.0, 0.0, 0.0, 1.0 / 349.0};
    AffineMap screenDevice{0.0, 639.0, 0.0, 0.0, 0.0, 349.0};
    AffineMap rectangle{};
    AffineMap windowToScreen{};
    AffineMap screen{};
    AffineMap plotter{0.0, 2510.0, 0.0, 1920.0, 0.0, -1920.0};
    AffineMap worldToPlotter{};
    int currentColour = 1;
    int colourCount = 16;
};

// The curve the plotter is drawing: its last point (world units), and where the pen stands
// once something of it reached the plot area.
struct PlotterCurve {
    int points = 0;
    double lastX = 0.0, lastY = 0.0;
    bool started = false;
    int16_t penX = 0, penY = 0;
};

DrawingState state;
PlotterCurve plotterCurve;

constexpr std::size_t maxTextLength = 255;

// Screen coordinates beyond this many pixels do not fit the library's integers; a line that
// reaches so far is first cut to a box around the screen, which leaves its visible part.
constexpr double screenLimit = 1.0e9;
constexpr double clipBox = 1.0e6;

void composePlotter()
{
    AffineMap worldToUnit;
    composeMaps(state.normalise, state.rectangle, worldToUnit);
    composeMaps(state.plotter, worldToUnit, state.worldToPlotter);
}

// A screen point to integers, a half to the even neighbour; false when it is too far off.
bool screenPoint(double x, double y, int& ix, int& iy)
{
    if (!(std::fabs(x) <= screenLimit && std::fabs(y) <= screenLimit))  // NaN too
        return false;
    ix = roundToPixel(x);
    iy = roundToPixel(y);
    return true;
}

// roundToPixel for |value| <= screenLimit, read from the sum's bits: with the sum between 2^52
// and 2^53 its low mantissa bits are the rounded integer (two's complement), so no conversion
// back is needed; a batch of points is worked out without branches. Farther off: some number.
int rowOfNearPoint(double value)
{
    constexpr double shift = 6755399441055744.0;  // 1.5 * 2^52
    return static_cast<int32_t>(static_cast<uint32_t>(std::bit_cast<uint64_t>(value + shift)));
}

// Both screen columns beyond the same side edge: no pixel of a line between them can be on
// the screen (its pixels lie between the rounded ends).
bool outsideColumns(double x1, double x2)
{
    const double right = getMaxX() + 0.5;
    return (x1 < -0.5 && x2 < -0.5) || (x1 > right && x2 > right);
}

void screenLine(double x1, double y1, double x2, double y2)
{
    int a, b, c, d;
    if (screenLineEnds(x1, y1, x2, y2, a, b, c, d))
        line(a, b, c, d);
}

void selectIfNew(int colour)
{
    if (colour != state.currentColour)
        selectColour(colour);
}

// The plot area in world units: the world window (its maps are parallel to the axes, so its
// corners go to the plot area's corners), widened by `margin` times its own size each way.
struct Box {
    double left, right, bottom, top;
};

Box plotArea(double margin = 0.0)
{
    const WorldWindow& w = state.window;
    const double left = std::min(w.x1, w.x2), right = std::max(w.x1, w.x2);
    const double bottom = std::min(w.y1, w.y2), top = std::max(w.y1, w.y2);
    const double dx = margin * (right - left), dy = margin * (top - bottom);
    return {left - dx, right + dx, bottom - dy, top + dy};
}

bool inside(const Box& box, double x, double y)
{
    return x >= box.left && x <= box.right && y >= box.bottom && y <= box.top;
}

bool clipToPlotArea(double& x1, double& y1, double& x2, double& y2)
{
    const Box area = plotArea();
    return clipToBox(x1, y1, x2, y2, area.left, area.right, area.bottom, area.top);
}

// A text may start left of or below the plot area and still reach into it; one farther off
// than the area's own size cannot.
constexpr double labelMargin = 1.0;

// drawText, with the glyphs exclusive-ored on the screen when asked.
void drawTextIn(double x, double y, std::string_view text, int colour, bool exclusiveOr)
{
    text = text.substr(0, std::min(text.size(), maxTextLength));
    selectIfNew(colour);
    if (plotOutputActive() && inside(plotArea(labelMargin), x, y)) {
        int16_t px, py;
        worldToPlotter(x, y, px, py);
        plotLabel(px, py, text);
    }
    worldToScreen(x, y);
    int ix, iy;
    if (textMode() || !screenPoint(x, y, ix, iy))
        return;
    setTextJustify(TextJustify::Left, TextJustify::Bottom);
    setTextStyle(TextFont::Default, TextFont::Horizontal, 1);
    if (exclusiveOr)
        xorTextXY(ix, iy, text);
    else
        outTextXY(ix, iy, text);
}

const ResetRegistration registration{ResetLayer::Graphics, "drawing", resetDrawingLayer};

}  // namespace

void composeMaps(const AffineMap& a, const AffineMap& b, AffineMap& r)
{
    const AffineMap first = b, second = a;  // copies: r may be a or b
    r.offset1 = second.offset1 + second.fx1 * first.offset1 + second.fy1 * first.offset2;
    r.fx1 = second.fx1 * first.fx1 + second.fy1 * first.fx2;
    r.fy1 = second.fx1 * first.fy1 + second.fy1 * first.fy2;
    r.offset2 = second.offset2 + second.fx2 * first.offset1 + second.fy2 * first.offset2;
    r.fx2 = second.fx2 * first.fx1 + second.fy2 * first.fx2;
    r.fy2 = second.fx2 * first.fy1 + second.fy2 * first.fy2;
}

void applyMap(const AffineMap& map, double x, double y, double& outX, double& outY)
{
    double u = map.offset1 + map.fx1 * x + map.fy1 * y;
    double v = map.offset2 + map.fx2 * x + map.fy2 * y;
    outX = u;
    outY = v;
}

void setWorldWindow(double x1, double x2, double y1, double y2)
{
    state.window = WorldWindow{x1, x2, y1, y2};
    state.rectangle = identityMap;
    state.normalise.fx1 = 1.0 / (x2 - x1);
    state.normalise.fy2 = 1.0 / (y2 - y1);
    state.normalise.offset1 = -x1 * state.normalise.fx1;
    state.normalise.offset2 = -y1 * state.normalise.fy2;
    state.normalise.fy1 = 0.0;
    state.normalise.fx2 = 0.0;
    composeMaps(state.screenDevice, state.normalise, state.windowToScreen);
    state.screen = state.windowToScreen;
    if (plotOutputActive())
        composePlotter();
}

void mapWorldRectangle(double tx1, double tx2, double ty1, double ty2, double sx1, double sx2, double sy1, double sy2)
{
    state.window = WorldWindow{sx1, sx2, sy1, sy2};
    state.rectangle.fx1 = (tx2 - tx1) / (sx2 - sx1);
    state.rectangle.fy2 = (ty2 - ty1) / (sy2 - sy1);
    state.rectangle.offset1 = tx1 - sx1 * state.rectangle.fx1;
    state.rectangle.offset2 = ty1 - sy1 * state.rectangle.fy2;
    composeMaps(state.windowToScreen, state.rectangle, state.screen);
    if (plotOutputActive())
        composePlotter();
}

void worldToScreen(double& x, double& y)
{
    x = x * state.screen.fx1 + state.screen.offset1;
    y = y * state.screen.fy2 + state.screen.offset2;
}

void screenToWorld(double sx, double sy, double& x, double& y)
{
    x = (sx - state.screen.offset1) / state.screen.fx1;
    y = (sy - state.screen.offset2) / state.screen.fy2;
}

bool beyondScreenSides(double x1, double x2)
{
    if (plotOutputActive())
        return false;
    const AffineMap& m = state.screen;
    return outsideColumns(x1 * m.fx1 + m.offset1, x2 * m.fx1 + m.offset1);
}

bool screenLineEnds(double x1, double y1, double x2, double y2, int& a, int& b, int& c, int& d)
{
    // Both ends beyond the same edge: nothing to draw. Most ray pieces of a long bench end here.
    const double bottom = getMaxY() + 0.5;
    if (outsideColumns(x1, x2) || (y1 < -0.5 && y2 < -0.5) || (y1 > bottom && y2 > bottom))
        return false;
    if (!screenPoint(x1, y1, a, b) || !screenPoint(x2, y2, c, d)) {
        if (!clipToSquare(x1, y1, x2, y2, clipBox))
            return false;
        if (!screenPoint(x1, y1, a, b) || !screenPoint(x2, y2, c, d))
            return false;
    }
    return true;
}

void worldToPlotter(double x, double y, int16_t& px, int16_t& py)
{
    const AffineMap& m = state.worldToPlotter;
    px = roundHalfEven(x * m.fx1 + m.offset1 + y * m.fy1);
    py = roundHalfEven(x * m.fx2 + m.offset2 + y * m.fy2);
}

bool clipToSquare(double& x1, double& y1, double& x2, double& y2, double limit)
{
    return clipToBox(x1, y1, x2, y2, -limit, limit, -limit, limit);
}

bool clipToBox(double& x1, double& y1, double& x2, double& y2, double left, double right, double bottom, double top)
{
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2))
        return false;
    // In long double: the difference of two far-off ends stays finite and keeps more digits.
    using Real = long double;
    const Real ax = x1, ay = y1, dx = Real(x2) - ax, dy = Real(y2) - ay;
    const Real p[4] = {-dx, dx, -dy, dy};
    const Real q[4] = {ax - left, right - ax, ay - bottom, top - ay};
    const double edge[4] = {left, right, bottom, top};
    Real t0 = 0.0, t1 = 1.0;
    int entryEdge = -1, exitEdge = -1;
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0)
                return false;
            continue;
        }
        const Real t = q[i] / p[i];
        if (p[i] < 0.0 && t > t0) {
            t0 = t;
            entryEdge = i;
        } else if (p[i] > 0.0 && t < t1) {
            t1 = t;
            exitEdge = i;
        }
        if (t0 > t1)
            return false;
    }
    // The point at t, on the edge that cut there; the other coordinate kept inside the box.
    auto cut = [&](Real t, int i, double& x, double& y) {
        x = std::clamp(static_cast<double>(ax + t * dx), left, right);
        y = std::clamp(static_cast<double>(ay + t * dy), bottom, top);
        (i < 2 ? x : y) = edge[i];
    };
    double cx1 = x1, cy1 = y1, cx2 = x2, cy2 = y2;
    if (entryEdge >= 0)
        cut(t0, entryEdge, cx1, cy1);
    if (exitEdge >= 0)
        cut(t1, exitEdge, cx2, cy2);
    x1 = cx1;
    y1 = cy1;
    x2 = cx2;
    y2 = cy2;
    return true;
}

void selectColour(int colour)
{
    const int16_t number = static_cast<int16_t>(colour);
    const uint16_t belowIt = static_cast<uint16_t>(number - 1);  // colour 0 becomes 65535
    const int count = state.colourCount < 1 ? 1 : state.colourCount;
    const int screenColour = number == 0 ? 0 : belowIt % count + 1;
    setColor(screenColour);
    if (plotOutputActive())
        selectPen(plotterDialect() == PlotterDialect::HpGl ? belowIt % 6 + 1 : belowIt % 4 + 1);
    state.currentColour = screenColour;
}

int currentColour() { return state.currentColour; }

void drawPoint(double x, double y, int colour)
{
    selectIfNew(colour);
    if (plotOutputActive() && inside(plotArea(), x, y)) {
        int16_t px, py;
        worldToPlotter(x, y, px, py);
        plotPoint(px, py);
    }
    worldToScreen(x, y);
    int ix, iy;
    if (!textMode() && screenPoint(x, y, ix, iy))
        putPixel(ix, iy, state.currentColour);
}

void drawPointsAtX(double x, const double* ys, std::size_t count, int colour)
{
    if (plotOutputActive() || textMode()) {
        for (std::size_t k = 0; k < count; ++k)
            drawPoint(x, ys[k], colour);
        return;
    }
    // On the screen alone the column is mapped once, and the pixels go to the library at once.
    selectIfNew(colour);
    const double sx = x * state.screen.fx1 + state.screen.offset1;
    if (!(std::fabs(sx) <= screenLimit))
        return;  // no point of the column reaches the screen's integers
    const int column = roundToPixel(sx);
    const double scale = state.screen.fy2, offset = state.screen.offset2;
    constexpr std::size_t batch = 64;
    int rows[batch];
    for (std::size_t start = 0; start < count; start += batch) {
        const std::size_t n = std::min(batch, count - start);
        const double* from = ys + start;
        // Rows of a whole batch in one pass without branches, then the far-off points left out,
        // which a picture hardly ever has.
        int far = 0;
        for (std::size_t k = 0; k < n; ++k) {
            const double sy = from[k] * scale + offset;
            far |= !(std::fabs(sy) <= screenLimit);  // NaN too
            rows[k] = rowOfNearPoint(sy);
        }
        std::size_t held = n;
        if (far != 0) {
            held = 0;
            for (std::size_t k = 0; k < n; ++k) {
                const double sy = from[k] * scale + offset;
                if (std::fabs(sy) <= screenLimit)
                    rows[held++] = rows[k];
            }
        }
        putPixelsInColumn(column, rows, held, state.currentColour);
    }
}

void drawLine(double x1, double y1, double x2, double y2, int colour)
{
    selectIfNew(colour);
    if (plotOutputActive()) {
        double ax = x1, ay = y1, bx = x2, by = y2;
        if (clipToPlotArea(ax, ay, bx, by)) {
            int16_t pax, pay, pbx, pby;
            worldToPlotter(ax, ay, pax, pay);
            worldToPlotter(bx, by, pbx, pby);
            plotLine(pax, pay, pbx, pby);
        }
    }
    worldToScreen(x1, y1);
    worldToScreen(x2, y2);
    if (!textMode())
        screenLine(x1, y1, x2, y2);
}

void drawText(double x, double y, std::string_view text, int colour) { drawTextIn(x, y, text, colour, false); }

void drawTextExclusiveOr(double x, double y, std::string_view text, int colour)
{
    drawTextIn(x, y, text, colour, true);
}

void drawCross(double x, double y, double halfWidth, double halfHeight, int colour)
{
    selectIfNew(colour);
    if (halfWidth == 0.0)
        halfWidth = std::fabs(state.window.x2 - state.window.x1) / 200.0;
    if (halfHeight == 0.0)
        halfHeight = std::fabs(state.window.y2 - state.window.y1) / 200.0;
    drawLine(x - halfWidth, y, x + halfWidth, y, state.currentColour);
    drawLine(x, y - halfHeight, x, y + halfHeight, state.currentColour);
}

void beginPlotterCurve() { plotterCurve = PlotterCurve{}; }

void addPlotterCurvePoint(double x, double y)
{
    if (!plotOutputActive())
        return;
    PlotterCurve& curve = plotterCurve;
    const double fromX = curve.lastX, fromY = curve.lastY;
    curve.lastX = x;
    curve.lastY = y;
    if (++curve.points == 1)
        return;
    double ax = fromX, ay = fromY, bx = x, by = y;
    if (!clipToPlotArea(ax, ay, bx, by))
        return;
    int16_t pax, pay, pbx, pby;
    worldToPlotter(ax, ay, pax, pay);
    worldToPlotter(bx, by, pbx, pby);
    if (!curve.started)
        plotCurveStart(pax, pay);
    else if (pax != curve.penX || pay != curve.penY)
        plotCurveJump(pax, pay);  // back into the plot area after a part outside it
    plotCurveDraw(pbx, pby);
    curve.started = true;
    curve.penX = pbx;
    curve.penY = pby;
}

void endPlotterCurve()
{
    if (!plotOutputActive())
        return;
    PlotterCurve& curve = plotterCurve;
    // A curve of one point moves the pen there.
    if (curve.points == 1 && inside(plotArea(), curve.lastX, curve.lastY)) {
        int16_t px, py;
        worldToPlotter(curve.lastX, curve.lastY, px, py);
        plotCurveStart(px, py);
        curve.started = true;
    }
    if (curve.started)
        plotCurveEnd();
    curve = PlotterCurve{};
}

void setExclusiveOrDrawing(bool on) { setWriteMode(on ? WriteMode::Xor : WriteMode::Copy); }

const WorldWindow& worldWindow() { return state.window; }
AffineMap& normaliseMap() { return state.normalise; }
AffineMap& screenDeviceMap() { return state.screenDevice; }
AffineMap& rectangleMap() { return state.rectangle; }
AffineMap& plotterMap() { return state.plotter; }
const AffineMap& windowToScreenMap() { return state.windowToScreen; }
const AffineMap& screenMap() { return state.screen; }
const AffineMap& worldToPlotterMap() { return state.worldToPlotter; }

void recomposeMaps()
{
    composeMaps(state.screenDevice, state.normalise, state.windowToScreen);
    composeMaps(state.windowToScreen, state.rectangle, state.screen);
    if (plotOutputActive())
        composePlotter();
}

void recomposePlotterMap() { composePlotter(); }

void setColourCount(int count) { state.colourCount = count < 1 ? 1 : count; }
int colourCount() { return state.colourCount; }

void resetDrawingLayer()
{
    state = DrawingState{};
    plotterCurve = PlotterCurve{};
    composePlotter();
}
