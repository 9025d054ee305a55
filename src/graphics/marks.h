// Walking the marks of a scale (axis marks, height scale, dotted aperture markers) so that the
// work stays bounded by the picture's size whatever the scale: marks a pixel or more apart are
// all visited, denser marks one per pixel, and marks far outside the picture not at all.
#pragma once

#include <functional>

// Mark n (n = 0, 1, 2, ...) lies at picture coordinate first + n * step along one screen axis;
// the scale's own loop runs while more(n) holds (true for n = 0 ... some N, then false).
struct MarkScale {
    std::function<double(double)> coordinate;  // picture coordinate of mark n
    double step = 0.0;                          // picture units from one mark to the next
    std::function<double(double)> toScreen;     // picture coordinate to screen pixels (real)
    std::function<bool(double)> more;           // the loop's condition for mark n
    int lowPixel = 0;                           // marks are visited only where they round
    int highPixel = 0;                          // to a pixel in lowPixel ... highPixel
};

// Calls visit(n) for the marks worth drawing, in the scale's order.
void walkMarks(const MarkScale& scale, const std::function<void(double)>& visit);
