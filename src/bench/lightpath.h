// The 2x2 ray matrix arithmetic and the light path: the rule by which light leaving the light
// source walks through the bench. The system matrix and ray tracing both walk the path with
// walkLightPath below, each with its own visitor, so that they meet the same elements.
//
// Usage (a visitor is any callable taking const PathPassage& and returning bool):
//
//     RayMatrix product = identityMatrix;
//     PathEnd end = walkLightPath([&](const PathPassage& p) {
//         if (keyPressed()) return false;             // stop before the element
//         multiplyPassage(*p.matrix, p.distance, product);
//         return true;                                // go on to the next element
//     });
//
// For each element met the visitor gets the element, the direction before and after it, the
// entry and exit planes, the free-space distance from the previous plane (the light source or
// the last exit plane) to the entry plane, and the element's matrix in the direction of travel.
// Nothing is applied by the walk itself: a ray tracer applies freeSpaceMatrix(p.distance) and
// *p.matrix to its vector, tests apertures at p.entryPlane and p.exitPlane, draws, and returns
// false to stop the ray. The visitor is called before anything of the element is used, so a
// key test or an "already stopped" test at its top acts before the element. The walk gives up
// after `limit` passages (lightPathPassageLimit unless the caller passes its own) and then
// returns PathEnd::Limit. Directions are taken by sign only: a negative lightDirection or
// directionFactor counts as -1, anything else as +1. The walk is a header template so that the
// visitor is inlined (about 4 ns per passage with the product above on a small bench).
#pragma once

#include "bench/model.h"

#include <cstdint>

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

// The first element that light leaving the light source at `sourcePosition` in `direction`
// meets: for +1 the leftmost with position >= sourcePosition, for -1 the rightmost with
// position <= sourcePosition. Only position is compared. nullptr when there is none.
Element* firstElementInPath(const Bench& bench, double sourcePosition, int direction);
// The same for the shared bench and scene.
Element* firstElementInPath();

// One element passage along the light path.
struct PathPassage {
    const Element* element = nullptr;
    int direction = 1;               // before the element: +1 to larger positions, -1 back
    int directionAfter = 1;          // after it (reversed by a negative directionFactor)
    double entryPlane = 0.0;         // bench x where the light enters the element
    double exitPlane = 0.0;          // bench x where it leaves
    double distance = 0.0;           // free space before the element, along the light; may be < 0
    const RayMatrix* matrix = nullptr; // matrixForward for direction +1, else matrixBackward
};

enum class PathEnd {
    Ended,    // the last element met had no neighbour in the direction of travel
    Stopped,  // the visitor returned false
    Limit,    // the passage limit was reached with elements still ahead (light kept between mirrors)
};

// More element passages than any real bench needs: a path that is still going after this many
// is taken to be endless (two mirrors facing each other).
constexpr int64_t lightPathPassageLimit = 1'000'000;

// Walks the light path from `first`, starting at plane `sourcePosition` in `direction`
// (negative: to smaller positions, otherwise to larger ones), and calls visit(passage) for each
// element met, at most `limit` times. Returns how the walk ended.
template <typename Visitor>
PathEnd walkLightPath(const Element* first, double sourcePosition, int direction, Visitor&& visit,
                      int64_t limit = lightPathPassageLimit)
{
    int dir = direction < 0 ? -1 : 1;
    double previousPlane = sourcePosition;
    const Element* element = first;
    for (int64_t passages = 0; element; ++passages) {
        if (passages >= limit)
            return PathEnd::Limit;
        PathPassage p;
        p.element = element;
        p.direction = dir;
        if (dir > 0) {
            p.entryPlane = element->position;
            p.distance = p.entryPlane - previousPlane;
            p.exitPlane = p.entryPlane + element->thickness;
            p.matrix = &element->matrixForward;
        } else {
            p.entryPlane = element->position + element->thickness;
            p.distance = previousPlane - p.entryPlane;
            p.exitPlane = p.entryPlane - element->thickness;
            p.matrix = &element->matrixBackward;
        }
        if (element->directionFactor < 0)
            dir = -dir;
        p.directionAfter = dir;
        if (!visit(static_cast<const PathPassage&>(p)))
            return PathEnd::Stopped;
        previousPlane = p.exitPlane;
        element = dir > 0 ? element->next : element->prev;
    }
    return PathEnd::Ended;
}

// The walk from the shared scene's light source through the shared bench.
template <typename Visitor>
PathEnd walkLightPath(Visitor&& visit, int64_t limit = lightPathPassageLimit)
{
    const SceneSettings& s = scene();
    return walkLightPath(firstElementInPath(), s.lightSourcePosition, s.lightDirection,
                         static_cast<Visitor&&>(visit), limit);
}
