#include "graphics/symbols.h"

#include "bench/placement.h"
#include "graphics/curves.h"
#include "graphics/drawing.h"
#include "graphics/marks.h"
#include "platform/cp437.h"
#include "platform/graph.h"
#include "platform/resets.h"
#include "plotter/commands.h"
#include "ui/format.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int outlineColour = 4;
constexpr int screenLabelColour = 2;
constexpr int plotLabelColour = 4;
constexpr int screenMarkerColour = 4;
constexpr int plotMarkerColour = 2;

constexpr double axisY = 175.0;
constexpr double pictureTop = 5.0;     // where bars and full-height lines end
constexpr double pictureBottom = 340.0;
constexpr double labelY = 350.0;

// Height units between the dots of an aperture marker, and between a surface's points.
constexpr double markerDotSpacing = 20.0;
constexpr double surfacePointSpacing = 3.0;
// A surface's points are taken up to one picture height beyond the top (and bottom) edge, and
// at most this many per half; within those limits every point is kept.
constexpr double surfaceReach = 350.0 + axisY;
constexpr double maxSurfacePoints = 4096.0;

// Symbols whose every pixel would lie beyond the left or right screen edge are not drawn on the
// screen (a long bench has most of its elements there); the plotter still gets all of them.
bool skipOffScreenSymbols = true;

// Lens arcs bulge this far (bench units); a lens outline reaches three bulges around an arc's
// ends at most (the arc's curve included, see symbolSpan).
constexpr double lensBulge = 5.0;
// A screen column x is drawn from x >= -0.5 (it rounds to column 0) up to getMaxX() + 0.5;
// pixels more for the rounding of the ends.
constexpr double columnMargin = 4.0;
// Rounding of the drawing code relative to the magnitudes it works with: thousands of times
// the few units in the last place that it loses.
constexpr double relativeSlack = 1e-12;
// Screen characters are 8 pixels wide; texts are cut at 255 characters.
constexpr double labelCharacterWidth = 8.0;
constexpr double maxLabelLength = 255.0;

// A drawing-x interval; `finite` turns false with the first end that is not finite.
struct Span {
    double low = INFINITY, high = -INFINITY;
    bool finite = true;
};

void include(Span& span, double x)
{
    if (!std::isfinite(x))
        span.finite = false;
    span.low = std::min(span.low, x);
    span.high = std::max(span.high, x);
}

void widen(Span& span, double by)
{
    if (!std::isfinite(by))
        span.finite = false;
    span.low -= by;
    span.high += by;
}

double screenColumn(double pictureXValue)
{
    double x = pictureXValue, y = 0.0;
    worldToScreen(x, y);
    return x;
}

double screenRow(double pictureYValue)
{
    double x = 0.0, y = pictureYValue;
    worldToScreen(x, y);
    return y;
}

// A point given in bench units stands for its picture point.
void benchLine(double x1, double h1, double x2, double h2, int colour)
{
    drawLine(pictureX(x1), pictureY(h1), pictureX(x2), pictureY(h2), colour);
}

// Dots every s drawing units from the axis down to the bottom, then up to the top.
// The marks worth a dot at spacing s (picture units), downwards and upwards from the axis.
void walkMarkerDots(double s, std::vector<double>& downMarks, std::vector<double>& upMarks)
{
    MarkScale down;
    down.coordinate = [s](double n) { return axisY + n * s; };
    down.step = s;
    down.toScreen = screenRow;
    down.more = [s](double n) { return axisY + n * s <= 350.0; };
    down.lowPixel = 0;
    down.highPixel = 349;
    downMarks.clear();
    walkMarks(down, [&](double n) { downMarks.push_back(n); });

    MarkScale up = down;
    up.coordinate = [s](double n) { return axisY - n * s; };
    up.step = -s;
    up.more = [s](double n) { return axisY - n * s >= 0.0; };
    upMarks.clear();
    walkMarks(up, [&](double n) { upMarks.push_back(n); });
}

