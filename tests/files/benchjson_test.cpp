// JSON benches: elements given by their dialog parameters get the catalogue's matrices (checked
// here against the textbook matrices), refused parameters give the dialog's message, text that
// is no JSON names its line and column, and every example bench survives ODT -> JSON -> ODT.
#include "files/benchjson.h"

#include "files/benchfile.h"
#include "platform/cp437.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// The one element of a JSON bench that holds only it.
Element onlyElement(const std::string& elementJson)
{
    JsonBenchResult result = jsonBenchFile("{\"elements\": [" + elementJson + "]}");
    EXPECT_TRUE(result.ok) << result.error;
    DecodedBench decoded = decodeBench(result.file);
    EXPECT_EQ(decoded.elements.size(), 1u);
    return decoded.elements.empty() ? Element{} : decoded.elements.front();
}

void expectMatrix(const RayMatrix& actual, const RayMatrix& expected)
{
    auto near = [](double a, double e) { EXPECT_NEAR(a, e, 1e-12 * (std::fabs(e) + 1.0)); };
    near(actual.a, expected.a);
    near(actual.b, expected.b);
    near(actual.c, expected.c);
    near(actual.d, expected.d);
}

struct ParameterCase {
    const char* what;
    const char* json;
    int16_t kind;
    double thickness, halfAperture;
    RayMatrix forward, backward;
};

TEST(JsonBench, ElementsByParametersGetTheTextbookMatrices)
{
    const ParameterCase cases[] = {
        // Thin lens: C = -1/f.
        {"thin lens",
         R"({"kind": "thinLens", "f": 200, "diameter": 50, "position": 100})",
         ThinLens,
         0,
         25,
         {1, 0, -0.005, 1},
         {1, 0, -0.005, 1}},
        // Thick lens of radii 200, -200, l 15, n 1.5 (surface, glass, surface):
        // A = 1 - (n-1) l / (n R1) = 1 - 0.5*15/300 = 0.975, B = l/n = 10, D = 1 + (n-1) l / (n R2) = 0.975,
        // C = -(n-1)(1/R1 - 1/R2) + (n-1)^2 l / (n R1 R2) = -0.005 - 0.25*15/(1.5*-40000) ... = -0.0049375.
        {"thick lens by radii",
         R"({"kind": "thickLens", "R1": 200, "R2": -200, "l": 15, "n": 1.5, "diameter": 50,
            "position": 100})",
         ThickLens,
         15,
         25,
         {0.975, 10, -0.0049375, 0.975},
         {0.975, 10, -0.0049375, 0.975}},
        // Focal length 150, h1 5, h2 -3: A = 1 + h2/f = 0.98, D = 1 - h1/f, B = h1 - h2 + h1 h2 / f = 7.9.
        {"thick lens by focal length",
         R"({"kind": 2, "f": 150, "h1": 5, "h2": -3, "l": 15, "diameter": 40,
            "position": 100})",
         ThickLens,
         15,
         20,
         {0.98, 7.9, -1.0 / 150, 1 - 5.0 / 150},
         {1 - 5.0 / 150, 7.9, -1.0 / 150, 0.98}},
        // Plate: B = l/n.
        {"plate",
         R"({"kind": "plate", "l": 15, "n": 1.5, "diameter": 30, "position": 10})",
         PlaneParallelPlate,
         15,
         15,
         {1, 10, 0, 1},
         {1, 10, 0, 1}},
        // Plane interface: D = n1/n2, backward n2/n1; no diameter asked (half aperture 500).
        {"refraction",
         R"({"kind": "refraction", "n1": 1, "n2": 1.25, "position": 10})",
         Refraction,
         0,
         500,
         {1, 0, 0, 0.8},
         {1, 0, 0, 1.25}},
        {"screen", R"({"kind": "screen", "position": 10})", Screen, 0, 500, {1, 0, 0, 1}, {1, 0, 0, 1}},
        {"stop", R"({"kind": "stop", "diameter": 12, "position": 10})", Stop, 0, 6, {1, 0, 0, 1}, {1, 0, 0, 1}},
        // Spherical interface R 300 from n1 1 to n2 1.2: C = (n1 - n2)/(n2 R), D = n1/n2; backward
        // with the radius turned: C = (n2 - n1)/(n1 * -R), D = n2/n1.
        {"spherical interface",
         R"({"kind": "sphericalInterface", "R": 300, "n1": 1, "n2": 1.2, "diameter": 50,
            "position": 10})",
         SphericalInterface,
         0,
         25,
         {1, 0, -0.2 / 360, 1 / 1.2},
         {1, 0, -0.2 / 300, 1.2}},
        // Mirror R 400: C = 2/R forward, -2/R backward.
        {"spherical mirror",
         R"({"kind": "sphericalMirror", "R": 400, "diameter": 50, "position": 10})",
         SphericalMirror,
         0,
         25,
         {1, 0, 0.005, 1},
         {1, 0, -0.005, 1}},
        {"plane mirror",
         R"({"kind": "planeMirror", "diameter": 50, "position": 10})",
         PlaneMirror,
         0,
         25,
         {1, 0, 0, 1},
         {1, 0, 0, 1}},
        // Graded index n0 + j r^2: the ray equation n0 r'' = dn/dr = 2 j r gives r'' = -g^2 r with
        // g = sqrt(-2j/n0), 1 for n0 2, j -1; A = D = cos(g l), B = sin(g l)/(g n0), C = -g n0 sin(g l),
        // angles taken inside the medium as n0 times the slope, for l = 0.5.
        {"thermal lens",
         R"({"kind": "thermalLens", "n0": 2, "j": -1, "l": 0.5, "diameter": 20, "position": 10})",
         ThermalLens,
         0.5,
         10,
         {std::cos(0.5), std::sin(0.5) / 2, -2 * std::sin(0.5), std::cos(0.5)},
         {std::cos(0.5), std::sin(0.5) / 2, -2 * std::sin(0.5), std::cos(0.5)}},
    };
    for (const ParameterCase& c : cases) {
        SCOPED_TRACE(c.what);
        Element e = onlyElement(c.json);
        EXPECT_EQ(e.kind, c.kind);
        EXPECT_EQ(e.thickness, c.thickness);
        EXPECT_EQ(e.halfAperture, c.halfAperture);
        expectMatrix(e.matrixForward, c.forward);
        expectMatrix(e.matrixBackward, c.backward);
    }
}

