// Element symbols: every element drawn in its place with its aperture's height (lens outlines
// of circular arcs, boxes, lines, stops, curved surfaces), with a label under the picture and
// an aperture marker. Drawing coordinates: x 0 ... 640 between the margins, y 0 (top) ... 350,
// the axis at y = 175. Everything goes through the drawing layer, so it reaches the plotter too.
#pragma once

#include "bench/model.h"

// The widest number label of a picture (element positions, scale marks), in characters: wider
// numbers are written in exponent form.
constexpr int labelWidth = 10;

// Bench position (bench units) to drawing x.
double pictureX(double x);
// Ray height (bench units, positive above the axis) to drawing y.
double pictureY(double h);
// pictureY of count heights, h[k] to y[k].
void pictureYs(const double* h, int count, double* y);
// How pictureYs turns heights into drawing y at the current y scale: y = 175 - h * factor when
// byInverse (the scale a power of two, whose inverse multiplies to the bits of the division),
// else y = 175 - h / factor. For code that maps heights on its own, to the same bits.
struct HeightMapping {
    bool byInverse = false;
    double factor = 1.0;
};
HeightMapping heightMapping();

// Every element on the bench, left to right.
void drawAllElements();
// The label and the symbol of one element's kind (only the label for an unknown kind). On the
// screen (not plotting) a symbol that has no pixel between the left and right edge is skipped.
void drawElementSymbol(const Element& element);
// For tests: false draws every symbol in full, on the screen too (true at program start).
void setOffScreenSymbolSkipping(bool on);

// The aperture marker at bench position x for half aperture h: dots on the screen, a line
// while plotting.
void drawApertureMarker(double x, double h);
// A circular arc through (x, -h) and (x, h) whose middle bulges by b bench units (right for
// b > 0), as a smooth curve of four points.
void drawLensArc(double x, double h, double b);
void drawThinLens(const Element& element);
void drawThickLens(const Element& element);
// A rectangle over the element's length and aperture (a line for thickness 0).
void drawBox(const Element& element);
// A vertical line over the aperture, or over the picture's height when it reaches beyond it.
void drawPlaneSymbol(const Element& element);
// Two bars from the picture's edges to the opening.
void drawStop(const Element& element);
// A spherical surface with its vertex at the element's position and the given radius (bench
// units, centre to the right for R > 0); an undefined radius is drawn as a plane.
void drawSphericalSurface(const Element& element, double radius);