// The dots of an aperture marker (mark numbers, downwards then upwards) for one y scale (their
// spacing follows from it) and one screen mapping of the heights: every lens of a bench usually
// shares them, and walking the marks costs far more than the dots themselves.
struct MarkerDots {
    uint64_t yScale = 0, rowScale = 0, rowOffset = 0;  // the bits of what the walk depends on
    bool known = false;
    std::vector<double> down, up;
    std::vector<double> heights;  // the dots' drawing y, downwards then upwards
};

MarkerDots markerDots;

// The screen's aperture marker at drawing x.
void drawMarkerDots(double x)
{
    const AffineMap& map = screenMap();
    const uint64_t yScale = std::bit_cast<uint64_t>(scene().yScale), rowScale = std::bit_cast<uint64_t>(map.fy2),
                   rowOffset = std::bit_cast<uint64_t>(map.offset2);
    MarkerDots& dots = markerDots;
    if (!dots.known || dots.yScale != yScale || dots.rowScale != rowScale || dots.rowOffset != rowOffset) {
        const double s = markerDotSpacing / scene().yScale;
        walkMarkerDots(s, dots.down, dots.up);
        dots.heights.clear();
        for (double n : dots.down)
            dots.heights.push_back(axisY + n * s);
        for (double n : dots.up)
            dots.heights.push_back(axisY - n * s);
        dots.yScale = yScale, dots.rowScale = rowScale, dots.rowOffset = rowOffset;
        dots.known = true;
    }
    drawPointsAtX(x, dots.heights.data(), dots.heights.size(), screenMarkerColour);
}

// The circle of a lens arc of half height hp and bulge a (picture units) and the angles it is
// drawn by: the same for every lens of one aperture (both arcs of each, most lenses of a
// bench), so the last one is kept rather than worked out again with its five functions.
struct ArcAngles {
    double hp = NAN, a = NAN;
    double rho = 0.0, startCos = 0.0, startSin = 0.0, turnCos = 0.0, turnSin = 0.0;
};

ArcAngles lastArc;

const ArcAngles& arcAngles(double hp, double a)
{
    ArcAngles& arc = lastArc;
    if (std::bit_cast<uint64_t>(hp) == std::bit_cast<uint64_t>(arc.hp) &&
        std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(arc.a))
        return arc;
    arc.hp = hp;
    arc.a = a;
    arc.rho = (hp * hp + a * a) / 2.0 / a;
    // With the bulge equal to the half height the arc is a half circle.
    const double phi = arc.rho - a == 0.0 ? std::numbers::pi / 2.0 : std::atan(hp / (arc.rho - a));
    arc.startCos = std::cos(-phi);
    arc.startSin = std::sin(-phi);
    arc.turnCos = std::cos(2.0 * phi / 3.0);
    arc.turnSin = std::sin(2.0 * phi / 3.0);
    return arc;
}

// A lens arc in picture units for one half aperture, bulge and pair of scales: where its
// points lie from the arc's x, and their heights. The lenses of a bench mostly share a few
// (both arcs of a lens differ), so the last ones are kept rather than worked out again with
// their divisions and turns; on the screen the curves take them up again by the heights' bits.
struct ArcShape {
    uint64_t h = 0, b = 0, xScale = 0, yScale = 0;  // the bits of what the shape depends on
    bool known = false;
    bool straight = false;  // no bulge: the chord, two points at the arc's x
    double r = 0.0, bulge = 0.0;  // the circle's centre lies at x - r + bulge
    double dx[4] = {}, ys[4] = {};
};

constexpr int keptArcShapes = 4;
ArcShape arcShapes[keptArcShapes];
int nextArcShape = 0;

