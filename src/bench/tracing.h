// Ray tracing along the light path: paraxial rays carried from the light source through the
// elements they meet, free space to each entry plane, the element's matrix to its exit plane,
// stopped by apertures. The caller draws each straight piece and may stop the tracing. One ray
// at a time (traceRay), or all rays together through one element after the other
// (traceRayBundle): the element is read once for all of them and the loops over the rays are
// short and branch-free. Both give every ray the same operations in the same order.
#pragma once

#include "bench/lightpath.h"
#include "bench/model.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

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

// One element passage of the lanes of a bundle: applyMatrix with the free space, then with
// the element's m, for lanes 0 ... count - 1 (h, a before; h1, a1 at the entry plane; h2, a2
// at the exit plane; arrays of maxVectors lanes).
struct LaneStep {
    int count;
    double distance;  // of the free space: freeSpaceMatrix(distance)
    RayMatrix m;
    double halfAperture;
    const double* h;
    const double* a;
    double *h1, *a1, *h2, *a2;
    // When given: set to whether h2 has the bits of h1 in every lane (through a thin lens).
    bool* sameHeights = nullptr;
};
// Computes the passage on vectors of lanes (four at a time where the processor has AVX2, else
// two); true when every lane passes: finite at both planes and within the half aperture there.
bool stepRayLanes(const LaneStep& step);
// Tests: two lanes at a time even where the processor has AVX2 (false: as it has); the drawing
// of the rays then takes its plain per-ray code too.
void useRayLanePairs(bool pairs);
bool rayLanePairsOnly();

// The rays of a bundle still going: lane k carries ray ray[k], its height and angle in
// height[k] and angle[k] (the lanes are kept dense, so the loops over them have no gaps).
struct RayLanes {
    int count = 0;
    int ray[maxVectors] = {};
    double* height = heights[0];
    double* angle = angles[0];
    // Room for the lanes before, within and after an element; the pointers take turns.
    alignas(16) double heights[3][maxVectors] = {};
    alignas(16) double angles[3][maxVectors] = {};
};

// One straight piece of every ray of a bundle, from plane x1 to plane x2: lane k goes from
// height before[k] to after[k]; lanes with drawn[k] false have no such piece (drawn is
// nullptr when every lane has it). The arrays have room for maxVectors lanes, so that a reader
// may take whole vectors of them.
struct BundlePiece {
    double x1 = 0.0, x2 = 0.0;
    int count = 0;
    const int* ray = nullptr;
    const double* before = nullptr;
    const double* after = nullptr;
    const bool* drawn = nullptr;
    bool sameHeights = false;           // true: after has the bits of before in every lane
    const BundlePiece* next = nullptr;  // the piece given next (through the element), or nullptr
};

// Where a bundle stands before an element passage: all that its tracing needs to go on from
// there (the rays still going, what the repeat test keeps, the ends of the rays that stopped).
struct BundleState {
    std::size_t index = noElement;  // the element about to be met, and the light's direction there
    int direction = 1;
    double previousPlane = 0.0;  // the plane the light left last
    int lastDirection = 1;
    int64_t passages = 0;  // element passages walked before this one
    int rays = 0;          // the rays of the bundle, going or stopped
    int count = 0;         // lane k carries ray ray[k]
    int ray[maxVectors] = {};
    double height[maxVectors] = {}, angle[maxVectors] = {};
    // The repeat test of traceRay, per lane; the turns are the same for every ray (they all
    // meet the same elements), so only the kept ray differs from lane to lane.
    const Element* keptElement = nullptr;
    int keptDirection = 0;
    double keptHeight[maxVectors] = {}, keptAngle[maxVectors] = {};
    int64_t turns = 0, nextKept = 0;
    // Per ray (not lane): where it stopped, for the rays that did.
    RayVector ends[maxVectors] = {};
    RayExit exits[maxVectors] = {};
};

// The bundle of rays 0 ... count - 1 (initial[i]: height in bench units, angle in radians, at
// most maxVectors) leaving the light source, before the element at index `first`.
inline BundleState startRayBundle(const RayVector* initial, int count, std::size_t first, double sourcePosition,
                                  int direction)
{
    BundleState state;
    state.rays = state.count = count > maxVectors ? maxVectors : count;
    state.index = first;
    state.direction = state.lastDirection = direction < 0 ? -1 : 1;
    state.previousPlane = sourcePosition;
    for (int i = 0; i < state.count; ++i) {
        state.ray[i] = i;
        state.height[i] = initial[i].height;
        state.angle[i] = initial[i].angle;
        state.ends[i] = initial[i];
        state.exits[i] = RayExit{false, sourcePosition, state.direction};
    }
    return state;
}

