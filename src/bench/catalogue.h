// The element catalogue without any dialog: the table of the eleven kinds (menu entry, name,
// short name, direction factor) and the transfer matrices of every kind computed from its
// parameters. A matrix that would hold an infinity or NaN is refused (std::nullopt).
#pragma once

#include "bench/model.h"

#include <cstdint>
#include <optional>
#include <span>

// One element kind; all texts are CP437.
struct KindInfo {
    int16_t kind;              // the ElementKind code
    const char* menuEntry;     // the add-element menu's text (without the two leading blanks)
    const char* name;          // the name a dialog stores (free matrix: the default name)
    const char* shortName;     // the short name a dialog stores (free matrix: the default)
    int16_t directionFactor;   // +1, or -1 for the mirrors (free matrix: as the user answers)
};

// Both matrices of an element.
struct ElementMatrices {
    RayMatrix forward;
    RayMatrix backward;
};

// The eleven kinds in the order of the add-element menu.
std::span<const KindInfo> kindTable();
// The table row of a kind code, or nullptr for an unknown code (5 among them).
const KindInfo* kindInfo(int16_t kind);
// Sets kind, name, shortName and directionFactor from the table; false for an unknown code.
bool setKindFields(Element& element, int16_t kind);

// True when all four entries are finite.
bool matrixFinite(const RayMatrix& m);

// Thin lens of focal length f: A 1, B 0, C -1/f, D 1 both ways.
std::optional<ElementMatrices> thinLensMatrices(double f);

// Focal length and principal-plane distances of a thick lens given by its radii, thickness
// and index; the values are returned as computed (possibly infinite: check them).
struct PrincipalPlanes {
    double f = 0.0;
    double h1 = 0.0;
    double h2 = 0.0;
};
PrincipalPlanes thickLensFromRadii(double r1, double r2, double l, double n);
// Thick lens in air from its focal length f and principal-plane distances h1, h2 (its length on
// the bench plays no part): A 1 + h2/f, C -1/f, D 1 - h1/f, and B so that the determinant is 1.
// Backward exchanges A and D.
std::optional<ElementMatrices> thickLensMatrices(double f, double h1, double h2);
// Thick lens in air from its radii, thickness l and index n, as the product of its two surfaces
// and the glass between them, so that a lens of no power (C = 0) is a matrix too. Backward
// exchanges A and D.
std::optional<ElementMatrices> thickLensMatricesFromRadii(double r1, double r2, double l, double n);
// Plane-parallel plate of thickness l and index n: B = l/n.
std::optional<ElementMatrices> plateMatrices(double l, double n);
// Plane interface from index n1 (left) to n2 (right).
std::optional<ElementMatrices> refractionMatrices(double n1, double n2);
// Spherical interface of radius r from n1 (left) to n2 (right).
std::optional<ElementMatrices> sphericalInterfaceMatrices(double r, double n1, double n2);
// Thermal lens with index n0 + j*r^2 and length l; needs n0 > 0 and j < 0.
std::optional<ElementMatrices> thermalLensMatrices(double n0, double j, double l);
// Spherical mirror of radius r: C = 2/r forward, -2/r backward.
std::optional<ElementMatrices> sphericalMirrorMatrices(double r);
// Screen, stop and plane mirror: the identity both ways.
ElementMatrices identityMatrices();