const ArcShape& arcShape(double h, double b)
{
    const uint64_t hBits = std::bit_cast<uint64_t>(h), bBits = std::bit_cast<uint64_t>(b);
    const uint64_t xScale = std::bit_cast<uint64_t>(scene().xScale), yScale = std::bit_cast<uint64_t>(scene().yScale);
    for (const ArcShape& shape : arcShapes)
        if (shape.known && shape.h == hBits && shape.b == bBits && shape.xScale == xScale && shape.yScale == yScale)
            return shape;
    ArcShape& shape = arcShapes[nextArcShape];
    nextArcShape = (nextArcShape + 1) % keptArcShapes;
    shape.h = hBits, shape.b = bBits, shape.xScale = xScale, shape.yScale = yScale;
    shape.known = true;
    const double hp = h / scene().yScale;
    const double bp = b / scene().xScale;
    const double sigma = bp < 0.0 ? -1.0 : 1.0;
    const double a = std::fabs(bp);
    shape.straight = !(a > 0.0);
    if (shape.straight) {
        shape.ys[0] = axisY + hp;
        shape.ys[1] = axisY - hp;
        return shape;
    }
    const ArcAngles& angles = arcAngles(hp, a);
    shape.r = sigma * angles.rho;
    shape.bulge = sigma * a;
    // From the angle -phi to +phi in three equal turns.
    double vx = shape.r * angles.startCos, vy = shape.r * angles.startSin;
    const double turnCos = angles.turnCos, turnSin = angles.turnSin;
    for (int k = 0; k <= 3; ++k) {
        shape.dx[k] = vx;
        shape.ys[k] = axisY - vy;
        const double nx = vx * turnCos - vy * turnSin;
        vy = vx * turnSin + vy * turnCos;
        vx = nx;
    }
    return shape;
}

// The screen label of an element at `position` (bench units) with its start at drawing x.
void drawPositionLabel(double x, double position)
{
    // A whole position of up to nine digits reads as its digits (as numberText writes it, which
    // costs far more); "-0" of a negative zero is shown as 0 all the same.
    if (std::fabs(position) < 1e9 && position == std::floor(position)) {
        char digits[16];
        const char* end = std::to_chars(digits, digits + sizeof digits, static_cast<long long>(position)).ptr;
        drawText(x, labelY, std::string_view(digits, static_cast<std::size_t>(end - digits)), screenLabelColour);
        return;
    }
    std::string text = numberText(position, 0, 0, labelWidth);
    if (text == "-0")  // a position just left of 0 is still shown as 0
        text = "0";
    drawText(x, labelY, text, screenLabelColour);
}

// One half of a spherical surface: heights 0, 3, 6, ... up to the half aperture (and no further
// than the rim of the sphere), upwards for side +1, downwards for -1.
void drawSurfaceHalf(const Element& element, double radius, double side)
{
    const double position = element.position;
    const double h = element.halfAperture;
    const double magnitude = std::fabs(radius);
    const double sigma = radius >= 0.0 ? 1.0 : -1.0;
    const auto surfaceX = [&](double y) {
        return position + radius - sigma * std::sqrt(std::max(0.0, radius * radius - y * y));
    };
    const auto add = [&](double y) { addCurvePoint(pictureX(surfaceX(y)), pictureY(side * y)); };

    beginCurve(outlineColour);
    const double limit = std::min(h, magnitude);
    const double lastIndex = std::floor(limit / surfacePointSpacing);
    double endIndex = lastIndex;
    const double reachIndex = std::ceil(surfaceReach * scene().yScale / surfacePointSpacing);
    if (reachIndex >= 0.0 && reachIndex < endIndex)
        endIndex = reachIndex;  // the first point beyond the reach still shapes the last piece
    if (endIndex >= 0.0) {
        const double stride = std::max(1.0, std::ceil((endIndex + 1.0) / maxSurfacePoints));
        double index = 0.0;
        for (double k = 0.0; k <= maxSurfacePoints && index < endIndex; k += 1.0) {
            index = k * stride;
            if (index > endIndex)
                index = endIndex;
            add(index * surfacePointSpacing);
        }
        if (endIndex == 0.0)
            add(0.0);
        // An aperture wider than the sphere: the surface ends at its rim.
        if (h > magnitude && endIndex == lastIndex && lastIndex * surfacePointSpacing < magnitude)
            add(magnitude);
    }
    endCurve();
}

// The radius of a spherical surface's symbol (bench units); NaN where it is undefined.
double surfaceRadius(const Element& element)
{
    const double cf = element.matrixForward.c;
    const double cb = element.matrixBackward.c;
    if (element.kind == SphericalMirror)
        return cf != 0.0 ? 2.0 / cf : NAN;
    // Equal indices leave the radius undefined (a zero C); drawn as a plane then.
    return cf != 0.0 && cb != 0.0 ? (cf - cb) / cf / cb : NAN;
}