// The lanes, the kept rays and the ends into a state (out of the tracing's loop: rarely used).
[[gnu::noinline, gnu::cold]] inline void fillBundleState(BundleState& here, const RayLanes& lanes,
                                                         const double* keptHeight, const double* keptAngle,
                                                         const RayVector* ends, const RayExit* exits)
{
    here.count = lanes.count;
    std::copy(lanes.ray, lanes.ray + lanes.count, here.ray);
    std::copy(lanes.height, lanes.height + lanes.count, here.height);
    std::copy(lanes.angle, lanes.angle + lanes.count, here.angle);
    std::copy(keptHeight, keptHeight + maxVectors, here.keptHeight);
    std::copy(keptAngle, keptAngle + maxVectors, here.keptAngle);
    std::copy(ends, ends + here.rays, here.ends);
    std::copy(exits, exits + here.rays, here.exits);
}

// Traces a bundle from `state` on as traceRay traces each of its rays, all together: stop() is
// asked once before each element (true: every ray still going stops there); piece(const
// BundlePiece&) gets the free-space pieces of all rays up to an entry plane, then their pieces
// through the element. Each ray stops for its own reasons (aperture, a result that is not
// finite, a repeating state) and drops out of the bundle; the rest go on. Before the first
// passage of element `at` (nullptr: none) keep(const BundleState&) gets the bundle as it stands
// there: traced on from that state over the same path, it gives what follows here. ends[r] and
// exits[r] are what traceRay returns and reports for ray r.
template <typename Stop, typename Piece, typename Keep>
void traceRayBundleFrom(BundleState state, const LightPath& path, Stop&& stop, Piece&& piece, const Element* at,
                        Keep&& keep, RayVector* ends, RayExit* exits)
{
    RayLanes lanes;
    lanes.count = state.count;
    for (int k = 0; k < state.count; ++k) {
        lanes.ray[k] = state.ray[k];
        lanes.height[k] = state.height[k];
        lanes.angle[k] = state.angle[k];
    }
    for (int r = 0; r < state.rays; ++r) {
        ends[r] = state.ends[r];
        exits[r] = state.exits[r];
    }
    double previousPlane = state.previousPlane;
    int lastDirection = state.lastDirection;
    const Element* keptElement = state.keptElement;
    int keptDirection = state.keptDirection;
    double keptHeight[maxVectors], keptAngle[maxVectors];
    std::copy(state.keptHeight, state.keptHeight + maxVectors, keptHeight);
    std::copy(state.keptAngle, state.keptAngle + maxVectors, keptAngle);
    int64_t turns = state.turns, nextKept = state.nextKept;
    std::size_t index = state.index;
    int64_t passages = state.passages;
    // A ray leaves the bundle with this end; `free` is decided when the walk is over.
    auto finish = [&](int lane, double height, double angle) {
        const int r = lanes.ray[lane];
        ends[r] = RayVector{height, angle};
        exits[r] = RayExit{false, previousPlane, lastDirection};
    };
    bool drawn1[maxVectors], drawn2[maxVectors], goesOn[maxVectors];
    // The room the lanes are in, and the rooms for the entry and exit planes; they take turns.
    int slot = 0, entrySlot = 1, exitSlot = 2;
    const PathEnd end = walkLightPath(
        path, state.index, state.previousPlane, state.direction,
        [&](const PathPassage& p) {
            if (p.element == at) [[unlikely]] {
                at = nullptr;  // its first passage only
                BundleState here;
                here.index = index;
                here.direction = p.direction;
                here.previousPlane = previousPlane;
                here.lastDirection = lastDirection;
                here.passages = passages;
                here.rays = state.rays;
                here.turns = turns;
                here.nextKept = nextKept;
                here.keptElement = keptElement;
                here.keptDirection = keptDirection;
                fillBundleState(here, lanes, keptHeight, keptAngle, ends, exits);
                keep(static_cast<const BundleState&>(here));
            }
            if (lanes.count == 0 || stop())
                return false;
            ++passages;
            // The walk's next element (going left from index 0 wraps to noElement, as there).
            index = p.directionAfter > 0 ? index + 1 : index - 1;
            const int n = lanes.count;
            const RayMatrix m = p.matrix;
            const double halfAperture = p.halfAperture;
            double* const h1 = lanes.heights[entrySlot];
            double* const a1 = lanes.angles[entrySlot];
            double* const h2 = lanes.heights[exitSlot];
            double* const a2 = lanes.angles[exitSlot];
            bool sameHeights = false;
            const bool allGoOn = stepRayLanes(
                LaneStep{n, p.distance, m, halfAperture, lanes.height, lanes.angle, h1, a1, h2, a2, &sameHeights});
            BundlePiece toEntry{previousPlane, p.entryPlane, n, lanes.ray, lanes.height, h1, nullptr};
            BundlePiece through{p.entryPlane, p.exitPlane, n, lanes.ray, h1, h2, nullptr, sameHeights};
            toEntry.next = &through;
            if (!allGoOn) {
                // Some rays stop here: which pieces each ray still has, as traceRay decides.
                for (int k = 0; k < n; ++k) {
                    RayVector w{h1[k], a1[k]};
                    drawn1[k] = rayFinite(w);
                    const bool entered = drawn1[k] && std::fabs(h1[k]) <= halfAperture;
                    RayVector x{h2[k], a2[k]};
                    drawn2[k] = entered && rayFinite(x);
                    goesOn[k] = drawn2[k] && std::fabs(h2[k]) <= halfAperture;
                }
                toEntry.drawn = drawn1;
                through.drawn = drawn2;
            }
            piece(static_cast<const BundlePiece&>(toEntry));
            piece(static_cast<const BundlePiece&>(through));
            if (!allGoOn) {
                // Rays that did not pass the element end where traceRay leaves them: before the
                // free space, at the entry plane, or at the exit plane when the aperture stops
                // them there (tested before the next element, as traceRay does).
                for (int k = 0; k < n; ++k) {
                    if (!drawn1[k])
                        finish(k, lanes.height[k], lanes.angle[k]);
                    else if (!drawn2[k])
                        finish(k, h1[k], a1[k]);
                }
            }
            previousPlane = p.exitPlane;
            lastDirection = p.directionAfter;
            const int room = slot;
            slot = exitSlot;
            exitSlot = entrySlot;
            entrySlot = room;
            lanes.height = h2;
            lanes.angle = a2;
            bool repeated[maxVectors];
            bool anyRepeated = false;
            if (p.directionAfter != p.direction) {
                const bool same = turns > 0 && keptElement == p.element && keptDirection == p.directionAfter;
                const bool keep = turns == nextKept;
                for (int k = 0; k < n; ++k) {
                    repeated[k] = same && keptHeight[k] == h2[k] && keptAngle[k] == a2[k];
                    anyRepeated |= repeated[k];
                    if (keep) {
                        keptHeight[k] = h2[k];
                        keptAngle[k] = a2[k];
                    }
                }
                if (keep) {
                    keptElement = p.element;
                    keptDirection = p.directionAfter;
                    nextKept = 2 * nextKept + 1;
                }
                ++turns;
            }
            if (allGoOn && !anyRepeated)
                return true;
            // The lanes of rays that stopped are closed up, the rest keep their order.
            int kept = 0;
            for (int k = 0; k < n; ++k) {
                if (!allGoOn && !drawn2[k])
                    continue;  // finished above
                if ((!allGoOn && !goesOn[k]) || (anyRepeated && repeated[k])) {
                    finish(k, h2[k], a2[k]);
                    continue;
                }
                lanes.ray[kept] = lanes.ray[k];
                lanes.height[kept] = lanes.height[k];
                lanes.angle[kept] = lanes.angle[k];
                keptHeight[kept] = keptHeight[k];
                keptAngle[kept] = keptAngle[k];
                ++kept;
            }
            lanes.count = kept;
            return kept > 0;
        },
        rayPassageLimit - state.passages);
    for (int k = 0; k < lanes.count; ++k) {
        const int r = lanes.ray[k];
        ends[r] = RayVector{lanes.height[k], lanes.angle[k]};
        exits[r] = RayExit{end == PathEnd::Ended, previousPlane, lastDirection};
    }
}

// Traces rays 0 ... count - 1 (initial[i]: height in bench units, angle in radians) together
// from the light source, as traceRayBundleFrom traces them.
template <typename Stop, typename Piece>
void traceRayBundle(const RayVector* initial, int count, const LightPath& path, std::size_t first,
                    double sourcePosition, int direction, Stop&& stop, Piece&& piece, RayVector* ends, RayExit* exits)
{
    traceRayBundleFrom(
        startRayBundle(initial, count, first, sourcePosition, direction), path, static_cast<Stop&&>(stop),
        static_cast<Piece&&>(piece), nullptr, [](const BundleState&) {}, ends, exits);
}
