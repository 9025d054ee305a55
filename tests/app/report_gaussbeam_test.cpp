// The report's "gaussianBeam" section: the numbers of the page "Gaußstrahl" at full precision,
// against the textbook values of its tests (Self's waist transformation for a thin lens; the
// symmetric two-mirror resonator from its g-parameters), and no infinity reaching the JSON.
#include "app/report.h"

#include "bench/gaussbeam.h"
#include "support/benches.h"
#include "support/script.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>

namespace {

using Json = nlohmann::ordered_json;
using namespace benches;

Json sectionOf(const std::function<void()>& setup)
{
    startScript("", {}, setup);
    return reportJson()["gaussianBeam"];
}

// w0 = 0.2 at the source, a thin lens f = 200 at s = 300, λ = 0.000633: zR = 198.5209,
// m = 1/√((1 - s/f)² + (zR/f)²) = 0.899747, the new waist m·w0 = 0.179949 at s' = f + m²·(s - f)
// = 280.9544 behind the lens (bench 580.9544), zR' = m²·zR = 160.7114. At the source the
// wavefront is plane: its curvature is null with the reason.
TEST(ReportGaussianBeam, FocusedBeam)
{
    const Json g = sectionOf([] {
        lens(300.0, 200.0);
        setInputWaist(0.2, 0.0);
    });
    EXPECT_EQ(g["wavelength"], 0.000633);
    EXPECT_EQ(g["outcome"], "defined");
    EXPECT_EQ(g["m2"], 1);
    EXPECT_TRUE(g["source"]["curvature"].is_null());
    EXPECT_EQ(g["source"]["curvatureReason"], "plane wavefront");
    ASSERT_EQ(g["passages"].size(), 1u);
    EXPECT_EQ(g["passages"][0]["element"], 1);
    EXPECT_NEAR(g["passages"][0]["entry"]["radius"].get<double>(), 0.362417, 1e-6);
    const Json& w = g["outgoingWaist"];
    EXPECT_NEAR(w["radius"].get<double>(), 0.179949, 1e-6);
    EXPECT_NEAR(w["distance"].get<double>(), 280.9544, 1e-4);
    EXPECT_NEAR(w["position"].get<double>(), 580.9544, 1e-4);
    EXPECT_NEAR(w["rayleighLength"].get<double>(), 160.7114, 1e-4);
    EXPECT_TRUE(g["resonator"].is_null());
    EXPECT_EQ(g["resonatorReason"], "the light path ends");
}

// R = 1000, L = 500 (g = 0.5), λ = 0.000633: w0 = 0.29538 in the middle, 0.34107 on the
// mirrors, a Gouy phase of 2·arccos(g) = 2π/3 per round trip. The confocal one (L = R) has none.
TEST(ReportGaussianBeam, Resonators)
{
    Json g = sectionOf([] {
        source(250.0, 1);
        mirror(0.0, 1000.0);
        mirror(500.0, -1000.0);
        setEigenmodeInput(true);
    });
    EXPECT_EQ(g["endless"], true);
    EXPECT_EQ(g["fromEigenmode"], true);
    EXPECT_TRUE(g["outgoingWaist"].is_null());
    const Json& r = g["resonator"];
    EXPECT_EQ(r["kind"], "exists");
    ASSERT_EQ(r["waists"].size(), 1u);
    EXPECT_NEAR(r["waists"][0]["radius"].get<double>(), 0.29538, 5e-6);
    EXPECT_NEAR(r["waists"][0]["position"].get<double>(), 250.0, 1e-6);
    ASSERT_EQ(r["mirrors"].size(), 2u);
    EXPECT_EQ(r["mirrors"][0]["element"], 2);  // the right mirror, met first
    EXPECT_NEAR(r["mirrors"][0]["radius"].get<double>(), 0.34107, 5e-6);
    EXPECT_NEAR(r["mirrors"][1]["radius"].get<double>(), 0.34107, 5e-6);
    EXPECT_NEAR(r["gouyPhase"].get<double>(), 2.0 * std::numbers::pi / 3.0, 1e-9);

    g = sectionOf([] {
        source(250.0, 1);
        mirror(0.0, 1000.0);
        mirror(1000.0, -1000.0);
        setEigenmodeInput(true);
    });
    EXPECT_EQ(g["outcome"], "noEigenmode");
    EXPECT_EQ(g["resonator"]["kind"], "identity");
    EXPECT_TRUE(g["passages"].empty());
    EXPECT_EQ(g.dump().find("inf"), std::string::npos);
    EXPECT_EQ(g.dump().find("nan"), std::string::npos);
}

}  // namespace
