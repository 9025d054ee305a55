// The Gaussian beam along the light path: its complex parameter q, 1/q = 1/R - i·λ/(π·n·w²),
// carried through the same matrices as the rays by q' = (A·q + B)/(C·q + D), from a waist
// given at the light source or, on an endless path, as the eigenmode of the resonator. Plain
// data with stable field names, so that the page, the drawing and exports read the same numbers.
//
// Angles are the bench's own (not reduced), so an interface's matrix has det M = n_in/n_out:
// q is carried with the matrices as they are, and the index n at each plane follows from the
// determinants met so far (n = 1 at the light source). In glass a beam keeps its waist radius
// and has a Rayleigh length n times as long (z_R = π·n·w0²/λ). λ is the wavelength in vacuum;
// lengths are in bench units. The beam is taken as an ideal TEM00 beam (M² = 1); apertures do
// not clip it.
#pragma once

#include "bench/lightpath.h"
#include "bench/model.h"
#include "bench/paraxial.h"

#include <complex>
#include <optional>
#include <vector>

// What the user sets on the page; kept for the next run and in the undo history by their owners.
struct GaussBeamSettings {
    double wavelength = 0.000633;  // in vacuum, bench units (633 nm on a bench in millimetres)
    double waistRadius = 0.5;      // w0 of the input beam
    double waistDistance = 0.0;    // from the light source to the waist along the light; < 0 before it
    bool eigenmode = false;        // on an endless path, start with the resonator's eigenmode instead
};

const GaussBeamSettings& gaussBeamSettings();
// Refused (false, nothing changed) unless the wavelength is finite and > 0.
bool setWavelength(double wavelength);
// Refused (false, nothing changed) unless the radius is finite and > 0 and the distance finite.
bool setInputWaist(double waistRadius, double waistDistance);
void setEigenmodeInput(bool eigenmode);
// All at once (the settings file, undo); refused as a whole when one value would be.
bool setGaussBeamSettings(const GaussBeamSettings& settings);
// Back to the values at program start.
void resetGaussBeamSettings();
// True when all four settings are equal.
bool sameGaussBeamSettings(const GaussBeamSettings& a, const GaussBeamSettings& b);

// The beam at one plane.
struct BeamState {
    std::complex<double> q;  // z + i·z_R: z the distance behind the waist, z_R the Rayleigh length
    double index = 1.0;      // the refractive index there (1 at the light source)
    double radius = 0.0;     // w, where the intensity has fallen to 1/e²
    double curvature = 0.0;  // R of the wavefront; > 0 diverging, < 0 converging, ±HUGE_VAL plane
};

// One element passage: the beam at its entry plane (after the free space before it) and at its
// exit plane (after its matrix).
struct BeamPassage {
    const Element* element = nullptr;
    int direction = 1;  // before the element (+1 to larger positions)
    int directionAfter = 1;
    double distance = 0.0;  // free space before the element
    double entryPlane = 0.0, exitPlane = 0.0;
    BeamState entry, exit;
};

// A waist: where the wavefront is plane and the beam narrowest.
struct BeamWaist {
    double distance = 0.0;        // along the light from the reference plane; < 0 before it
    double position = 0.0;        // bench coordinate (on the line along which the light leaves the plane)
    double radius = 0.0;          // w0
    double rayleighLength = 0.0;  // z_R = π·n·w0²/λ
    double index = 1.0;
};

enum class BeamOutcome {
    Defined,      // the passages hold the beam along the whole path (or round trip)
    NoElement,    // the light meets no element: nothing to show
    NoEigenmode,  // the eigenmode was asked for, but the resonator has none (see resonator->kind)
    Undefined,    // at `failedAt` the beam ends: its matrix has det M <= 0 (no beam maps to a beam)
    Overflow,     // a number left the range of a double
};

enum class EigenmodeKind {
    Exists,    // |m| < 1
    Unstable,  // |m| > 1: no beam repeats itself
    Marginal,  // |m| = 1 and the round trip is not ±I: the mode would be infinitely wide or narrow
    Identity,  // the round trip is +I or -I (the confocal resonator): every beam repeats, none is singled out
};

struct MirrorSpot {
    const Element* element = nullptr;
    double plane = 0.0;   // bench x where the light turns
    double radius = 0.0;  // w of the eigenmode there
};

// The eigenmode of an endless path, over one round trip from its first reversing element.
struct ResonatorMode {
    RoundTrip trip;  // the paraxial round trip (matrix, m, stability, g-parameters)
    EigenmodeKind kind = EigenmodeKind::Unstable;
    // The rest only for Exists.
    BeamState start;                // at trip.startPlane, leaving it in trip.direction
    std::vector<BeamWaist> waists;  // between the two reversing elements, as the light meets them from start
    MirrorSpot mirrors[2];          // trip.start, then trip.other
    double gouyPhase = 0.0;         // radians gained in one round trip
};

struct GaussianBeam {
    GaussBeamSettings settings;
    bool endless = false;        // the light is held between two reversing elements
    bool fromEigenmode = false;  // the passages follow the eigenmode (asked for, endless, and it exists)
    BeamOutcome outcome = BeamOutcome::NoElement;
    const Element* failedAt = nullptr;
    double sourcePlane = 0.0;
    int sourceDirection = 1;
    BeamState input;  // at the light source, from the settings (not for fromEigenmode)
    // Along the path to its end; on an endless path from the source once round the resonator
    // (until the light meets its first reversing element again), for fromEigenmode one round trip.
    std::vector<BeamPassage> passages;
    std::optional<BeamWaist> outgoingWaist;  // a path that ends: from its exit plane, behind the last element
    std::optional<ResonatorMode> resonator;  // an endless path with a round trip
};

// The beam through `path` from index `first` (noElement: none), leaving `sourcePosition` in
// `direction`, for `settings`.
GaussianBeam gaussianBeam(const LightPath& path, std::size_t first, double sourcePosition, int direction,
                          const GaussBeamSettings& settings);
// The beam on the shared bench from the shared scene's light source with the shared settings.
GaussianBeam currentGaussianBeam();

// The beam state `distance` of free space behind `state` (in its medium).
BeamState beamAfter(const BeamState& state, double distance, double wavelength);
// The state for parameter q in a medium of index n.
BeamState beamState(std::complex<double> q, double index, double wavelength);
