// The 2x2 ray matrix arithmetic and the light path: the rule by which light leaving the light
// source walks through the bench. The system matrix and ray tracing both walk the path with
// walkLightPath below, each with its own visitor, so that they meet the same elements.
//
// Usage (a visitor is any callable taking const PathPassage& and returning bool):
//
//     RayMatrix product = identityMatrix;
//     PathEnd end = walkLightPath([&](const PathPassage& p) {
//         if (keyPressed()) return false;             // stop before the element
//         multiplyPassage(p.matrix, p.distance, product);
//         return true;                                // go on to the next element
//     });
//
// For each element met the visitor gets the element, the direction before and after it, the
// entry and exit planes, the free-space distance from the previous plane (the light source or
// the last exit plane) to the entry plane, and the element's matrix in the direction of travel.
// Nothing is applied by the walk itself: a ray tracer applies freeSpaceMatrix(p.distance) and
// p.matrix to its vector, tests apertures at p.entryPlane and p.exitPlane, draws, and returns
// false to stop the ray. The visitor is called before anything of the element is used, so a
// key test or an "already stopped" test at its top acts before the element.
//
// Light turns only at reversing elements and always goes on to the neighbouring element, so a
// path that turns a second time is held between two reversing elements for ever, and every
// other path ends after at most two passages per element. Which of the two a path is, is
// decided before the walk (pathEndless): a path that ends is walked to its end however long
// the bench, and only an endless one gives up after `limit` passages (lightPathPassageLimit
// unless the caller passes its own), returning PathEnd::Limit. No free-space distance is
// negative: light running left starts at the rightmost element whose right end is at or left
// of the source, and a reversing element sends the light back from the plane where it entered.
//
// Directions are taken by sign only: a negative lightDirection or directionFactor counts as -1,
// anything else as +1. The walk is a header template so that the visitor is inlined. It reads
// a LightPath, a dense copy of the bench's path data (below), so that a long bench is read
// array by array instead of record by record through the heap.
#pragma once

#include "bench/model.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

// R = P·Q. Both operands are copied first, so r may be p or q.
inline void multiplyMatrices(const RayMatrix& p, const RayMatrix& q, RayMatrix& r)
{
    const RayMatrix a = p, b = q;
    r.a = a.a * b.a + a.b * b.c;
    r.b = a.a * b.b + a.b * b.d;
    r.c = a.c * b.a + a.d * b.c;
    r.d = a.c * b.b + a.d * b.d;
}

// w = M·v (height, angle as a column). Both operands are copied first, so w may be v.
inline void applyMatrix(const RayMatrix& m, const RayVector& v, RayVector& w)
{
    const RayMatrix n = m;
    const RayVector u = v;
    w.height = n.a * u.height + n.b * u.angle;
    w.angle = n.c * u.height + n.d * u.angle;
}

// product := M · freeSpaceMatrix(d) · product, the factors of one element passage. The
// passage's own factor M · freeSpaceMatrix(d) is formed first, so that the running product
// takes one matrix product per passage (half the chain of dependent operations of two).
inline void multiplyPassage(const RayMatrix& m, double d, RayMatrix& product)
{
    const RayMatrix step{m.a, m.a * d + m.b, m.c, m.c * d + m.d};
    multiplyMatrices(step, product, product);
}

// True when all four entries are finite numbers.
inline bool matrixFinite(const RayMatrix& m)
{
    // x - x is 0 for every finite x and NaN for infinities and NaN.
    const double s = (m.a - m.a) + (m.b - m.b) + (m.c - m.c) + (m.d - m.d);
    return s == 0.0;
}

// What the walk reads of the elements on a bench, in list order (index 0 is the head, the
// element after index i is i + 1). Kept apart from the element records so that a long walk
// reads a few dense arrays. Matrices of the common form [1 0; c 1] (thin lenses, mirrors,
// screens, stops) are read from the dense c array alone, a backward matrix equal to the
// forward one from the forward arrays, and a thickness of 0 is not read at all: on a bench of
// such elements a passage reads 17 bytes. The values are the element's own, bit for bit.
struct LightPath {
    enum Flag : uint8_t {
        Reverses = 1,         // a negative directionFactor: the light turns back here
        Thick = 2,            // thickness is not +0
        ForwardFull = 4,      // the forward matrix is not of the form [1 0; c 1]
        BackwardFull = 8,     // the same for the backward matrix
        BackwardAsForward = 16, // the backward matrix equals the forward one
    };
    std::vector<const Element*> elements;
    std::vector<uint8_t> flags;
    std::vector<double> position;
    std::vector<double> thickness;
    std::vector<double> halfAperture;
    std::vector<double> forwardC, backwardC;
    // Full matrices only where an element has one: its forward matrix at full[2k], its backward
    // matrix at full[2k + 1], k = fullIndex[i].
    std::vector<uint32_t> fullIndex;
    std::vector<RayMatrix> full;
    // The indices of the reversing elements, ascending.
    std::vector<std::size_t> reversing;
};

// No element: the index that firstInPath returns when light meets none.
constexpr std::size_t noElement = static_cast<std::size_t>(-1);

