#include "bench/gaussbeam.h"

#include "platform/resets.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

GaussBeamSettings theSettings;

// A determinant this close to 1 is an element in one medium (rounding of its matrix).
constexpr double sameMediumSlack = 1e-12;
// A wavefront this close to plane, against |q|, is taken as plane.
constexpr double planeSlack = 1e-12;
// A round trip whose B and C are this small against its length is ±I.
constexpr double identitySlack = 1e-9;

const ResetRegistration registration{ResetLayer::Bench, "gaussbeam", resetGaussBeamSettings};

bool finiteQ(std::complex<double> q) { return std::isfinite(q.real()) && std::isfinite(q.imag()); }

double determinant(const RayMatrix& m) { return m.a * m.d - m.b * m.c; }

// The index behind an element with determinant det = n_in/n_out.
double indexBehind(double index, double det) { return std::fabs(det - 1.0) <= sameMediumSlack ? index : index / det; }

std::complex<double> transformed(const RayMatrix& m, std::complex<double> q)
{
    return (m.a * q + m.b) / (m.c * q + m.d);
}

// The element passages of the walk: to the end of a path that ends; on an endless one up to and
// with the passage that meets its first reversing element again in the same direction.
struct Walk {
    std::vector<PathPassage> passages;
    bool closed = false;
    std::size_t turn = 0;       // index of the first reversing passage (closed only)
    std::size_t otherTurn = 0;  // index of the next reversing passage after it
};

Walk walkPath(const LightPath& path, std::size_t first, double sourcePosition, int direction)
{
    Walk walk;
    const Element* turn = nullptr;
    int turnDirection = 0;
    bool otherFound = false;
    // A period shows within as many passages (see paraxialData).
    const int64_t limit = 3 * static_cast<int64_t>(path.flags.size()) + 3;
    walkLightPath(
        path, first, sourcePosition, direction,
        [&](const PathPassage& p) {
            const bool reverses = p.directionAfter != p.direction;
            if (turn && p.element == turn && p.direction == turnDirection) {
                walk.passages.push_back(p);
                walk.closed = true;
                return false;
            }
            if (reverses && turn && !otherFound) {
                otherFound = true;
                walk.otherTurn = walk.passages.size();
            }
            if (reverses && !turn) {
                turn = p.element;
                turnDirection = p.direction;
                walk.turn = walk.passages.size();
            }
            walk.passages.push_back(p);
            return true;
        },
        limit);
    return walk;
}

// How a carried beam ended: Defined when it came through, else where it stopped.
struct BeamEnd {
    BeamOutcome outcome = BeamOutcome::Defined;
    const Element* at = nullptr;
};

// Carries `state` (at the plane before passage `from`) through passages [from, to) of `walk`
// into `out`.
BeamEnd carry(const Walk& walk, std::size_t from, std::size_t to, BeamState state, double wavelength,
              std::vector<BeamPassage>& out)
{
    for (std::size_t i = from; i < to; ++i) {
        const PathPassage& p = walk.passages[i];
        BeamPassage b;
        b.element = p.element;
        b.direction = p.direction;
        b.directionAfter = p.directionAfter;
        b.distance = p.distance;
        b.entryPlane = p.entryPlane;
        b.exitPlane = p.exitPlane;
        b.entry = beamAfter(state, p.distance, wavelength);
        const double det = determinant(p.matrix);
        if (!(det > 0.0))
            return {std::isfinite(det) ? BeamOutcome::Undefined : BeamOutcome::Overflow, p.element};
        const std::complex<double> q = transformed(p.matrix, b.entry.q);
        if (!finiteQ(b.entry.q) || !finiteQ(q) || !(q.imag() > 0.0))
            return {BeamOutcome::Overflow, p.element};
        b.exit = beamState(q, indexBehind(b.entry.index, det), wavelength);
        out.push_back(b);
        state = b.exit;
    }
    return {};
}

// The waist of the beam `state` at `plane`, `distance` along the light from it (where Re q = 0).
BeamWaist waistAt(const BeamState& state, double plane, int direction, double distance, double wavelength)
{
    BeamWaist w;
    w.distance = distance;
    w.position = plane + direction * distance;
    w.rayleighLength = state.q.imag();
    w.index = state.index;
    w.radius = std::sqrt(wavelength * w.rayleighLength / (std::numbers::pi * state.index));
    return w;
}

