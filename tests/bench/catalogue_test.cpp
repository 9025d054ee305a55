#include "bench/catalogue.h"

#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

struct KindRow {
    int16_t kind;
    const char* menuEntry;
    const char* name;
    const char* shortName;
    int16_t directionFactor;
};

TEST(Catalogue, KindTableInMenuOrder)
{
    const KindRow expected[] = {
        {ThinLens, "dünne Linse", "Dünne Linse", "DuennL", 1},
        {ThickLens, "dicke Linse", "Dicke Linse", "DickeL", 1},
        {PlaneParallelPlate, "planparallele Platte", "Planparallele Platte", "Platte", 1},
        {Refraction, "Brechung", "Brechung", "Brechg", 1},
        {Screen, "Schirm", "Schirm", "Schirm", 1},
        {Stop, "Blende", "Blende", "Blende", 1},
        {SphericalInterface, "sphärischer Übergang", "Sphärischer Übergang", "SphUeb", 1},
        {ThermalLens, "thermische Linse", "Thermische Linse", "ThermL", 1},
        {SphericalMirror, "sphärischer Spiegel", "Sphärischer Spiegel", "SphSpg", -1},
        {PlaneMirror, "ebener Spiegel", "Ebener Spiegel", "EbSpg", -1},
        {FreeMatrix, "Matrix", "Matrix", "Matrix", 1},
    };
    ASSERT_EQ(kindTable().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const KindInfo& info = kindTable()[i];
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(info.kind, expected[i].kind);
        EXPECT_EQ(utf8(info.menuEntry), expected[i].menuEntry);
        EXPECT_EQ(utf8(info.name), expected[i].name);
        EXPECT_EQ(utf8(info.shortName), expected[i].shortName);
        EXPECT_EQ(info.directionFactor, expected[i].directionFactor);
        EXPECT_LE(std::string(info.name).size(), maxNameLength);
        EXPECT_LE(std::string(info.shortName).size(), maxShortNameLength);
    }
    EXPECT_EQ(kindInfo(5), nullptr);
    EXPECT_EQ(kindInfo(0), nullptr);
    Element e;
    EXPECT_FALSE(setKindFields(e, 5));
    ASSERT_TRUE(setKindFields(e, SphericalMirror));
    EXPECT_EQ(e.kind, SphericalMirror);
    EXPECT_EQ(e.directionFactor, -1);
    EXPECT_EQ(utf8(e.name), "Sphärischer Spiegel");
}

struct MatrixRow {
    const char* what;
    std::optional<ElementMatrices> matrices;
    RayMatrix forward;
    RayMatrix backward;
    double tolerance;
};

void expectMatrix(const RayMatrix& actual, const RayMatrix& expected, double tolerance)
{
    EXPECT_NEAR(actual.a, expected.a, tolerance);
    EXPECT_NEAR(actual.b, expected.b, tolerance);
    EXPECT_NEAR(actual.c, expected.c, tolerance);
    EXPECT_NEAR(actual.d, expected.d, tolerance);
}