TEST(JsonBench, FullElementsKeepEveryField)
{
    Element e = onlyElement(R"({"kind": "freeMatrix", "name": "Prüfling", "shortName": "PRUEF1234",
        "position": 12.5, "thickness": 3, "diameter": 7, "forward": [1, 2, 3, 7], "backward": [7, 2, 3, 1],
        "reverses": true})");
    EXPECT_EQ(e.kind, FreeMatrix);
    EXPECT_EQ(utf8(e.name), "Prüfling");
    EXPECT_EQ(e.shortName, "PRUEF1");  // cut to the field's six characters, as a bench file stores it
    EXPECT_EQ(e.position, 12.5);
    EXPECT_EQ(e.thickness, 3.0);
    EXPECT_EQ(e.halfAperture, 3.5);
    EXPECT_EQ(e.matrixForward.d, 7.0);
    EXPECT_EQ(e.matrixBackward.a, 7.0);
    EXPECT_EQ(e.directionFactor, -1);
}

struct RefusalCase {
    const char* what;
    const char* json;
    const char* error;
};

TEST(JsonBench, RefusalsNameTheElementAndTheDialogsMessage)
{
    const RefusalCase cases[] = {
        {"f = 0", R"({"elements": [{"kind": "thinLens", "f": 0, "diameter": 5, "position": 1}]})",
         "element 1: f = 0: f <> 0!"},
        {"f too small for a finite matrix",
         R"({"elements": [{"kind": "thinLens", "f": 1e-310, "diameter": 5, "position": 1}]})",
         "element 1: Matrix nicht endlich!"},
        {"thick lens of the medium's index",
         R"({"elements": [{"kind": "thickLens", "R1": 1, "R2": 2, "l": 1, "n": 1, "diameter": 1, "position": 1}]})",
         "element 1: n = 1: n <> 1!"},
        {"index not above 0", R"({"elements": [{"kind": "plate", "l": 1, "n": -1, "diameter": 1, "position": 1}]})",
         "element 1: n = -1: Brechungsindex > 0!"},
        {"diameter against radius",
         R"({"elements": [{"kind": "sphericalMirror", "R": 10, "diameter": 20, "position": 1}]})",
         "element 1: diameter = 20: φ/2 < R!"},
        {"thermal lens n0 < 0",
         R"({"elements": [{"kind": "thermalLens", "n0": -2, "j": 1, "l": 1, "diameter": 1, "position": 1}]})",
         "element 1: n0 = -2: n0 > 0!"},
        {"thermal lens n0*j > 0",
         R"({"elements": [{"kind": "thermalLens", "n0": 2, "j": 1, "l": 1, "diameter": 1, "position": 1}]})",
         "element 1: n0*j < 0!"},
        {"missing parameter", R"({"elements": [{"kind": "stop", "position": 1}, {"kind": "thinLens", "position": 1}]})",
         "element 1: missing field \"diameter\""},
        {"misspelt parameter",
         R"({"elements": [{"kind": "thinLens", "F": 100, "f": 1, "diameter": 5, "position": 1}]})",
         "element 1: unknown field \"F\""},
        {"unknown kind", R"({"elements": [{"kind": "prism", "position": 1}]})", "element 1: unknown kind \"prism\""},
        {"text for a number", R"({"elements": [{"kind": "stop", "diameter": "10", "position": 1}]})",
         "element 1: \"diameter\" must be a number"},
        {"direction", R"({"bench": {"direction": 0}})", "bench: direction must be 1 or -1"},
        {"y scale", R"({"bench": {"yScale": 0}})", "bench: yScale must be greater than 0"},
        {"equal margins", R"({"bench": {"leftMargin": 5, "rightMargin": 5}})", "bench: leftMargin and rightMargin"},
        {"no vectors", R"({"vectors": []})", "vectors: a list of 1 to 20 vectors is needed"},
        {"not an object", R"([1, 2])", "the JSON text must be an object"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.what);
        JsonBenchResult result = jsonBenchFile(c.json);
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.file.empty());
        EXPECT_EQ(result.error.rfind(c.error, 0), 0u) << result.error;
    }
}