// The waist in the free stretch of `length` behind `state` at `plane`, leaving it in `direction`.
std::optional<BeamWaist> waistIn(const BeamState& state, double plane, int direction, double length, double wavelength)
{
    const double z = -state.q.real();
    const double slack = planeSlack * (std::abs(state.q) + length);
    if (z < -slack || z > length + slack)
        return std::nullopt;
    return waistAt(state, plane, direction, std::clamp(z, 0.0, length), wavelength);
}

// The eigenmode of the round trip `trip` of `walk`, and in `passages` its beam once round.
ResonatorMode modeOf(const RoundTrip& trip, const Walk& walk, double wavelength, std::vector<BeamPassage>& passages)
{
    ResonatorMode mode;
    mode.trip = trip;
    const RayMatrix& m = trip.matrix;
    double length = 0.0;
    for (std::size_t i = walk.turn + 1; i < walk.passages.size(); ++i)
        length += std::fabs(walk.passages[i].distance);
    if (trip.stable == Stability::Unstable)
        return mode;
    if (trip.stable == Stability::Marginal) {
        const bool identity = std::fabs(m.b) <= identitySlack * length &&
                              std::fabs(m.c) * length <= identitySlack * (std::fabs(m.a) + std::fabs(m.d));
        mode.kind = identity ? EigenmodeKind::Identity : EigenmodeKind::Marginal;
        return mode;
    }
    // The q that the round trip maps to itself: B·(1/q)² + (A - D)·(1/q) - C = 0, the root with
    // Im(1/q) < 0. With det M = 1 the discriminant is 4·(m² - 1).
    const double discriminant = (m.a - m.d) * (m.a - m.d) + 4.0 * m.b * m.c;
    if (!(discriminant < 0.0) || m.b == 0.0)
        return mode;  // only a round trip with det M <> 1 gets here
    const std::complex<double> inverse((m.d - m.a) / (2.0 * m.b), -std::sqrt(-discriminant) / (2.0 * std::fabs(m.b)));
    double index = 1.0;
    for (std::size_t i = 0; i <= walk.turn; ++i) {
        const double det = determinant(walk.passages[i].matrix);
        if (det > 0.0)
            index = indexBehind(index, det);
    }
    mode.start = beamState(1.0 / inverse, index, wavelength);
    if (carry(walk, walk.turn + 1, walk.passages.size(), mode.start, wavelength, passages).outcome !=
        BeamOutcome::Defined) {
        passages.clear();
        return mode;
    }
    mode.kind = EigenmodeKind::Exists;
    // Waists and the far mirror on the way out; the way back meets the same stretches.
    const std::size_t outward = walk.otherTurn - walk.turn;
    BeamState before = mode.start;
    double plane = trip.startPlane;
    int direction = trip.direction;
    for (std::size_t k = 0; k < passages.size(); ++k) {
        const BeamPassage& b = passages[k];
        if (k < outward) {
            if (std::optional<BeamWaist> w = waistIn(before, plane, direction, b.distance, wavelength)) {
                // A waist on the plane between two stretches is found in both.
                const bool again = !mode.waists.empty() && std::fabs(mode.waists.back().position - w->position) <=
                                                               planeSlack * (1.0 + std::fabs(w->position));
                if (!again)
                    mode.waists.push_back(*w);
            }
        }
        if (k + 1 == outward)
            mode.mirrors[1] = MirrorSpot{b.element, b.entryPlane, b.entry.radius};
        // Gouy phase: -arg(A + B/q) for the free space and for the element's own matrix.
        const RayMatrix& e = walk.passages[walk.turn + 1 + k].matrix;
        mode.gouyPhase -= std::arg(1.0 + b.distance / before.q);
        mode.gouyPhase -= std::arg(e.a + e.b / b.entry.q);
        before = b.exit;
        plane = b.exitPlane;
        direction = b.directionAfter;
    }
    mode.mirrors[0] = MirrorSpot{trip.start, trip.startPlane, mode.start.radius};
    return mode;
}

}  // namespace

const GaussBeamSettings& gaussBeamSettings() { return theSettings; }

