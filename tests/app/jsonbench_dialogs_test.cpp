// An element of a JSON bench given by its parameters is the element its dialog builds from the
// same entries: the same matrices to the last bit, thickness, aperture, names and direction.
#include "app/addelement.h"

#include "elements_support.h"
#include "files/benchfile.h"
#include "files/benchjson.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>

using namespace elementtests;

namespace {

// One row describes the same element twice, as keystrokes and as JSON, so a changed dialog default
// must be followed in the json of its row.
struct DialogCase {
    const char* what;
    // Counted from 1, the entry the marker starts on: the test sends entry - 1 Down keys, so the
    // plate, entry 3, takes two.
    int entry;               // the add-element menu's entry
    // Starts inside the opened dialog and has to finish it, because the test adds only the Esc
    // that follows.
    const char* dialogKeys;  // the dialog's defaults taken, or other entries typed
    // A single object; the test wraps it in the elements array of a whole bench.
    const char* json;        // the same entries as parameters
};

// Comparing the doubles as 64-bit patterns is stricter than ==, which takes 0.0 and -0.0 as equal;
// a NaN would match only the same NaN pattern.
void expectSameBits(const RayMatrix& a, const RayMatrix& b)
{
    EXPECT_EQ(std::bit_cast<uint64_t>(a.a), std::bit_cast<uint64_t>(b.a));
    EXPECT_EQ(std::bit_cast<uint64_t>(a.b), std::bit_cast<uint64_t>(b.b));
    EXPECT_EQ(std::bit_cast<uint64_t>(a.c), std::bit_cast<uint64_t>(b.c));
    EXPECT_EQ(std::bit_cast<uint64_t>(a.d), std::bit_cast<uint64_t>(b.d));
}

TEST(JsonBenchDialogs, ParametersGiveTheDialogsElement)
{
    // The dialogs' defaults (see the add-element tests) and a few typed entries.
    const DialogCase cases[] = {
        {"thin lens f 200", 1, "200<Enter><Enter><Enter>",
         R"({"kind": "thinLens", "f": 200, "diameter": 50, "position": 50})"},
        {"thick lens by radii, own index 1.5", 2, "<Enter><Enter><Enter><Enter><Up><Enter><Enter><Enter><Enter>",
         R"({"kind": "thickLens", "R1": 200, "R2": -200, "l": 15, "n": 1.5, "diameter": 50, "position": 100})"},
        {"thick lens by focal length", 2, "<Esc><Enter><Enter><Enter><Enter><Enter><Enter><Enter>",
         R"({"kind": "thickLens", "f": 150, "h1": 5, "h2": -3, "l": 15, "diameter": 50, "position": 100})"},
        {"plate, own index 1.7", 3, "<Enter><Up><Enter>1.7<Enter><Enter><Enter>",
         R"({"kind": "plate", "l": 15, "n": 1.7, "diameter": 50, "position": 150})"},
        {"refraction", 4, "<Enter><Enter><Enter>", R"({"kind": "refraction", "n1": 0.8, "n2": 1, "position": 25})"},
        {"screen", 5, "<Enter>", R"({"kind": "screen", "position": 500})"},
        {"stop", 6, "<Enter><Enter>", R"({"kind": "stop", "diameter": 25, "position": 400})"},
        {"spherical interface", 7, "<Enter><Enter><Enter><Enter><Enter>",
         R"({"kind": "sphericalInterface", "R": 300, "n1": 1, "n2": 1.2, "diameter": 50, "position": 200})"},
        {"thermal lens", 8, "<Enter><Enter><Enter><Enter><Enter>",
         R"({"kind": "thermalLens", "n0": 2.3, "j": -1.2, "l": 10, "diameter": 50, "position": 250})"},
        {"spherical mirror", 9, "<Enter><Enter><Enter>",
         R"({"kind": "sphericalMirror", "R": 400, "diameter": 50, "position": 300})"},
        {"plane mirror", 10, "<Enter><Enter>", R"({"kind": "planeMirror", "diameter": 50, "position": 350})"},
    };
    for (const DialogCase& c : cases) {
        SCOPED_TRACE(c.what);
        int code = runCommand(repeatKeys("<Down>", c.entry - 1) + "<Enter>" + c.dialogKeys + "<Esc>", addElement);
        EXPECT_EQ(code, 0);
        // One element on every pass means each run has to begin with an empty bench. The assertion
        // also guards the use of head below, and its failure ends the whole test, not just this
        // case.
        ASSERT_EQ(elementCount(), 1u);
        // Refers into the program's own bench, so nothing may release the elements before the last
        // comparison.
        const Element& dialog = *bench().head;

        JsonBenchResult json = jsonBenchFile(std::string("{\"elements\": [") + c.json + "]}");
        ASSERT_TRUE(json.ok) << json.error;
        // The JSON element is compared after passing through the encoded bench file, so a value
        // lost or rounded there fails too. The decoded bench needs a name because parameters
        // refers into it.
        const DecodedBench decoded = decodeBench(json.file);
        ASSERT_EQ(decoded.elements.size(), 1u);
        const Element& parameters = decoded.elements.front();
        EXPECT_EQ(parameters.kind, dialog.kind);
        EXPECT_EQ(parameters.name, dialog.name);
        EXPECT_EQ(parameters.shortName, dialog.shortName);
        EXPECT_EQ(parameters.directionFactor, dialog.directionFactor);
        // Equality without tolerance: both ways must reach the identical double.
        EXPECT_EQ(parameters.position, dialog.position);
        EXPECT_EQ(parameters.thickness, dialog.thickness);
        // Half the diameter entered, so 50 becomes 25 on both sides.
        EXPECT_EQ(parameters.halfAperture, dialog.halfAperture);
        expectSameBits(parameters.matrixForward, dialog.matrixForward);
        expectSameBits(parameters.matrixBackward, dialog.matrixBackward);
    }
}

}  // namespace
