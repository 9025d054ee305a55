// The paraxial data of the bench ("Kenndaten"): from the light path and its system matrix the
// focal points, focal lengths, principal and nodal planes and the image of the light-source
// plane; for an endless path the round trip between its two reversing elements instead. Plain
// data with stable field names, so that the page, the drawing marks and exports read the same
// numbers. Angles are in radians as in the system matrix; lengths in bench units.
//
// Distances run along the light: the back points (F', H', N', the image) from the exit plane of
// the last element met in the direction in which the light leaves it, the front points (F, H,
// N) from the light-source plane in the direction in which the light leaves the source;
// negative means before the plane. Positions are the same points as bench coordinates, on the
// straight line along which the light leaves the exit plane or the source (a point that the
// light reaches only after a mirror lies on that line's continuation, as the unfolded path has it).
#pragma once

#include "bench/lightpath.h"
#include "bench/model.h"

#include <cstdint>
#include <optional>

// A point on the axis: its distance from a reference plane and its bench coordinate.
struct AxisPoint {
    double distance = 0.0;  // along the light from the reference plane; < 0 before it
    double position = 0.0;  // bench coordinate
};

// The image of the light-source plane behind the exit plane.
struct SourceImage {
    bool atExitPlane = false;  // B = 0: the exit plane itself is an image plane
    bool atInfinity = false;   // D = 0: the image lies at infinity (distance and magnification infinite)
    // The light never passes through it: it lies before the exit plane and further back than
    // the free stretch behind the last element that acts on the light (an image in that stretch,
    // before a screen, say, is a real one). Without any element acting, any image before the
    // exit plane.
    bool isVirtual = false;
    AxisPoint point;           // from the exit plane, d = -B/D
    double magnification = 1.0;  // lateral, A + d*C
};

enum class Stability {
    Stable,    // |m| < 1
    Marginal,  // |m| = 1 within rounding
    Unstable,  // |m| > 1
};

// The round trip of an endless path: one period from a reversing element back to it, met in
// the same direction.
struct RoundTrip {
    RayMatrix matrix;                  // from the exit plane of `start` round to it again
    const Element* start = nullptr;    // the first reversing element the light meets
    const Element* other = nullptr;    // the other reversing element of the period
    double startPlane = 0.0;           // start's exit plane (bench x) ...
    int direction = 1;                 // ... and the direction of the light leaving it
    int64_t passages = 0;              // element passages in one period
    double halfTrace = 0.0;            // m = (A + D) / 2
    Stability stable = Stability::Unstable;
    // Two mirrors with nothing acting between them: g = 1 - L/R (R > 0 for a mirror concave
    // towards the light), g1 for `start`, g2 for `other`; L the free distance between them.
    bool mirrorPair = false;
    double length = 0.0, g1 = 0.0, g2 = 0.0;
};

enum class PathOutcome {
    Ends,      // the path ends at the exit plane of its last element (or meets none)
    Endless,   // the light is trapped between two reversing elements
    Overflow,  // the product left the range of a double before the path ended
};

struct ParaxialData {
    // The light path.
    PathOutcome outcome = PathOutcome::Ends;
    int64_t passages = 0;    // element passages from the source to the end (an element met twice counts twice)
    int64_t reversals = 0;   // elements that sent the light back
    double sourcePlane = 0.0;
    int sourceDirection = 1;  // +1 to larger positions, -1 to smaller
    double exitPlane = 0.0;   // the exit plane of the last element met (the source plane when none)
    int exitDirection = 1;
    const Element* lastElement = nullptr;

    // Only for a path that ends: the system matrix from the source plane to the exit plane.
    RayMatrix system;
    double determinant = 1.0;     // A*D - B*C, n at the source / n at the exit with these angles
    bool determinantIsOne = true;  // within rounding
    bool afocal = false;           // C = 0 within rounding: angular magnification D, lateral A
    // Present unless afocal (C <> 0).
    std::optional<AxisPoint> backFocalPoint;       // F': -A/C from the exit plane
    std::optional<AxisPoint> frontFocalPoint;      // F: D/C from the source plane
    std::optional<AxisPoint> backPrincipalPlane;   // H': (1 - A)/C from the exit plane
    std::optional<AxisPoint> frontPrincipalPlane;  // H: (D - det)/C from the source plane
    std::optional<AxisPoint> backNodalPoint;       // N': (det - A)/C from the exit plane
    std::optional<AxisPoint> frontNodalPoint;      // N: (D - 1)/C from the source plane
    std::optional<double> efl;                     // f' = -1/C, from H' to F'
    std::optional<double> frontEfl;                // f = -det/C, from F to H
    std::optional<SourceImage> image;

    // Only for an endless path.
    std::optional<RoundTrip> roundTrip;
};

// The data of the light path through `path` from index `first` (noElement: none), leaving
// `sourcePosition` in `direction` (negative: to smaller positions). Always ends by itself: a
// path that ends has at most two passages per element, an endless one shows its period within
// as many passages.
ParaxialData paraxialData(const LightPath& path, std::size_t first, double sourcePosition, int direction);
// The data of the shared bench from the shared scene's light source.
ParaxialData currentParaxialData();

// "stabil", "grenzstabil", "instabil".
const char* stabilityName(Stability stability);