TEST(Catalogue, MatricesOfEveryKind)
{
    const MatrixRow rows[] = {
        // f = 100: C = -1/100.
        {"thin lens f=100", thinLensMatrices(100.0), {1, 0, -0.01, 1}, {1, 0, -0.01, 1}, 1e-15},
        // f = 150, h1 = 5, h2 = -3: from the left vertex 5 to the first principal plane, the
        // thin lens, 3 back from the second principal plane to the right vertex:
        // [1 3; 0 1]·[1 0; -1/150 1]·[1 5; 0 1] = [1 3; 0 1]·[1, 5; -1/150, 0.96667]
        // = [0.98, 5 + 3 - 0.1 = 7.9; -1/150, 0.96667], determinant 0.98·0.96667 + 7.9/150 = 1.
        // Backward exchanges A and D.
        {"thick lens focal-length mode", thickLensMatrices(150.0, 5.0, -3.0),
         {0.98, 7.9, -1.0 / 150.0, 1.0 - 5.0 / 150.0}, {1.0 - 5.0 / 150.0, 7.9, -1.0 / 150.0, 0.98}, 1e-12},
        // f = 1e9, h1 = 5, h2 = -3: B = 8 - 1.5e-8, the determinant still 1 to rounding.
        {"thick lens of a very long focal length", thickLensMatrices(1e9, 5.0, -3.0),
         {1.0 - 3e-9, 8.0 - 1.5e-8, -1e-9, 1.0 - 5e-9}, {1.0 - 5e-9, 8.0 - 1.5e-8, -1e-9, 1.0 - 3e-9}, 1e-15},
        // l = 15, n = 1.51: B = 15/1.51 = 9.93377.
        {"plate", plateMatrices(15.0, 1.51), {1, 15.0 / 1.51, 0, 1}, {1, 15.0 / 1.51, 0, 1}, 1e-12},
        // n1 = 0.8, n2 = 1: D = 0.8 forward, 1/0.8 = 1.25 backward.
        {"refraction", refractionMatrices(0.8, 1.0), {1, 0, 0, 0.8}, {1, 0, 0, 1.25}, 1e-15},
        // R = 300, n1 = 1, n2 = 1.2: C = (-0.2/300)/1.2 = -0.000555556, D = 0.833333;
        // backward C = -(0.2/300)/1 = -0.000666667, D = 1.2.
        {"spherical interface", sphericalInterfaceMatrices(300.0, 1.0, 1.2),
         {1, 0, -0.2 / 300.0 / 1.2, 1.0 / 1.2}, {1, 0, -0.2 / 300.0, 1.2}, 1e-12},
        // n0 = 2.3, j = -1.2, l = 10: k = sqrt(5.52) = 2.349468, theta = sqrt(2.4/2.3)*10 =
        // 10.215078 = 3*pi + 0.790300; cos = -cos(0.7903) = -0.703632, sin = -sin(0.7903) =
        // -0.710565; B = sin/k = -0.302436, C = -k*sin = 1.669449.
        {"thermal lens", thermalLensMatrices(2.3, -1.2, 10.0),
         {-0.703632, -0.302436, 1.669449, -0.703632}, {-0.703632, -0.302436, 1.669449, -0.703632}, 1e-5},
        // R = 400: C = 2/400 = 0.005 forward, -0.005 backward.
        {"spherical mirror", sphericalMirrorMatrices(400.0), {1, 0, 0.005, 1}, {1, 0, -0.005, 1}, 1e-15},
        {"identity (screen, stop, plane mirror)", identityMatrices(), {1, 0, 0, 1}, {1, 0, 0, 1}, 0.0},
    };
    for (const MatrixRow& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(row.matrices.has_value());
        expectMatrix(row.matrices->forward, row.forward, row.tolerance);
        expectMatrix(row.matrices->backward, row.backward, row.tolerance);
    }
}

TEST(Catalogue, ThickLensFromRadiiWithDefaults)
{
    // R1 = 200, R2 = -200, l = 15, n = 1.5: 1/(n-1) = 2; 1/R1 - 1/R2 = 0.01;
    // ((n-1)/n) * l/R1/R2 = (1/3) * (-0.000375) = -0.000125; f = 2/0.009875 = 202.5316.
    // t = f*l/n*(1-n) = -5*f = -1012.658; h2 = t/R1 = -5.06329, h1 = t/R2 = +5.06329 (= f/40).
    PrincipalPlanes p = thickLensFromRadii(200.0, -200.0, 15.0, 1.5);
    EXPECT_NEAR(p.f, 202.5316, 1e-4);
    EXPECT_NEAR(p.h1, p.f / 40.0, 1e-9);
    EXPECT_NEAR(p.h2, -p.f / 40.0, 1e-9);
    // Surface, glass, surface: A = 1 - (n-1) l/(n R1) = 1 - 7.5/300 = 0.975 = 1 + h2/f,
    // D = 1 + (n-1) l/(n R2) = 0.975 = 1 - h1/f, B = l/n = 10, C = -1/f = -0.0049375.
    std::optional<ElementMatrices> m = thickLensMatricesFromRadii(200.0, -200.0, 15.0, 1.5);
    ASSERT_TRUE(m.has_value());
    expectMatrix(m->forward, {0.975, 10.0, -0.0049375, 0.975}, 1e-12);
    expectMatrix(m->backward, {0.975, 10.0, -0.0049375, 0.975}, 1e-12);
}

