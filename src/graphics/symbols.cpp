#include "graphics/symbols.h"

#include "graphics/curves.h"
#include "graphics/drawing.h"
#include "graphics/marks.h"
#include "ui/format.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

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
void drawMarkerDots(double x, double s)
{
    MarkScale down;
    down.coordinate = [s](double n) { return axisY + n * s; };
    down.step = s;
    down.toScreen = screenRow;
    down.more = [s](double n) { return axisY + n * s <= 350.0; };
    down.lowPixel = 0;
    down.highPixel = 349;
    const auto dot = [x](double y) { drawPoint(x, y, screenMarkerColour); };
    walkMarks(down, [&](double n) { dot(down.coordinate(n)); });

    MarkScale up = down;
    up.coordinate = [s](double n) { return axisY - n * s; };
    up.step = -s;
    up.more = [s](double n) { return axisY - n * s >= 0.0; };
    walkMarks(up, [&](double n) { dot(up.coordinate(n)); });
}

std::string positionLabel(double position)
{
    std::string text = fixed(position, 0, 0);
    if (text == "-0")  // a position just left of 0 is still shown as 0
        text = "0";
    return text;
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

} // namespace

double pictureX(double x) { return (x - scene().leftMargin) / scene().xScale; }

double pictureY(double h) { return axisY - h / scene().yScale; }

void drawAllElements()
{
    for (const Element* element = bench().head; element != nullptr; element = element->next)
        drawElementSymbol(*element);
}

void drawElementSymbol(const Element& element)
{
    const double labelX = pictureX(element.position);
    if (plotterMode())
        drawText(labelX, labelY, element.shortName, plotLabelColour);
    else
        drawText(labelX, labelY, positionLabel(element.position), screenLabelColour);

    const double cf = element.matrixForward.c;
    const double cb = element.matrixBackward.c;
    switch (element.kind) {
    case ThinLens:
        drawThinLens(element);
        break;
    case ThickLens:
        drawThickLens(element);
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
        // Equal indices leave the radius undefined (a zero C); drawn as a plane then.
        drawSphericalSurface(element, cf != 0.0 && cb != 0.0 ? (cf - cb) / cf / cb : NAN);
        break;
    case SphericalMirror:
        drawSphericalSurface(element, cf != 0.0 ? 2.0 / cf : NAN);
        break;
    default:
        break;
    }
}

void drawApertureMarker(double x, double h)
{
    const double pictureXValue = pictureX(x);
    if (plotterMode()) {
        double top = pictureY(h);
        double bottom = pictureY(-h);
        if (top < pictureTop) {
            top = pictureTop;
            bottom = pictureBottom;
        }
        drawLine(pictureXValue, top, pictureXValue, bottom, plotMarkerColour);
        return;
    }
    drawMarkerDots(pictureXValue, markerDotSpacing / scene().yScale);
}

void drawLensArc(double x, double h, double b)
{
    const double hp = h / scene().yScale;
    const double bp = b / scene().xScale;
    const double sigma = bp < 0.0 ? -1.0 : 1.0;
    const double a = std::fabs(bp);
    const double xp = pictureX(x);

    beginCurve(outlineColour);
    if (!(a > 0.0)) {
        // No bulge at all: the straight chord.
        addCurvePoint(xp, axisY + hp);
        addCurvePoint(xp, axisY - hp);
        endCurve();
        return;
    }
    const double rho = (hp * hp + a * a) / 2.0 / a;
    // With the bulge equal to the half height the arc is a half circle.
    const double phi = rho - a == 0.0 ? std::numbers::pi / 2.0 : std::atan(hp / (rho - a));
    const double r = sigma * rho;
    const double cx = xp - r + sigma * a;
    // From the angle -phi to +phi in three equal turns.
    double vx = r * std::cos(-phi), vy = r * std::sin(-phi);
    const double turnCos = std::cos(2.0 * phi / 3.0), turnSin = std::sin(2.0 * phi / 3.0);
    for (int k = 0; k <= 3; ++k) {
        addCurvePoint(cx + vx, axisY - vy);
        const double nx = vx * turnCos - vy * turnSin;
        vy = vx * turnSin + vy * turnCos;
        vx = nx;
    }
    endCurve();
}

void drawThinLens(const Element& element)
{
    const double p = element.position;
    const double h = element.halfAperture;
    if (element.matrixForward.c < 0.0) {
        drawLensArc(p, h, -5.0);
        drawLensArc(p, h, 5.0);
    } else {
        drawLensArc(p - 10.0, h, 5.0);
        benchLine(p - 10.0, h, p + 10.0, h, outlineColour);
        drawLensArc(p + 10.0, h, -5.0);
        benchLine(p + 10.0, -h, p - 10.0, -h, outlineColour);
    }
    drawApertureMarker(p, h);
}

void drawThickLens(const Element& element)
{
    const double p = element.position;
    const double t = element.thickness;
    const double h = element.halfAperture;
    if (element.matrixForward.c < 0.0) {
        drawLensArc(p, h, -5.0);
        benchLine(p, -h, p + t, -h, outlineColour);
        drawLensArc(p + t, h, 5.0);
        benchLine(p + t, h, p, h, outlineColour);
    } else {
        drawLensArc(p - 10.0, h, 5.0);
        benchLine(p - 10.0, h, p + t + 10.0, h, outlineColour);
        drawLensArc(p + t + 10.0, h, -5.0);
        benchLine(p + t + 10.0, -h, p - 10.0, -h, outlineColour);
    }
    drawApertureMarker(p, h);
    drawApertureMarker(p + t, h);
}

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
    if (!std::isfinite(radius) || radius == 0.0) {
        // A sphere of undefined or infinite radius is flat.
        drawPlaneSymbol(element);
    } else {
        drawSurfaceHalf(element, radius, 1.0);
        drawSurfaceHalf(element, radius, -1.0);
    }
    drawApertureMarker(element.position, element.halfAperture);
}
