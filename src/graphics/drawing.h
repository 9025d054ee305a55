// The drawing layer: world coordinates mapped to the screen (and, while plotting, to plotter
// units) through a chain of 2x3 affine maps, and the primitives every picture is drawn with.
// Each primitive selects its colour, writes its plotter form while plot output is on, then
// draws on the screen. The plotter gets what lies in the plot area (the world window): lines
// and curves are cut to it, points outside it are left out, and so are texts whose corner
// lies more than one plot area beyond it; so a plot is as large as what it shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Two rows of (offset, factor of x, factor of y).
struct AffineMap {
    double offset1 = 0.0, fx1 = 1.0, fy1 = 0.0;
    double offset2 = 0.0, fx2 = 0.0, fy2 = 1.0;
};

struct WorldWindow {
    double x1 = 0.0, x2 = 639.0, y1 = 0.0, y2 = 349.0;
};

// R := A after B (first B, then A); R may be A or B.
void composeMaps(const AffineMap& a, const AffineMap& b, AffineMap& r);
// Applies a map to a point.
void applyMap(const AffineMap& map, double x, double y, double& outX, double& outY);

// Sets the world window (world units).
void setWorldWindow(double x1, double x2, double y1, double y2);
// Shows the source rectangle where the target rectangle of the current window lies.
void mapWorldRectangle(double tx1, double tx2, double ty1, double ty2, double sx1, double sx2, double sy1, double sy2);
// World point to screen pixels (reals), and back.
void worldToScreen(double& x, double& y);
void screenToWorld(double sx, double sy, double& x, double& y);
// True when nothing of a line from world x1 to world x2 can land on the screen because both
// ends lie beyond the same side edge; such a line draws no pixel. False while plotting.
bool beyondScreenSides(double x1, double x2);
// A screen coordinate (pixels, |value| at most 10^9) to the nearest pixel, a half to the even
// neighbour, as the default rounding of the processor does.
inline int roundToPixel(double value)
{
    // Adding 1.5 * 2^52 leaves no bits below the units: the sum is rounded to an integer as
    // every sum is, to the nearest and a half to even, and taking it away again is exact.
    constexpr double shift = 6755399441055744.0;
    const double rounded = (value + shift) - shift;
    return static_cast<int>(rounded);
}
// The integer ends of the line that drawLine draws between two screen points (pixels, reals):
// rounded, or first cut to a box around the screen when an end lies too far off; false when
// the line draws nothing (both ends beyond one edge, an end not finite).
bool screenLineEnds(double x1, double y1, double x2, double y2, int& a, int& b, int& c, int& d);
// World point to integer plotter coordinates (rounded half to even).
void worldToPlotter(double x, double y, int16_t& px, int16_t& py);
// A real to the nearest 16-bit integer, a half to the even neighbour.
inline int16_t roundHalfEven(double value)
{
    // Whatever lies beyond the range rounds to a value beyond it; inside it the rounding is
    // roundToPixel's, which is nearbyint's without the call. NaN is 0.
    if (!(value == value))
        return 0;
    if (value >= 32767.0)
        return 32767;
    if (value <= -32768.0)
        return -32768;
    return static_cast<int16_t>(roundToPixel(value));
}
// Liang-Barsky: cuts the segment to the square |x|, |y| <= limit (pixels); false when nothing
// of it is left or an end is not finite.
bool clipToSquare(double& x1, double& y1, double& x2, double& y2, double limit);
// The same for the box left <= x <= right, bottom <= y <= top. An end that an edge cuts off
// is replaced by a point exactly on that edge; an end inside stays as it is.
bool clipToBox(double& x1, double& y1, double& x2, double& y2, double left, double right, double bottom, double top);

// Sets the drawing colour (and the pen while plotting).
void selectColour(int colour);
int currentColour();
void drawPoint(double x, double y, int colour);
// drawPoint at (x, ys[k]) for every k in 0 ... count - 1, in that order.
void drawPointsAtX(double x, const double* ys, std::size_t count, int colour);
void drawLine(double x1, double y1, double x2, double y2, int colour);
// A text whose bottom-left corner is at (x, y) (world units); CP437.
void drawText(double x, double y, std::string_view text, int colour);
// drawText with the glyphs exclusive-ored on the screen (drawn twice, the text is gone), for
// texts that must be taken away again without a trace; plotted like drawText.
void drawTextExclusiveOr(double x, double y, std::string_view text, int colour);
// An upright cross; a half size of 0 picks its default (1/200 of the window).
void drawCross(double x, double y, double halfWidth, double halfHeight, int colour);
// The plotter form of a smooth curve: the polyline through the world points given, cut to the
// plot area (nothing while plot output is off).
void beginPlotterCurve();
void addPlotterCurvePoint(double x, double y);
void endPlotterCurve();
// Lines (and so crosses and curves) in exclusive-or on the screen, or normally again; points
// and texts are always drawn normally. A new graphics mode starts normal.
void setExclusiveOrDrawing(bool on);

// The maps and window for the device set-up and the plot-area set-up.
const WorldWindow& worldWindow();
AffineMap& normaliseMap();
AffineMap& screenDeviceMap();
AffineMap& rectangleMap();
AffineMap& plotterMap();
// The composed maps (world to screen, world to plotter units).
const AffineMap& windowToScreenMap();
const AffineMap& screenMap();
const AffineMap& worldToPlotterMap();
// Recomposes windowToScreenMap, screenMap and (while plotting) worldToPlotterMap.
void recomposeMaps();
// worldToPlotterMap := plotterMap after normaliseMap after rectangleMap (the plot-area set-up).
void recomposePlotterMap();
// Sets the number of colours of the graphics mode (at least 1).
void setColourCount(int count);
int colourCount();
// Back to the state at program start.
void resetDrawingLayer();