bool setWavelength(double wavelength)
{
    if (!(std::isfinite(wavelength) && wavelength > 0.0))
        return false;
    theSettings.wavelength = wavelength;
    return true;
}

bool setInputWaist(double waistRadius, double waistDistance)
{
    if (!(std::isfinite(waistRadius) && waistRadius > 0.0 && std::isfinite(waistDistance)))
        return false;
    theSettings.waistRadius = waistRadius;
    theSettings.waistDistance = waistDistance;
    return true;
}

void setEigenmodeInput(bool eigenmode) { theSettings.eigenmode = eigenmode; }

bool setGaussBeamSettings(const GaussBeamSettings& settings)
{
    const GaussBeamSettings before = theSettings;
    if (setWavelength(settings.wavelength) && setInputWaist(settings.waistRadius, settings.waistDistance)) {
        setEigenmodeInput(settings.eigenmode);
        return true;
    }
    theSettings = before;
    return false;
}

void resetGaussBeamSettings() { theSettings = GaussBeamSettings{}; }

bool sameGaussBeamSettings(const GaussBeamSettings& a, const GaussBeamSettings& b)
{
    return a.wavelength == b.wavelength && a.waistRadius == b.waistRadius && a.waistDistance == b.waistDistance &&
           a.eigenmode == b.eigenmode;
}

GaussianBeam gaussianBeam(const LightPath& path, std::size_t first, double sourcePosition, int direction,
                          const GaussBeamSettings& settings)
{
    GaussianBeam beam;
    beam.settings = settings;
    beam.sourceDirection = direction < 0 ? -1 : 1;
    beam.sourcePlane = sourcePosition;
    const double lambda = settings.wavelength;
    const double rayleigh = std::numbers::pi * settings.waistRadius * settings.waistRadius / lambda;
    // At the source the waist lies waistDistance ahead: z = -waistDistance.
    beam.input = beamState({-settings.waistDistance, rayleigh}, 1.0, lambda);

    const Walk walk = walkPath(path, first, sourcePosition, direction);
    if (walk.passages.empty())
        return beam;
    beam.endless = walk.closed;
    beam.outcome = BeamOutcome::Defined;
    if (beam.endless) {
        const ParaxialData data = paraxialData(path, first, sourcePosition, direction);
        if (data.roundTrip) {
            std::vector<BeamPassage> round;
            beam.resonator = modeOf(*data.roundTrip, walk, lambda, round);
            if (settings.eigenmode) {
                if (beam.resonator->kind != EigenmodeKind::Exists) {
                    beam.outcome = BeamOutcome::NoEigenmode;
                    return beam;
                }
                beam.fromEigenmode = true;
                beam.passages = std::move(round);
                return beam;
            }
        }
    }
    const BeamEnd end = carry(walk, 0, walk.passages.size(), beam.input, lambda, beam.passages);
    if (end.outcome != BeamOutcome::Defined) {
        beam.outcome = end.outcome;
        beam.failedAt = end.at;
        return beam;
    }
    if (!beam.endless) {
        const BeamPassage& last = beam.passages.back();
        beam.outgoingWaist = waistAt(last.exit, last.exitPlane, last.directionAfter, -last.exit.q.real(), lambda);
    }
    return beam;
}

GaussianBeam currentGaussianBeam()
{
    const SceneSettings& s = scene();
    const LightPath& path = currentLightPath();
    return gaussianBeam(path, firstInPath(path, s.lightSourcePosition, s.lightDirection), s.lightSourcePosition,
                        s.lightDirection, theSettings);
}

BeamState beamAfter(const BeamState& state, double distance, double wavelength)
{
    return beamState(state.q + distance, state.index, wavelength);
}

BeamState beamState(std::complex<double> q, double index, double wavelength)
{
    BeamState s;
    s.q = q;
    s.index = index;
    // 1/q = 1/R - i·λ/(π·n·w²): Im(1/q) = -Im(q)/|q|², Re(1/q) = Re(q)/|q|².
    const double size = std::norm(q);
    s.radius = std::sqrt(wavelength * size / (std::numbers::pi * index * q.imag()));
    s.curvature = std::fabs(q.real()) <= planeSlack * std::abs(q) ? HUGE_VAL : size / q.real();
    return s;
}