// Copies the path data of the list from bench.head into `path`.
void buildLightPath(const Bench& bench, LightPath& path);
// The path data of the shared bench, copied again when the bench's revision has changed since.
// When memory does not hold the copy, an empty path (see lightPathAvailable).
const LightPath& currentLightPath();
// Makes the copy now if it is due; false when memory does not hold it (the commands that walk
// the path then say so instead of walking an empty one).
bool lightPathAvailable();
// Forgets the copy (start-up and tests).
void resetLightPath();

// The index of the first element that light leaving the light source at `sourcePosition` in
// `direction` meets: for +1 the leftmost whose left end (position) is at or right of the
// source, for -1 the rightmost whose right end (position + thickness) is at or left of it.
// An element reaching over the source is not met. noElement when there is none.
std::size_t firstInPath(const LightPath& path, double sourcePosition, int direction);
// That element on the shared bench from the shared scene's light source, or nullptr.
const Element* firstElementInPath();
// True when the light entering the path at index `first` in `direction` turns twice, and so
// never leaves the bench; false also for first == noElement.
bool pathEndless(const LightPath& path, std::size_t first, int direction);

// One element passage along the light path.
struct PathPassage {
    const Element* element = nullptr;
    int direction = 1;               // before the element: +1 to larger positions, -1 back
    int directionAfter = 1;          // after it (reversed by a negative directionFactor)
    double entryPlane = 0.0;         // bench x where the light enters the element
    double exitPlane = 0.0;          // bench x where it leaves (the entry plane if it reverses)
    double distance = 0.0;           // free space before the element, along the light
    double halfAperture = 0.0;       // the element's
    RayMatrix matrix;                // matrixForward for direction +1, else matrixBackward
};

enum class PathEnd {
    Ended,    // the last element met had no neighbour in the direction of travel
    Stopped,  // the visitor returned false
    Limit,    // the passage limit was reached on an endless path (light kept between mirrors)
};

// Where the walk of an endless path gives up.
constexpr int64_t lightPathPassageLimit = 1'000'000;

// Walks the light path from index `first` of `path` (noElement: none), starting at plane
// `sourcePosition` in `direction` (negative: to smaller positions, otherwise to larger ones),
// and calls visit(passage) for each element met, on an endless path at most `limit` times.
// Returns how it ended.
template <typename Visitor>
PathEnd walkLightPath(const LightPath& path, std::size_t first, double sourcePosition, int direction,
                      Visitor&& visit, int64_t limit = lightPathPassageLimit)
{
    if (!pathEndless(path, first, direction))
        limit = std::numeric_limits<int64_t>::max();  // at most 2n passages
    const std::size_t count = path.flags.size();
    int dir = direction < 0 ? -1 : 1;
    double previousPlane = sourcePosition;
    // Going left from index 0 wraps to noElement, which ends the walk like a missing neighbour.
    for (std::size_t i = first; i < count; i = dir > 0 ? i + 1 : i - 1) {
        if (limit-- <= 0)
            return PathEnd::Limit;
        const uint8_t flags = path.flags[i];
        const double thickness = flags & LightPath::Thick ? path.thickness[i] : 0.0;
        PathPassage p;
        p.element = path.elements[i];
        p.direction = dir;
        p.halfAperture = path.halfAperture[i];
        bool full;
        std::size_t which;  // 0 forward, 1 backward
        const double* c;
        if (dir > 0) {
            p.entryPlane = path.position[i];
            p.distance = p.entryPlane - previousPlane;
            p.exitPlane = p.entryPlane + thickness;
            full = flags & LightPath::ForwardFull;
            which = 0;
            c = path.forwardC.data();
        } else {
            p.entryPlane = path.position[i] + thickness;
            p.distance = previousPlane - p.entryPlane;
            p.exitPlane = p.entryPlane - thickness;
            const bool same = flags & LightPath::BackwardAsForward;
            full = flags & (same ? LightPath::ForwardFull : LightPath::BackwardFull);
            which = same ? 0 : 1;
            c = same ? path.forwardC.data() : path.backwardC.data();
        }
        p.matrix = full ? path.full[2 * std::size_t{path.fullIndex[i]} + which] : RayMatrix{1.0, 0.0, c[i], 1.0};
        if (flags & LightPath::Reverses) {
            p.exitPlane = p.entryPlane;  // the light goes back from the face it came in by
            dir = -dir;
        }
        p.directionAfter = dir;
        if (!visit(static_cast<const PathPassage&>(p)))
            return PathEnd::Stopped;
        previousPlane = p.exitPlane;
    }
    return PathEnd::Ended;
}

// The walk from the shared scene's light source through the shared bench.
template <typename Visitor>
PathEnd walkLightPath(Visitor&& visit, int64_t limit = lightPathPassageLimit)
{
    const SceneSettings& s = scene();
    const LightPath& path = currentLightPath();
    return walkLightPath(path, firstInPath(path, s.lightSourcePosition, s.lightDirection), s.lightSourcePosition,
                         s.lightDirection, static_cast<Visitor&&>(visit), limit);
}
