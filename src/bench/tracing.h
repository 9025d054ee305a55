// Ray tracing along the light path: one paraxial ray carried from the light source through
// the elements it meets, free space to each entry plane, the element's matrix to its exit
// plane, stopped by apertures. The caller draws each straight piece and may stop the ray.
#pragma once

#include "bench/lightpath.h"
#include "bench/model.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

// A ray held between two reversing elements that has not come back to an earlier state after
// this many element passages is stopped there.
constexpr int64_t rayPassageLimit = 100'000;

constexpr long double piExtended = 3.14159265358979323846264338327950288L;

// Degrees to radians and back, with pi in extended precision.
inline double degreesToRadians(double degrees) { return static_cast<double>(piExtended * degrees / 180.0L); }
inline double radiansToDegrees(double radians) { return static_cast<double>(radians * 180.0L / piExtended); }

// True when height and angle are finite numbers.
inline bool rayFinite(const RayVector& v) { return (v.height - v.height) + (v.angle - v.angle) == 0.0; }

// Traces one ray (height in bench units, angle in radians) from the light source through the
// elements of `path` from index `first` (noElement: none). Before each element `stop()` may
// end the ray (a key waiting); `segment(before, after, x1, x2)` receives every straight piece
// in the order computed (free space to the entry plane, then the piece through the element).
// The ray stops at an aperture (entry or exit plane), at the end of the path, before a step
// whose result is not finite, or on an endless path where it leaves a reversing element in
// the same state (element, direction, height and angle as exact doubles) as at an earlier
// turn: from there on it would only repeat the pieces it has already given. A ray on an
// endless path that does not repeat stops after rayPassageLimit passages. Returns the ray
// where it stopped.
//
// `exit` tells whether the ray left the path freely: it passed every element of the path (or
// met none) and is still inside the last aperture, and then the plane it left by and its
// direction there.
struct RayExit {
    bool free = false;
    double plane = 0.0;
    int direction = 1;
};
template <typename Stop, typename Segment>
RayVector traceRay(RayVector v, const LightPath& path, std::size_t first, double sourcePosition, int direction,
                   Stop&& stop, Segment&& segment, RayExit& exit)
{
    bool open = true;
    bool finite = true;
    double previousPlane = sourcePosition;
    int lastDirection = direction < 0 ? -1 : 1;
    // The repeat test keeps the state of one turn and compares every later turn with it; the
    // kept state moves on at turns 1, 3, 7, 15, ... (Brent's cycle search), so a repetition
    // of any period is found within a few periods, at the cost of one comparison per turn.
    struct Turn {
        const Element* element;
        int direction;
        RayVector ray;
    } kept{};
    int64_t turns = 0, nextKept = 0;
    const PathEnd end = walkLightPath(
        path, first, sourcePosition, direction,
        [&](const PathPassage& p) {
            if (stop() || !open)
                return false;
            RayVector w;
            applyMatrix(freeSpaceMatrix(p.distance), v, w);
            if (!rayFinite(w))
                return finite = false;
            segment(v, w, previousPlane, p.entryPlane);
            v = w;
            const double halfAperture = p.halfAperture;
            if (!(std::fabs(v.height) <= halfAperture))
                return false;  // stopped at the entry plane, before the element acts
            applyMatrix(p.matrix, v, w);
            if (!rayFinite(w))
                return finite = false;
            segment(v, w, p.entryPlane, p.exitPlane);
            v = w;
            previousPlane = p.exitPlane;
            lastDirection = p.directionAfter;
            open = std::fabs(v.height) <= halfAperture;  // tested again before the next element
            if (p.directionAfter != p.direction) {
                if (turns > 0 && kept.element == p.element && kept.direction == p.directionAfter &&
                    kept.ray.height == v.height && kept.ray.angle == v.angle)
                    return false;
                if (turns == nextKept) {
                    kept = Turn{p.element, p.directionAfter, v};
                    nextKept = 2 * nextKept + 1;
                }
                ++turns;
            }
            return true;
        },
        rayPassageLimit);
    exit = RayExit{end == PathEnd::Ended && open && finite, previousPlane, lastDirection};
    return v;
}

template <typename Stop, typename Segment>
RayVector traceRay(RayVector v, const LightPath& path, std::size_t first, double sourcePosition, int direction,
                   Stop&& stop, Segment&& segment)
{
    RayExit exit;
    return traceRay(v, path, first, sourcePosition, direction, static_cast<Stop&&>(stop),
                    static_cast<Segment&&>(segment), exit);
}
