#include "bench/catalogue.h"

#include <array>
#include <cmath>

namespace {

// CP437: \x81 u-umlaut, \x84 a-umlaut, \x8E A-umlaut, \x94 o-umlaut, \x9A U-umlaut.
constexpr std::array<KindInfo, 11> kinds{{
    {ThinLens, "d\x81nne Linse", "D\x81nne Linse", "DuennL", 1},
    {ThickLens, "dicke Linse", "Dicke Linse", "DickeL", 1},
    {PlaneParallelPlate, "planparallele Platte", "Planparallele Platte", "Platte", 1},
    {Refraction, "Brechung", "Brechung", "Brechg", 1},
    {Screen, "Schirm", "Schirm", "Schirm", 1},
    {Stop, "Blende", "Blende", "Blende", 1},
    {SphericalInterface, "sph\x84rischer \x9A" "bergang", "Sph\x84rischer \x9A" "bergang", "SphUeb", 1},
    {ThermalLens, "thermische Linse", "Thermische Linse", "ThermL", 1},
    {SphericalMirror, "sph\x84rischer Spiegel", "Sph\x84rischer Spiegel", "SphSpg", -1},
    {PlaneMirror, "ebener Spiegel", "Ebener Spiegel", "EbSpg", -1},
    {FreeMatrix, "Matrix", "Matrix", "Matrix", 1},
}};

std::optional<ElementMatrices> checked(const ElementMatrices& m)
{
    if (!matrixFinite(m.forward) || !matrixFinite(m.backward))
        return std::nullopt;
    return m;
}

} // namespace

std::span<const KindInfo> kindTable() { return kinds; }

const KindInfo* kindInfo(int16_t kind)
{
    for (const KindInfo& info : kinds)
        if (info.kind == kind)
            return &info;
    return nullptr;
}

bool setKindFields(Element& element, int16_t kind)
{
    const KindInfo* info = kindInfo(kind);
    if (!info)
        return false;
    element.kind = info->kind;
    element.name = info->name;
    element.shortName = info->shortName;
    element.directionFactor = info->directionFactor;
    return true;
}

bool matrixFinite(const RayMatrix& m)
{
    return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d);
}

std::optional<ElementMatrices> thinLensMatrices(double f)
{
    RayMatrix m = identityMatrix;
    m.c = -1.0 / f;
    return checked({m, m});
}

PrincipalPlanes thickLensFromRadii(double r1, double r2, double l, double n)
{
    PrincipalPlanes p;
    p.f = (1.0 / (n - 1.0)) / (1.0 / r1 - 1.0 / r2 + ((n - 1.0) / n) * l / r1 / r2);
    double t = p.f * l / n * (1.0 - n);
    p.h2 = t / r1;
    p.h1 = t / r2;
    return p;
}

std::optional<ElementMatrices> thickLensMatrices(double f, double h1, double h2)
{
    // From the left vertex over h1 to the first principal plane, the thin lens f, and from the
    // second principal plane back over h2 to the right vertex: T(-h2)·L(f)·T(h1), whose B is
    // h1 - h2 + h1·h2/f = (A·D - 1)/C, written so that no difference of nearly equal numbers
    // is taken when f is large.
    RayMatrix forward{1.0 + h2 / f, h1 - h2 + h1 * h2 / f, -1.0 / f, 1.0 - h1 / f};
    RayMatrix backward{forward.d, forward.b, forward.c, forward.a};
    return checked({forward, backward});
}

std::optional<ElementMatrices> thickLensMatricesFromRadii(double r1, double r2, double l, double n)
{
    // The right surface (n to 1) [1 0; (n - 1)/R2 n] times the glass [1 l; 0 1] times the left
    // surface (1 to n) [1 0; (1 - n)/(n R1) 1/n], written out. The bracket of C is the one
    // whose inverse is the power in thickLensFromRadii; + 0.0 turns a C of -0 into 0.
    const double power = 1.0 / r1 - 1.0 / r2 + ((n - 1.0) / n) * l / r1 / r2;
    RayMatrix forward{1.0 - (n - 1.0) * l / (n * r1), l / n, (1.0 - n) * power + 0.0, 1.0 + (n - 1.0) * l / (n * r2)};
    RayMatrix backward{forward.d, forward.b, forward.c, forward.a};
    return checked({forward, backward});
}

std::optional<ElementMatrices> plateMatrices(double l, double n)
{
    RayMatrix m = identityMatrix;
    m.b = l / n;
    return checked({m, m});
}

std::optional<ElementMatrices> refractionMatrices(double n1, double n2)
{
    RayMatrix forward = identityMatrix;
    RayMatrix backward = identityMatrix;
    forward.d = n1 / n2;
    backward.d = n2 / n1;
    return checked({forward, backward});
}

std::optional<ElementMatrices> sphericalInterfaceMatrices(double r, double n1, double n2)
{
    RayMatrix forward = identityMatrix;
    RayMatrix backward = identityMatrix;
    forward.c = ((n1 - n2) / r) / n2;
    forward.d = n1 / n2;
    backward.c = -((n2 - n1) / r) / n1;
    backward.d = n2 / n1;
    return checked({forward, backward});
}

std::optional<ElementMatrices> thermalLensMatrices(double n0, double j, double l)
{
    if (!(n0 > 0.0) || !(j < 0.0))
        return std::nullopt;
    double k = std::sqrt(-2.0 * j * n0);
    double theta = std::sqrt(-2.0 * j / n0) * l;
    RayMatrix m{std::cos(theta), std::sin(theta) / k, -k * std::sin(theta), std::cos(theta)};
    return checked({m, m});
}

std::optional<ElementMatrices> sphericalMirrorMatrices(double r)
{
    RayMatrix forward = identityMatrix;
    RayMatrix backward = identityMatrix;
    forward.c = 2.0 / r;
    backward.c = -2.0 / r;
    return checked({forward, backward});
}

ElementMatrices identityMatrices() { return {identityMatrix, identityMatrix}; }
