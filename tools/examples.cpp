// Writes the example benches (.ODT) into a directory. Every element gets its matrices from the
// element catalogue's formulas, exactly as the add-element dialogs compute them, and every file
// is written by the program's own bench encoder; nothing here touches bytes by hand.
//
// Usage: brelux_examples OUTPUT-DIR
#include "bench/catalogue.h"
#include "bench/model.h"
#include "files/benchfile.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Example {
    const char* file;
    SceneSettings settings;
    std::vector<RayVector> rays;  // heights in bench units, angles in degrees
    std::vector<Element> elements;
};

[[noreturn]] void fail(const std::string& text)
{
    std::fprintf(stderr, "brelux_examples: %s\n", text.c_str());
    std::exit(1);
}

Element element(int16_t kind, const std::optional<ElementMatrices>& m, double position, double thickness,
                double diameter)
{
    if (!m)
        fail("matrix not finite");
    Element e;
    setKindFields(e, kind);
    e.matrixForward = m->forward;
    e.matrixBackward = m->backward;
    e.position = position;
    e.thickness = thickness;
    e.halfAperture = diameter / 2.0;
    return e;
}

Element thinLens(double position, double f, double diameter)
{
    return element(ThinLens, thinLensMatrices(f), position, 0.0, diameter);
}

// The radii mode of the thick-lens dialog.
Element thickLens(double position, double r1, double r2, double l, double n, double diameter)
{
    return element(ThickLens, thickLensMatricesFromRadii(r1, r2, l, n), position, l, diameter);
}

Element thermalLens(double position, double n0, double j, double l, double diameter)
{
    return element(ThermalLens, thermalLensMatrices(n0, j, l), position, l, diameter);
}

Element sphericalMirror(double position, double r, double diameter)
{
    if (!(std::fabs(r) > diameter / 2.0))
        fail("mirror diameter too large for its radius");
    return element(SphericalMirror, sphericalMirrorMatrices(r), position, 0.0, diameter);
}

Element planeMirror(double position, double diameter)
{
    return element(PlaneMirror, identityMatrices(), position, 0.0, diameter);
}

Element stop(double position, double diameter) { return element(Stop, identityMatrices(), position, 0.0, diameter); }

// Screens carry the fixed half aperture of the dialog.
Element screen(double position) { return element(Screen, identityMatrices(), position, 0.0, 1000.0); }

SceneSettings settings(double lightSource, int16_t direction, double yScale, double left, double right)
{
    SceneSettings s;
    s.lightSourcePosition = lightSource;
    s.lightDirection = direction;
    s.yScale = yScale;
    s.leftMargin = left;
    s.rightMargin = right;
    s.xScale = (right - left) / 640.0;
    return s;
}

// A ray that crosses the height `height` at bench position `at` with `angle` degrees, given
// at the light source `source` (paraxial: the height grows by distance times angle in radians).
RayVector rayThrough(double height, double at, double angle, double source)
{
    return {height - (at - source) * angle * 3.14159265358979323846 / 180.0, angle};
}