TEST(JsonBench, TextThatIsNoJsonNamesLineAndColumn)
{
    // The comma on line 3 stands where a value must: column 15 (four blanks, "yScale" with its
    // quotes in 5 ... 12, the colon in 13, a blank in 14).
    JsonBenchResult result = jsonBenchFile("{\n  \"bench\": {\n    \"yScale\": ,\n  }\n}\n");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error.rfind("line 3, column 15: ", 0), 0u) << result.error;
    // Columns count characters, not bytes: "ü" is one.
    result = jsonBenchFile("{\"ü\": x}");
    EXPECT_EQ(result.error.rfind("line 1, column 7: ", 0), 0u) << result.error;
    result = jsonBenchFile("{\"elements\": [");
    EXPECT_EQ(result.error.rfind("line 1, column 15: ", 0), 0u) << result.error;
}

TEST(JsonBench, DefaultsAreTheProgramStart)
{
    JsonBenchResult result = jsonBenchFile("{}");
    ASSERT_TRUE(result.ok) << result.error;
    DecodedBench decoded = decodeBench(result.file);
    EXPECT_EQ(decoded.header.fault, HeaderFault::None);
    EXPECT_EQ(decoded.header.settings.yScale, 1.0);
    EXPECT_EQ(decoded.header.settings.rightMargin, 640.0);
    EXPECT_EQ(decoded.header.vectorCount, 1);
    EXPECT_TRUE(decoded.elements.empty());
}

TEST(JsonBench, EveryExampleSurvivesTheRoundTrip)
{
    const fs::path examples = fs::path(BRELUX_SOURCE_DIR) / "examples";
    for (const std::string& name : fileNamesWithExtension(examples, ".ODT")) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> original = readBytes(examples / name);
        DecodedBench decoded = decodeBench(original);
        ASSERT_EQ(decoded.damagedRecords, 0u);
        std::vector<Element>& elements = decoded.elements;
        for (std::size_t i = 0; i < elements.size(); ++i) {
            elements[i].prev = i > 0 ? &elements[i - 1] : nullptr;
            elements[i].next = i + 1 < elements.size() ? &elements[i + 1] : nullptr;
        }
        const Bench list{elements.empty() ? nullptr : &elements.front()};
        const std::string text =
            benchJsonText(decoded.header.settings, decoded.header.vectors, decoded.header.vectorCount, list);
        EXPECT_TRUE(looksLikeJson(text));
        JsonBenchResult back = jsonBenchFile(text);
        ASSERT_TRUE(back.ok) << back.error;
        EXPECT_EQ(back.file, original);
    }
}

}  // namespace
