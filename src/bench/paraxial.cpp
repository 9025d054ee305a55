#include "bench/paraxial.h"

#include <cmath>
#include <limits>

namespace {

constexpr double epsilon = std::numeric_limits<double>::epsilon();

// A product of element passages, M_n F(d_n) ... M_1 F(d_1), beside the same product of the
// entries' magnitudes. The magnitudes bound what rounding can do to each entry (a few units of
// the last place per factor), which tells an entry that is zero, or one, within rounding from
// a small one: the C of a telescope comes out of 1/f1 and 1/f2 as 1e-19, not as 0.
struct Product {
    RayMatrix value = identityMatrix;
    RayMatrix magnitude = identityMatrix;
    int64_t factors = 0;

    void multiply(const PathPassage& p)
    {
        multiplyPassage(p.matrix, p.distance, value);
        const RayMatrix& m = p.matrix;
        const double d = std::fabs(p.distance);
        const RayMatrix step{std::fabs(m.a), std::fabs(m.a) * d + std::fabs(m.b), std::fabs(m.c),
                             std::fabs(m.c) * d + std::fabs(m.d)};
        multiplyMatrices(step, magnitude, magnitude);
        ++factors;
    }
    bool finite() const { return matrixFinite(value) && matrixFinite(magnitude); }
    // How far from its exact value rounding may have moved a number of this magnitude.
    double slack(double size) const { return 8.0 * static_cast<double>(factors + 1) * epsilon * size; }
};

AxisPoint pointFrom(double plane, int direction, double distance)
{
    return AxisPoint{distance, plane + direction * distance};
}

bool identity(const RayMatrix& m) { return m.a == 1.0 && m.b == 0.0 && m.c == 0.0 && m.d == 1.0; }

// A mirror's matrix seen by the light: [1 0; c 1].
bool mirrorLike(const PathPassage& p)
{
    const int16_t kind = p.element->kind;
    return (kind == SphericalMirror || kind == PlaneMirror) && p.matrix.a == 1.0 && p.matrix.b == 0.0 &&
           p.matrix.d == 1.0;
}

// freeStretch: the light's path behind the last element that acts on it (negative: none acts).
void deriveSystemData(ParaxialData& data, const Product& system, double freeStretch)
{
    const RayMatrix& m = system.value;
    const RayMatrix& size = system.magnitude;
    data.system = m;
    data.determinant = m.a * m.d - m.b * m.c;
    data.determinantIsOne =
        std::fabs(data.determinant - 1.0) <= 2.0 * system.slack(size.a * size.d + size.b * size.c) + epsilon;
    data.afocal = std::fabs(m.c) <= system.slack(size.c);

    const double det = data.determinant;
    if (!data.afocal) {
        const double c = m.c;
        data.backFocalPoint = pointFrom(data.exitPlane, data.exitDirection, -m.a / c);
        data.frontFocalPoint = pointFrom(data.sourcePlane, data.sourceDirection, m.d / c);
        data.backPrincipalPlane = pointFrom(data.exitPlane, data.exitDirection, (1.0 - m.a) / c);
        data.frontPrincipalPlane = pointFrom(data.sourcePlane, data.sourceDirection, (m.d - det) / c);
        data.backNodalPoint = pointFrom(data.exitPlane, data.exitDirection, (det - m.a) / c);
        data.frontNodalPoint = pointFrom(data.sourcePlane, data.sourceDirection, (m.d - 1.0) / c);
        data.efl = -1.0 / c;
        data.frontEfl = -det / c;
    }

    // Behind the exit plane a ray from the source plane has height (A + dC) y + (B + dD) w: the
    // source plane is imaged where B + dD = 0.
    SourceImage image;
    if (std::fabs(m.b) <= system.slack(size.b)) {
        image.atExitPlane = true;
        image.point = pointFrom(data.exitPlane, data.exitDirection, 0.0);
        image.magnification = m.a;
    } else if (std::fabs(m.d) <= system.slack(size.d)) {
        image.atInfinity = true;
        image.point = AxisPoint{HUGE_VAL, data.exitDirection * HUGE_VAL};
        image.magnification = HUGE_VAL;
    } else {
        const double d = -m.b / m.d;
        image.point = pointFrom(data.exitPlane, data.exitDirection, d);
        image.isVirtual = d < 0.0 && (freeStretch < 0.0 || -d > freeStretch * (1.0 + 1e-12));
        image.magnification = m.a + d * m.c;
    }
    data.image = image;
}

} // namespace