// Room for the rounding of lens arcs whose ends lie within drawing x -+arcX: their points lie on
// a circle of radius rho around a centre up to rho away, and are computed from both.
double arcSlack(double arcX, double halfAperture)
{
    const double hp = halfAperture / scene().yScale;
    const double a = lensBulge / std::fabs(scene().xScale);
    const double rho = (hp * hp + a * a) / 2.0 / a;
    return relativeSlack * (std::fabs(arcX) + 2.0 * rho + a);
}

// The drawing-x interval that holds every point the element's symbol draws on the screen, its
// label left out. Arcs and surfaces are Hermite curves through their points, and a curve
// piece's tangents are made of the chords around it: their horizontal parts are at most four
// times the horizontal width W of the points, so a piece strays less than 4/27 (4W + 2W) < W
// beyond the points. Every curve is widened by its points' width on both sides.
Span symbolSpan(const Element& element)
{
    Span span;
    const double p = element.position;
    const double t = element.thickness;
    const double h = element.halfAperture;
    if (!std::isfinite(p) || !std::isfinite(t) || !std::isfinite(h) ||
        !std::isfinite(scene().yScale)) {
        span.finite = false;
        return span;
    }
    const double x = pictureX(p);
    include(span, x);  // the aperture marker, lines, stops, the vertex, the label's start
    const double bulge = lensBulge / std::fabs(scene().xScale);
    switch (element.kind) {
    case ThinLens:
        // Biconvex: arcs at P - 10 and P + 10 bulging 5 towards P; biconcave: arcs at P
        // bulging 5 away from it. Either within P -+ (10 + 5), curves included.
        widen(span, 3.0 * bulge + arcSlack(std::fabs(x) + 3.0 * bulge, h));
        break;
    case ThickLens: {
        // Like the thin lens, with the right half moved by the thickness.
        const double y = pictureX(p + t);
        include(span, y);
        widen(span, 3.0 * bulge + arcSlack(std::max(std::fabs(x), std::fabs(y)) + 3.0 * bulge, h));
        break;
    }
    case PlaneParallelPlate:
    case ThermalLens:
    case FreeMatrix:
        include(span, pictureX(p + t));
        break;
    case SphericalInterface:
    case SphericalMirror: {
        const double radius = surfaceRadius(element);
        if (!std::isfinite(radius) || radius == 0.0)
            break;  // a plane at P
        // The points run from the vertex (height 0) to the height min(h, |R|), where the
        // surface is the sag s = |R| - sqrt(R^2 - height^2) away from P, towards the centre.
        const double magnitude = std::fabs(radius);
        const double limit = std::min(std::fabs(h), magnitude);
        const double sag = magnitude - std::sqrt(std::max(0.0, radius * radius - limit * limit));
        const double end = pictureX(radius > 0.0 ? p + sag : p - sag);
        include(span, end);
        const double slack =
            relativeSlack * (std::fabs(p) + 2.0 * magnitude + std::fabs(scene().leftMargin)) /
            std::fabs(scene().xScale);
        widen(span, std::fabs(end - x) + slack);
        break;
    }
    default:
        break;  // planes and stops at P; an unknown kind has its label only
    }
    return span;
}

// At most how many characters the position label of `position` (finite) has: its digits, a
// sign, a carry of the rounding and one for the inexact powers of ten.
double labelLengthBound(double position)
{
    const double magnitude = std::fabs(position);
    double digits = 1.0;
    for (double power = 10.0; magnitude >= power && digits < maxLabelLength; power *= 10.0)
        digits += 1.0;
    return std::min(digits + 3.0, maxLabelLength);
}

