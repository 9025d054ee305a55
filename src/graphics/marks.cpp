#include "graphics/marks.h"

#include <algorithm>
#include <cmath>

namespace {

// How far around an estimated mark number the exact one is looked for.
constexpr int searchReach = 3;

double pixelOf(const MarkScale& scale, double n) { return scale.toScreen(scale.coordinate(n)); }

bool inBand(const MarkScale& scale, double pixel)
{
    const double rounded = std::nearbyint(pixel);  // NaN is in no band
    return rounded >= scale.lowPixel && rounded <= scale.highPixel;
}

// Marks a pixel or more apart: every one of them inside the band, from the first that enters it.
void walkSparse(const MarkScale& scale, double p0, double ds,
                const std::function<void(double)>& visit)
{
    double n = 0.0;
    if (!inBand(scale, p0)) {
        double edge = 0.0;
        if (ds > 0.0 && p0 < scale.lowPixel)
            edge = scale.lowPixel - 0.5;
        else if (ds < 0.0 && p0 > scale.highPixel)
            edge = scale.highPixel + 0.5;
        else
            return;  // the marks run away from the band
        n = std::max(0.0, std::floor((edge - p0) / ds) - searchReach);
        for (int tries = 0; !inBand(scale, pixelOf(scale, n)); ++tries) {
            if (tries > 2 * searchReach + 2 || !scale.more(n))
                return;
            n += 1.0;
        }
    }
    const double width = scale.highPixel - scale.lowPixel + 1.0;
    const double limit = width / std::fabs(ds) + 2.0;
    for (double count = 0.0; count <= limit; count += 1.0, n += 1.0) {
        if (!scale.more(n) || !inBand(scale, pixelOf(scale, n)))
            return;
        visit(n);
    }
}

// Marks closer than a pixel: for every pixel of the band the first mark that rounds to it.
void walkDense(const MarkScale& scale, double p0, double ds,
               const std::function<void(double)>& visit)
{
    const double direction = ds > 0.0 ? 1.0 : -1.0;
    const double low = scale.lowPixel, high = scale.highPixel;
    const double start = std::nearbyint(p0);
    double q = direction > 0.0 ? std::max(start, low) : std::min(start, high);
    double lastVisited = -1.0;
    for (; q >= low && q <= high; q += direction) {
        // The first mark past the pixel's entry edge.
        const double edge = q - 0.5 * direction;
        double estimate = std::max(0.0, std::ceil((edge - p0) / ds));
        // One correction from the mark's own position (p0 may be far from this pixel).
        const double miss = (pixelOf(scale, estimate) - edge) / ds;
        if (std::isfinite(miss) && std::fabs(miss) >= 1.0)
            estimate = std::max(0.0, std::ceil(estimate - miss));
        for (int offset = -searchReach; offset <= searchReach; ++offset) {
            const double k = estimate + offset;
            if (k < 0.0 || k <= lastVisited || std::nearbyint(pixelOf(scale, k)) != q)
                continue;
            if (!scale.more(k))
                return;  // the loop's condition fails for every later mark as well
            visit(k);
            lastVisited = k;
            break;
        }
    }
}

} // namespace

void walkMarks(const MarkScale& scale, const std::function<void(double)>& visit)
{
    if (!scale.more(0.0))
        return;
    const double p0 = pixelOf(scale, 0.0);
    double ds = scale.toScreen(scale.step) - scale.toScreen(0.0);
    if (std::isfinite(ds) && ds != 0.0 && std::fabs(ds) < 1.0) {
        // Measured over a thousand pixels, where rounding of the screen offset does not count.
        const double marks = 1024.0 / std::fabs(ds);
        ds = (scale.toScreen(scale.step * marks) - scale.toScreen(0.0)) / marks;
    }
    if (!std::isfinite(p0) || !std::isfinite(ds) || ds == 0.0) {
        if (inBand(scale, p0))
            visit(0.0);
        return;
    }
    if (std::fabs(ds) >= 1.0)
        walkSparse(scale, p0, ds, visit);
    else
        walkDense(scale, p0, ds, visit);
}