TEST(Catalogue, AfocalThickLensFromRadii)
{
    // R1 = 80, R2 = 74, l = 18, n = 1.5: 1/80 - 1/74 = -6/5920 and (0.5/1.5)·18/(80·74) =
    // 6/5920, so the power is 0: C = 0 (not -0), A = 1 - 0.5·18/(1.5·80) = 0.925, B = 12,
    // D = 1 + 0.5·18/(1.5·74) = 1 + 9/111 = 1.081081; A·D = 0.925·120/111 = 1.
    std::optional<ElementMatrices> m = thickLensMatricesFromRadii(80.0, 74.0, 18.0, 1.5);
    ASSERT_TRUE(m.has_value());
    expectMatrix(m->forward, {0.925, 12.0, 0.0, 120.0 / 111.0}, 1e-12);
    expectMatrix(m->backward, {120.0 / 111.0, 12.0, 0.0, 0.925}, 1e-12);
    EXPECT_EQ(m->forward.c, 0.0);
    EXPECT_FALSE(std::signbit(m->forward.c));
    EXPECT_FALSE(std::isfinite(thickLensFromRadii(80.0, 74.0, 18.0, 1.5).f));
}

TEST(Catalogue, FormulasThatBreakAreRefused)
{
    double tiny = std::numeric_limits<double>::denorm_min();
    struct Row {
        const char* what;
        std::optional<ElementMatrices> matrices;
    };
    const Row rows[] = {
        {"thin lens f = 0", thinLensMatrices(0.0)},
        {"thin lens f subnormal (-1/f overflows)", thinLensMatrices(tiny)},
        {"refraction n2 = 0", refractionMatrices(1.0, 0.0)},
        {"refraction n1 = 0", refractionMatrices(0.0, 1.0)},
        {"refraction n1 = n2 = 0", refractionMatrices(0.0, 0.0)},
        {"spherical interface n1 = 0", sphericalInterfaceMatrices(300.0, 0.0, 1.2)},
        {"spherical interface n2 = 0", sphericalInterfaceMatrices(300.0, 1.0, 0.0)},
        {"spherical interface R = 0", sphericalInterfaceMatrices(0.0, 1.0, 1.2)},
        {"thermal lens n0*j > 0", thermalLensMatrices(2.0, 1.0, 10.0)},
        {"thermal lens j = 0", thermalLensMatrices(2.3, 0.0, 10.0)},
        // n0 < 0 with j > 0: n0·j < 0, but no medium has a negative index on its axis.
        {"thermal lens n0 = -2, j = 1", thermalLensMatrices(-2.0, 1.0, 10.0)},
        {"spherical mirror R = 0", sphericalMirrorMatrices(0.0)},
        {"plate n = 0", plateMatrices(15.0, 0.0)},
        {"thick lens f = 0", thickLensMatrices(0.0, 5.0, -3.0)},
        {"thick lens radii, R1 = 0", thickLensMatricesFromRadii(0.0, -200.0, 15.0, 1.5)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_FALSE(row.matrices.has_value());
    }
    // n = 1: 1/(n-1) is infinite, so f is. R1 = R2 with l = 0: the denominator is 0.
    EXPECT_FALSE(std::isfinite(thickLensFromRadii(200.0, -200.0, 15.0, 1.0).f));
    EXPECT_FALSE(std::isfinite(thickLensFromRadii(100.0, 100.0, 0.0, 1.5).f));
}

} // namespace