// True when no pixel of the element's symbol and label can land on the screen; labelX is the
// element's drawing x (pictureX of its position).
bool symbolOffScreen(const Element& element, double labelX)
{
    // A label starting within the screen's columns is on it, whatever the symbol's span: the
    // lowest column below is at most labelStart, the label's end at least that (a bench shown
    // whole has every element here, and the span costs several divisions).
    const double labelStart = screenColumn(labelX);
    if (labelStart >= 0.0 && labelStart <= getMaxX())
        return false;
    const Span span = symbolSpan(element);
    if (!span.finite)
        return false;
    const double a = screenColumn(span.low), b = screenColumn(span.high);
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(labelStart))
        return false;
    // Text runs to the right on the screen whatever the direction of the scale.
    const double low = std::min({a, b, labelStart});
    const double high = std::max(a, b);
    const double margin = columnMargin + relativeSlack * std::max(std::fabs(low), std::fabs(high));
    if (low - margin > getMaxX() + 0.5)
        return true;
    const double labelEnd = labelStart + labelCharacterWidth * labelLengthBound(element.position);
    return std::max(high, labelEnd) + margin < -0.5;
}

const ResetRegistration registration{ResetLayer::Graphics, "symbols", [] {
    skipOffScreenSymbols = true;
    for (ArcShape& shape : arcShapes)
        shape = ArcShape{};
    nextArcShape = 0;
}};

// The symbols below with the drawing x of the element's position (x, and xt of its end for
// the thick lens) worked out once: a division each, and every lens needs it several times.

void drawMarkerAt(double x, double h)
{
    if (plotterMode()) {
        double top = pictureY(h);
        double bottom = pictureY(-h);
        if (top < pictureTop) {
            top = pictureTop;
            bottom = pictureBottom;
        }
        drawLine(x, top, x, bottom, plotMarkerColour);
        return;
    }
    drawMarkerDots(x);
}

void drawLensArcAt(double x, double h, double b)
{
    const ArcShape& shape = arcShape(h, b);
    if (shape.straight) {
        const double xs[] = {x, x};
        drawCurve(outlineColour, xs, shape.ys, 2);
        return;
    }
    const double cx = x - shape.r + shape.bulge;
    const double xs[] = {cx + shape.dx[0], cx + shape.dx[1], cx + shape.dx[2], cx + shape.dx[3]};
    drawCurve(outlineColour, xs, shape.ys, 4);
}

void drawThinLensAt(const Element& element, double x)
{
    const double p = element.position;
    const double h = element.halfAperture;
    if (element.matrixForward.c < 0.0) {
        drawLensArcAt(x, h, -5.0);
        drawLensArcAt(x, h, 5.0);
    } else {
        const double left = pictureX(p - 10.0), right = pictureX(p + 10.0);
        drawLensArcAt(left, h, 5.0);
        drawLine(left, pictureY(h), right, pictureY(h), outlineColour);
        drawLensArcAt(right, h, -5.0);
        drawLine(right, pictureY(-h), left, pictureY(-h), outlineColour);
    }
    drawMarkerAt(x, h);
}

void drawThickLensAt(const Element& element, double x)
{
    const double p = element.position;
    const double t = element.thickness;
    const double h = element.halfAperture;
    const double xt = pictureX(p + t);
    if (element.matrixForward.c < 0.0) {
        drawLensArcAt(x, h, -5.0);
        drawLine(x, pictureY(-h), xt, pictureY(-h), outlineColour);
        drawLensArcAt(xt, h, 5.0);
        drawLine(xt, pictureY(h), x, pictureY(h), outlineColour);
    } else {
        const double left = pictureX(p - 10.0), right = pictureX(p + t + 10.0);
        drawLensArcAt(left, h, 5.0);
        drawLine(left, pictureY(h), right, pictureY(h), outlineColour);
        drawLensArcAt(right, h, -5.0);
        drawLine(right, pictureY(-h), left, pictureY(-h), outlineColour);
    }
    drawMarkerAt(x, h);
    drawMarkerAt(xt, h);
}

void drawSphericalSurfaceAt(const Element& element, double radius, double x)
{
    if (!std::isfinite(radius) || radius == 0.0) {
        // A sphere of undefined or infinite radius is flat.
        drawPlaneSymbol(element);
    } else {
        drawSurfaceHalf(element, radius, 1.0);
        drawSurfaceHalf(element, radius, -1.0);
    }
    drawMarkerAt(x, element.halfAperture);
}