ParaxialData paraxialData(const LightPath& path, std::size_t first, double sourcePosition, int direction)
{
    ParaxialData data;
    data.sourceDirection = direction < 0 ? -1 : 1;
    data.sourcePlane = data.exitPlane = sourcePosition;
    data.exitDirection = data.sourceDirection;

    Product system;
    // The period starts behind the first reversing element and ends when the light meets that
    // element again in the same direction; a path that ends never does.
    Product period;
    const Element* turn = nullptr;
    int turnDirection = 0;
    double turnC = 0.0;
    bool turnIsMirror = false;
    RoundTrip trip;
    bool closed = false, overflow = false;
    bool plainBetween = true, otherIsMirror = false, lengthDone = false;
    double otherC = 0.0, length = 0.0;
    double freeStretch = -1.0;

    const int64_t limit = 3 * static_cast<int64_t>(path.flags.size()) + 3;
    PathEnd end = walkLightPath(
        path, first, sourcePosition, direction,
        [&](const PathPassage& p) {
            const bool reverses = p.directionAfter != p.direction;
            if (turn) {
                period.multiply(p);
                if (!period.finite()) {
                    overflow = true;
                    return false;
                }
                if (!lengthDone)
                    length += p.distance;
                if (p.element == turn && p.direction == turnDirection) {
                    closed = true;
                    return false;
                }
                if (reverses && !trip.other) {
                    trip.other = p.element;
                    otherIsMirror = mirrorLike(p);
                    otherC = p.matrix.c;
                    lengthDone = true;
                } else if (!reverses && !identity(p.matrix)) {
                    plainBetween = false;
                }
            }
            system.multiply(p);
            if (!system.finite()) {
                overflow = true;
                return false;
            }
            ++data.passages;
            if (!identity(p.matrix))
                freeStretch = 0.0;
            else if (freeStretch >= 0.0)
                freeStretch += p.distance;
            data.exitPlane = p.exitPlane;
            data.exitDirection = p.directionAfter;
            data.lastElement = p.element;
            if (reverses) {
                ++data.reversals;
                if (!turn) {
                    turn = p.element;
                    turnDirection = p.direction;
                    turnIsMirror = mirrorLike(p);
                    turnC = p.matrix.c;
                    trip.start = p.element;
                    trip.startPlane = p.exitPlane;
                    trip.direction = p.directionAfter;
                }
            }
            return true;
        },
        limit);

    if (overflow) {
        data.outcome = PathOutcome::Overflow;
        return data;
    }
    if (closed || end == PathEnd::Limit) {
        // Limit cannot be reached (see the header); taken as endless all the same.
        data.outcome = PathOutcome::Endless;
        if (!closed)
            return data;
        const RayMatrix& m = period.value;
        const RayMatrix& size = period.magnitude;
        trip.matrix = m;
        trip.passages = period.factors;
        trip.halfTrace = (m.a + m.d) / 2.0;
        const double distanceFromOne = std::fabs(std::fabs(trip.halfTrace) - 1.0);
        if (distanceFromOne <= period.slack((size.a + size.d) / 2.0) + epsilon)
            trip.stable = Stability::Marginal;
        else
            trip.stable = std::fabs(trip.halfTrace) < 1.0 ? Stability::Stable : Stability::Unstable;
        // g = 1 - L/R with R = -2/c, the mirror's C as the light meets it.
        trip.mirrorPair = turnIsMirror && otherIsMirror && plainBetween;
        if (trip.mirrorPair) {
            trip.length = length;
            trip.g1 = 1.0 + length * turnC / 2.0;
            trip.g2 = 1.0 + length * otherC / 2.0;
        }
        data.roundTrip = trip;
        return data;
    }
    deriveSystemData(data, system, freeStretch);
    return data;
}

ParaxialData currentParaxialData()
{
    const SceneSettings& s = scene();
    const LightPath& path = currentLightPath();
    return paraxialData(path, firstInPath(path, s.lightSourcePosition, s.lightDirection), s.lightSourcePosition,
                        s.lightDirection);
}

const char* stabilityName(Stability stability)
{
    switch (stability) {
    case Stability::Stable: return "stabil";
    case Stability::Marginal: return "grenzstabil";
    case Stability::Unstable: return "instabil";
    }
    return "";
}
