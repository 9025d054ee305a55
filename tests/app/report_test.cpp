// The report of a bench: its numbers are the ones the screens compute, bit for bit; rays stopped
// by an aperture name the element and the plane; nothing infinite reaches the JSON; the text
// form is the screens' pages.
#include "app/report.h"

#include "app/filecommands.h"
#include "app/matrices.h"
#include "bench/model.h"
#include "bench/paraxial.h"
#include "files/benchfile.h"
#include "files/benchjson.h"
#include "graphics/drawingscreen.h"
#include "platform/font.h"
#include "support/files.h"
#include "support/golden.h"
#include "support/script.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

const fs::path examples = fs::path(BRELUX_SOURCE_DIR) / "examples";

// Start-up state with the bench file (ODT or JSON text) read as the menu reads it.
void startWith(const std::vector<uint8_t>& file, std::string_view keys = "")
{
    startScript(keys, {}, [&] { ASSERT_TRUE(loadBench(file, "TEST.ODT")); });
}

std::vector<uint8_t> jsonBench(const std::string& text)
{
    JsonBenchResult result = jsonBenchFile(text);
    EXPECT_TRUE(result.ok) << result.error;
    return result.file;
}

TEST(Report, NumbersAreTheScreensNumbersForEveryExample)
{
    std::string error;
    ASSERT_TRUE(loadFonts(error)) << error;
    const std::set<std::string> names = fileNamesWithExtension(examples, ".ODT");
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // The system matrix page (a key), "Zeichnen" left at once (Esc) and its vector table (a key).
        startWith(readBytes(examples / name), " <Esc> ");
        const Json report = reportJson();
        ASSERT_TRUE(runScripted([] {
            computeSystemMatrix();
            showDrawing();
        }));
        const Json& m = report["systemMatrix"];
        EXPECT_EQ(m["A"].get<double>(), systemMatrix().a);
        EXPECT_EQ(m["B"].get<double>(), systemMatrix().b);
        EXPECT_EQ(m["C"].get<double>(), systemMatrix().c);
        EXPECT_EQ(m["D"].get<double>(), systemMatrix().d);
        ASSERT_EQ(report["rays"].size(), static_cast<std::size_t>(vectorCount()));
        for (int i = 0; i < vectorCount(); ++i) {
            const Json& ray = report["rays"][i];
            EXPECT_EQ(ray["start"]["height"].get<double>(), initialVectors()[i].height);
            EXPECT_EQ(ray["start"]["angleDeg"].get<double>(), initialVectors()[i].angle);
            EXPECT_EQ(ray["end"]["height"].get<double>(), endVectors()[i].height) << "ray " << i + 1;
            EXPECT_EQ(ray["end"]["angleDeg"].get<double>(), endVectors()[i].angle) << "ray " << i + 1;
        }
        const ParaxialData d = currentParaxialData();
        const Json& p = report["paraxial"];
        EXPECT_EQ(p["passages"].get<int64_t>(), d.passages);
        if (d.efl) {
            EXPECT_EQ(p["efl"].get<double>(), *d.efl);
            EXPECT_EQ(p["backFocalPoint"]["position"].get<double>(), d.backFocalPoint->position);
            EXPECT_EQ(p["frontPrincipalPlane"]["distance"].get<double>(), d.frontPrincipalPlane->distance);
        } else {
            EXPECT_TRUE(p["efl"].is_null());
            EXPECT_TRUE(p.contains("eflReason"));
        }
        if (d.image && !d.image->atInfinity) {
            EXPECT_EQ(p["image"]["magnification"].get<double>(), d.image->magnification);
        }
        if (d.roundTrip) {
            EXPECT_EQ(p["roundTrip"]["halfTrace"].get<double>(), d.roundTrip->halfTrace);
            EXPECT_EQ(p["roundTrip"]["stable"].get<bool>(), d.roundTrip->stable == Stability::Stable);
        }
        EXPECT_EQ(report["elements"].size(), decodeBench(readBytes(examples / name)).elements.size());
    }
}