std::vector<Example> examples()
{
    std::vector<Example> list;

    // Kepler telescope, magnification -f1/f2 = -4: objective f = 200, eyepiece f = 50, their
    // focal points meet at 300; a stop in the exit pupil, f2 (1 + f2/f1) = 62.5 behind the
    // eyepiece, and a screen. An axial bundle and a bundle 2 degrees off the axis.
    list.push_back({"KEPLER.ODT", settings(0.0, 1, 0.2, 0.0, 640.0),
                    {{20.0, 0.0}, {0.0, 0.0}, {-20.0, 0.0}, rayThrough(20.0, 100.0, 2.0, 0.0),
                     rayThrough(0.0, 100.0, 2.0, 0.0), rayThrough(-20.0, 100.0, 2.0, 0.0)},
                    {thinLens(100.0, 200.0, 50.0), thinLens(350.0, 50.0, 40.0), stop(412.5, 12.0), screen(600.0)}});

    // Galilean telescope, magnification -f1/f2 = +4: objective f = 250, eyepiece f = -62.5 at
    // f1 + f2 = 187.5 behind it; an axial bundle and one 1 degree off the axis.
    list.push_back({"GALILEI.ODT", settings(0.0, 1, 0.2, 0.0, 640.0),
                    {{20.0, 0.0}, {0.0, 0.0}, {-20.0, 0.0}, rayThrough(20.0, 100.0, 1.0, 0.0),
                     rayThrough(0.0, 100.0, 1.0, 0.0), rayThrough(-20.0, 100.0, 1.0, 0.0)},
                    {thinLens(100.0, 250.0, 50.0), thinLens(287.5, -62.5, 30.0), screen(600.0)}});

    // Microscope: the object at the light source, objective f = 40 at 50 gives an intermediate
    // image at 250 (magnification -4, marked by a screen); eyepiece f = 50 at 300 makes each
    // object point's bundle parallel. Two object points (heights 0 and 2), three rays each.
    // The eyepiece is as tall as the bundles need (they meet it below height 12), so that its
    // outline ends above the labels.
    list.push_back({"MIKROSKP.ODT", settings(0.0, 1, 0.1, 0.0, 640.0),
                    {{0.0, -6.0}, {0.0, 0.0}, {0.0, 6.0}, {2.0, -6.0}, {2.0, 0.0}, {2.0, 6.0}},
                    {thinLens(50.0, 40.0, 24.0), screen(250.0), thinLens(300.0, 50.0, 30.0), screen(420.0)}});

    // 4f relay: two lenses f = 150, 2f apart; the stop in the common focal (Fourier) plane sees
    // every direction as one height f * angle; the image at 4f is inverted (scale -1).
    list.push_back({"RELAY4F.ODT", settings(0.0, 1, 0.3, 0.0, 640.0),
                    {{0.0, -4.0}, {0.0, 0.0}, {0.0, 4.0}, {20.0, -4.0}, {20.0, 0.0}, {20.0, 4.0}},
                    {thinLens(150.0, 150.0, 80.0), stop(300.0, 30.0), thinLens(450.0, 150.0, 80.0), screen(600.0)}});

    // Thick biconvex lens R1 = 100, R2 = -100, l = 30, BK1 (n = 1.51): f = 103.27, h1 = 10.46,
    // h2 = -10.46. The object point 200 before the left vertex is imaged 422.3 on the bench,
    // where the screen stands (image distance 1/(1/f - 1/s) from the second principal plane).
    // The y scale shows the whole lens (half aperture 35) with room above and below.
    list.push_back({"DICKLINS.ODT", settings(0.0, 1, 0.25, 0.0, 640.0),
                    {{8.0, -6.0}, {8.0, -3.0}, {8.0, 0.0}, {8.0, 3.0}, {0.0, -5.0}, {0.0, 5.0}},
                    {thickLens(200.0, 100.0, -100.0, 30.0, 1.51, 70.0), screen(422.3)}});

    // Thermal (gradient-index) lens n = 1.5 - 0.0002 r^2, 60 long: a parallel bundle comes to a
    // focus 27.4 behind its right face (-A/C of its matrix), then spreads to the screen.
    list.push_back({"GRINLINS.ODT", settings(0.0, 1, 0.3, 0.0, 640.0),
                    {{20.0, 0.0}, {10.0, 0.0}, {0.0, 0.0}, {-10.0, 0.0}, {-20.0, 0.0}},
                    {thermalLens(200.0, 1.5, -0.0002, 60.0, 50.0), screen(380.0)}});

    // Two mirrors sending the light back, widened five times: the light leaves the source at
    // 300 towards a small convex mirror (R = 200, f = -100) at 440, comes back diverging from
    // its virtual focus at 540 to a large concave mirror (R = 1000 seen from the right,
    // f = 500) at 40 and returns parallel; at 440 it passes outside the small mirror, where
    // the bench ends the rays.
    list.push_back({"SPIEGEL.ODT", settings(300.0, 1, 0.35, 0.0, 640.0),
                    {{9.0, 0.0}, {7.0, 0.0}, {5.0, 0.0}, {3.0, 0.0}, {-3.0, 0.0}, {-5.0, 0.0}, {-7.0, 0.0}, {-9.0, 0.0}},
                    {sphericalMirror(40.0, 1000.0, 100.0), sphericalMirror(440.0, 200.0, 20.0)}});

    // Cat's eye: a lens f = 150 with a plane mirror in its focal plane sends every parallel
    // bundle back parallel to itself (inverted), past the light source to a screen.
    list.push_back({"KATZAUGE.ODT", settings(100.0, 1, 0.2, 0.0, 640.0),
                    {{20.0, 0.0}, {10.0, 0.0}, {0.0, 0.0}, {-10.0, 0.0}, {-20.0, 0.0}, {15.0, -3.0}},
                    {screen(20.0), thinLens(250.0, 150.0, 60.0), planeMirror(400.0, 20.0)}});
    return list;
}

std::vector<uint8_t> encode(Example& example)
{
    std::vector<Element>& elements = example.elements;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        elements[i].prev = i > 0 ? &elements[i - 1] : nullptr;
        elements[i].next = i + 1 < elements.size() ? &elements[i + 1] : nullptr;
        if (i > 0 && !(elements[i - 1].position + elements[i - 1].thickness < elements[i].position))
            fail(std::string(example.file) + ": elements out of order or touching");
    }
    if (example.rays.empty() || example.rays.size() > maxVectors)
        fail(std::string(example.file) + ": 1 to 20 rays");
    VectorTable vectors{};
    for (std::size_t i = 0; i < example.rays.size(); ++i)
        vectors[i] = example.rays[i];
    Bench bench{elements.empty() ? nullptr : &elements.front()};
    return encodeBench(example.settings, vectors, static_cast<int>(example.rays.size()), bench);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: brelux_examples OUTPUT-DIR\n");
        return 2;
    }
    const fs::path outputDir = argv[1];
    std::error_code error;
    fs::create_directories(outputDir, error);
    for (Example& example : examples()) {
        std::vector<uint8_t> bytes = encode(example);
        std::ofstream out(outputDir / example.file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            fail("cannot write " + (outputDir / example.file).string());
    }
    return 0;
}