// drawElementSymbol with the element's drawing x (pictureX of its position) worked out.
void drawSymbolAt(const Element& element, double labelX)
{
    if (skipOffScreenSymbols && !plotterMode() && !plotOutputActive() && symbolOffScreen(element, labelX))
        return;
    if (plotterMode())
        drawText(labelX, labelY, withoutControlBytes(element.shortName), plotLabelColour);
    else
        drawPositionLabel(labelX, element.position);

    switch (element.kind) {
    case ThinLens:
        drawThinLensAt(element, labelX);
        break;
    case ThickLens:
        drawThickLensAt(element, labelX);
        break;
    case PlaneParallelPlate:
    case ThermalLens:
    case FreeMatrix:
        drawBox(element);
        break;
    case Refraction:
    case Screen:
    case PlaneMirror:
        drawPlaneSymbol(element);
        break;
    case Stop:
        drawStop(element);
        break;
    case SphericalInterface:
    case SphericalMirror:
        drawSphericalSurfaceAt(element, surfaceRadius(element), labelX);
        break;
    default:
        break;
    }
}

} // namespace

double pictureX(double x) { return (x - scene().leftMargin) / scene().xScale; }

double pictureY(double h) { return axisY - h / scene().yScale; }

HeightMapping heightMapping()
{
    const double yScale = scene().yScale;
    // A division by a power of two is the multiplication by its inverse, to the bit (both are
    // the one rounding of the same number); it is several times cheaper.
    int exponent = 0;
    const double inverse = 1.0 / yScale;
    if (std::fabs(std::frexp(yScale, &exponent)) == 0.5 && std::isfinite(inverse) && inverse * yScale == 1.0)
        return {true, inverse};
    return {false, yScale};
}

void pictureYs(const double* h, int count, double* y)
{
    const HeightMapping mapping = heightMapping();
    if (mapping.byInverse) {
        for (int k = 0; k < count; ++k)
            y[k] = axisY - h[k] * mapping.factor;
    } else {
        for (int k = 0; k < count; ++k)
            y[k] = axisY - h[k] / mapping.factor;
    }
}

void drawAllElements()
{
    for (const Element* element = bench().head; element != nullptr; element = element->next)
        drawSymbolAt(*element, pictureX(element->position));
}

void drawElementSymbol(const Element& element) { drawSymbolAt(element, pictureX(element.position)); }

void setOffScreenSymbolSkipping(bool on) { skipOffScreenSymbols = on; }

void drawApertureMarker(double x, double h) { drawMarkerAt(pictureX(x), h); }

void drawLensArc(double x, double h, double b) { drawLensArcAt(pictureX(x), h, b); }

void drawThinLens(const Element& element) { drawThinLensAt(element, pictureX(element.position)); }

void drawThickLens(const Element& element) { drawThickLensAt(element, pictureX(element.position)); }

void drawBox(const Element& element)
{
    const double p = element.position;
    const double t = element.thickness;
    const double h = element.halfAperture;
    benchLine(p, h, p, -h, outlineColour);
    benchLine(p, -h, p + t, -h, outlineColour);
    benchLine(p + t, -h, p + t, h, outlineColour);
    benchLine(p + t, h, p, h, outlineColour);
}

void drawPlaneSymbol(const Element& element)
{
    const double p = element.position;
    const double h = element.halfAperture;
    if (pictureY(h) >= pictureTop) {
        benchLine(p, h, p, -h, outlineColour);
        return;
    }
    drawLine(pictureX(p), pictureTop, pictureX(p), pictureBottom, outlineColour);
}

void drawStop(const Element& element)
{
    const double x = pictureX(element.position);
    const double h = element.halfAperture;
    drawLine(x, pictureTop, x, pictureY(h), outlineColour);
    drawLine(x, pictureBottom, x, pictureY(-h), outlineColour);
}

void drawSphericalSurface(const Element& element, double radius)
{
    drawSphericalSurfaceAt(element, radius, pictureX(element.position));
}