// Plate at 100 (l 30, n 1, diameter 20: half aperture 10), stop at 200 (half aperture 5), screen
// at 300. Ray 2 at height 20 meets the plate's entry plane above 10. Ray 3 leaves the axis at
// 5 degrees (0.0872665 rad): 8.727 at the plate's entry, 8.727 + 30 * 0.0872665 = 11.345 at its
// exit plane 130, beyond 10. Ray 4 at height 8 passes the plate but not the stop's 5.
const char* const stoppedRays = R"({
  "bench": {"yScale": 0.1},
  "vectors": [{"height": 0, "angleDeg": 0}, {"height": 20, "angleDeg": 0},
              {"height": 0, "angleDeg": 5}, {"height": 8, "angleDeg": 0}],
  "elements": [
    {"kind": "plate", "l": 30, "n": 1, "diameter": 20, "position": 100},
    {"kind": "stop", "diameter": 10, "position": 200},
    {"kind": "screen", "position": 300}
  ]
})";

TEST(Report, RaysNameWhereAnApertureStoppedThem)
{
    startWith(jsonBench(stoppedRays));
    const Json rays = reportJson()["rays"];
    ASSERT_EQ(rays.size(), 4u);
    EXPECT_TRUE(rays[0]["stoppedAt"].is_null());
    EXPECT_EQ(rays[0]["endPosition"].get<double>(), 300.0);
    EXPECT_EQ(rays[1]["stoppedAt"], Json({{"element", 1}, {"plane", "entry"}}));
    EXPECT_EQ(rays[1]["endPosition"].get<double>(), 100.0);
    EXPECT_EQ(rays[1]["end"]["height"].get<double>(), 20.0);
    EXPECT_EQ(rays[2]["stoppedAt"], Json({{"element", 1}, {"plane", "exit"}}));
    EXPECT_EQ(rays[2]["endPosition"].get<double>(), 130.0);
    EXPECT_NEAR(rays[2]["end"]["height"].get<double>(), 11.345, 1e-3);
    EXPECT_EQ(rays[3]["stoppedAt"], Json({{"element", 2}, {"plane", "entry"}}));
    EXPECT_EQ(rays[3]["endPosition"].get<double>(), 200.0);

    const std::vector<std::string> csv = textLines(reportCsv());
    ASSERT_EQ(csv.size(), 5u);
    EXPECT_EQ(csv[0], "number,startHeight,startAngleDeg,endHeight,endAngleDeg,stopped");
    EXPECT_EQ(csv[1], "1,0,0,0,0,");
    EXPECT_EQ(csv[2], "2,20,0,20,0,entry 1");
    EXPECT_EQ(csv[3].rfind("3,0,5,11.34", 0), 0u) << csv[3];
    EXPECT_EQ(csv[3].substr(csv[3].size() - 7), ",exit 1");
    EXPECT_EQ(csv[4], "4,8,0,8,0,entry 2");
}

TEST(Report, InfinitiesBecomeNullWithAReason)
{
    // Thin lens f = 100 at 100, the source at 0 in its front focal plane: M = [1 0; -0.01 1] *
    // [1 100; 0 1] = [1 100; -0.01 0]; D = 0 puts the image at infinity.
    startWith(jsonBench(R"({"elements": [{"kind": "thinLens", "f": 100, "diameter": 50, "position": 100}]})"));
    const Json report = reportJson();
    const Json& image = report["paraxial"]["image"];
    EXPECT_TRUE(image["atInfinity"].get<bool>());
    EXPECT_TRUE(image["distance"].is_null());
    EXPECT_EQ(image["distanceReason"], "image at infinity (D = 0)");
    EXPECT_EQ(report["paraxial"]["efl"].get<double>(), 100.0);
    EXPECT_EQ(report["paraxial"]["roundTripReason"], "the light path ends");
    // Every number anywhere in the report is finite.
    std::function<void(const Json&)> allFinite = [&](const Json& value) {
        if (value.is_number_float()) {
            EXPECT_TRUE(std::isfinite(value.get<double>()));
        }
        if (value.is_structured())
            for (const Json& inner : value)
                allFinite(inner);
    };
    allFinite(report);
}

TEST(Report, TextIsTheScreensPages)
{
    startWith(readBytes(examples / "KEPLER.ODT"));
    expectGoldenFile("app/report-kepler.txt", reportText());
}

}  // namespace
