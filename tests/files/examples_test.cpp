// The example benches: the committed files are what the generator writes today, each decodes
// without a damaged record, and "Zeichnen" of each, read through the main menu, traces every
// ray to where its light path ends, with the end vectors a hand calculation gives.
#include "files/benchfile.h"
#include "files/workdir.h"
#include "support/session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path examplesDir = fs::path(BRELUX_SOURCE_DIR) / "examples";

std::set<std::string> benchFiles(const fs::path& dir) { return fileNamesWithExtension(dir, ".ODT"); }

// The trace of one ray by the rules of the light path, written out independently: free space
// to each entry plane, the matrix of the direction, apertures at entry and exit planes.
struct Traced {
    RayVector end;           // angle in degrees
    bool blocked = false;    // stopped by an aperture
    double stopPosition = 0; // where it was stopped
    int passages = 0;
};

Traced traceByHand(const std::vector<Element>& elements, const SceneSettings& s, RayVector start)
{
    const double pi = 3.14159265358979323846;
    Traced t;
    double y = start.height, w = start.angle * pi / 180.0, from = s.lightSourcePosition;
    int dir = s.lightDirection;
    long i = -1;
    for (long k = 0; k < static_cast<long>(elements.size()); ++k) {
        if (dir > 0 && elements[k].position >= s.lightSourcePosition) {
            i = k;
            break;
        }
        if (dir < 0 && elements[k].position <= s.lightSourcePosition)
            i = k;
    }
    while (i >= 0 && i < static_cast<long>(elements.size()) && t.passages < 1000) {
        const Element& e = elements[i];
        double entry = dir > 0 ? e.position : e.position + e.thickness;
        y += dir * (entry - from) * w;
        if (std::fabs(y) > e.halfAperture) {
            t.blocked = true;
            t.stopPosition = e.position;
            break;
        }
        const RayMatrix& m = dir > 0 ? e.matrixForward : e.matrixBackward;
        double y2 = m.a * y + m.b * w, w2 = m.c * y + m.d * w;
        y = y2;
        w = w2;
        from = entry + dir * e.thickness;
        dir *= e.directionFactor;
        ++t.passages;
        if (std::fabs(y) > e.halfAperture) {
            t.blocked = true;
            t.stopPosition = e.position;
            break;
        }
        i += dir;
    }
    t.end = {y, w * 180.0 / pi};
    return t;
}

// The end vectors (height, angle) of the table after "Zeichnen": rows 3 ... of the screen.
std::vector<RayVector> endVectorTable(const std::string& screen, int count)
{
    std::vector<RayVector> rows;
    std::istringstream lines(screen);
    std::string line;
    for (int row = 1; std::getline(lines, line); ++row) {
        if (row < 3 || row >= 3 + count)
            continue;
        int n;
        double h0, a0, h1, a1;
        // "°" is two UTF-8 bytes; sscanf skips them with %*[^0-9-].
        if (std::sscanf(line.c_str(), "%d. %lf %lf%*[^0-9-]%lf %lf", &n, &h0, &a0, &h1, &a1) == 5)
            rows.push_back({h1, a1});
    }
    return rows;
}

TEST(ExampleBenches, CommittedFilesAreWhatTheGeneratorWrites)
{
    const ScratchDirectory scratch("examples");
    const fs::path& out = scratch.path;
    ASSERT_FALSE(out.empty());
    std::string command = std::string("\"") + BRELUX_EXAMPLES_TOOL + "\" \"" + out.string() + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_EQ(benchFiles(out), benchFiles(examplesDir));
    EXPECT_GE(benchFiles(examplesDir).size(), 7u);
    for (const std::string& name : benchFiles(out))
        EXPECT_TRUE(readBytes(out / name) == readBytes(examplesDir / name))
            << "examples/" << name << " differs from what tools/examples.cpp writes: run the target regenerate";
}

struct Expectation {
    const char* file;
    bool blockedAtEnd;  // every ray leaves past a mirror's edge instead of running to the end
    std::vector<RayVector> ends;  // hand-calculated end vectors (height, angle in degrees)
};

// Hand calculations of the end vectors:
// KEPLER: telescope matrix from objective to eyepiece (-0.25, 250; 0, -4); a ray (y, 0) leaves
//   at -y/4 with angle 0, a ray with 2 degrees through the objective's centre leaves with -8.
// GALILEI: (0.25, 187.5; 0, 4): heights y/4, the 1-degree bundle leaves with 4 degrees.
// MIKROSKP: the object point on the axis leaves parallel to the axis (angle 0); the point at
//   height 2 (intermediate image -8) leaves with 8/50 rad = 9.167 degrees.
// RELAY4F: the image at 4f has scale -1 and keeps the angle's magnitude: (20, 4) -> (-20, -4).
// DICKLINS: image scale -s'/s = -202.77/210.46 = -0.9634, so height 8 ends at -7.71.
// GRINLINS: exit height A*y = 0.5572 y with angle C*y = -0.02034 y rad, then 120 of free space.
// SPIEGEL: widened by f2/|f1| = 500/100 = 5, parallel: (9, 0) -> (45, 0).
// KATZAUGE: lens, 300 of path and lens again: (-1, 300; 0, -1), so (20, 0) -> (-20, 0).
const std::vector<Expectation> expectations = {
    {"KEPLER.ODT", false, {{-5.0, 0.0}, {0.0, 0.0}, {5.0, 0.0}, {-31.18, -8.0}, {-26.18, -8.0}, {-21.18, -8.0}}},
    {"GALILEI.ODT", false, {{5.0, 0.0}, {0.0, 0.0}, {-5.0, 0.0}, {30.09, 4.0}, {25.09, 4.0}, {20.09, 4.0}}},
    {"MIKROSKP.ODT", false, {{1.31, 0.0}, {0.0, 0.0}, {-1.31, 0.0}, {10.01, 9.17}, {8.70, 9.17}, {7.39, 9.17}}},
    {"RELAY4F.ODT", false, {{0.0, 4.0}, {0.0, 0.0}, {0.0, -4.0}, {-20.0, 4.0}, {-20.0, 0.0}, {-20.0, -4.0}}},
    {"DICKLINS.ODT", false, {{-7.71, 1.79}, {-7.71, -1.32}, {-7.71, -4.44}, {-7.71, -7.55}, {0.0, 5.19}, {0.0, -5.19}}},
    {"GRINLINS.ODT", false, {{-37.67, -23.31}, {-18.84, -11.65}, {0.0, 0.0}, {18.84, 11.65}, {37.67, 23.31}}},
    {"SPIEGEL.ODT", true, {{45.0, 0.0}, {35.0, 0.0}, {25.0, 0.0}, {15.0, 0.0}, {-15.0, 0.0}, {-25.0, 0.0}, {-35.0, 0.0}, {-45.0, 0.0}}},
    {"KATZAUGE.ODT", false, {{-20.0, 0.0}, {-10.0, 0.0}, {0.0, 0.0}, {10.0, 0.0}, {20.0, 0.0}, {-10.81, 3.0}}},
};

class ExampleBench : public WorkDirectory, public testing::WithParamInterface<Expectation> {};

TEST_P(ExampleBench, LoadsAndDrawsEveryRayToTheEnd)
{
    const Expectation& x = GetParam();
    std::vector<uint8_t> bytes = readBytes(examplesDir / x.file);
    DecodedBench decoded = decodeBench(bytes);
    ASSERT_EQ(decoded.header.fault, HeaderFault::None);
    EXPECT_EQ(decoded.damagedRecords, 0u);
    ASSERT_FALSE(decoded.elements.empty());
    ASSERT_EQ(decoded.header.vectorCount, static_cast<int>(x.ends.size()));

    // Every ray by hand: it runs through every element of its path, or (the two mirrors)
    // leaves at the small mirror after one trip to the large one and back; and it stays
    // inside the picture (|height| <= 175 * y scale) wherever it meets an element.
    const SceneSettings& s = decoded.header.settings;
    for (int k = 0; k < decoded.header.vectorCount; ++k) {
        SCOPED_TRACE("ray " + std::to_string(k + 1));
        Traced t = traceByHand(decoded.elements, s, decoded.header.vectors[k]);
        EXPECT_EQ(t.blocked, x.blockedAtEnd);
        if (x.blockedAtEnd) {
            EXPECT_EQ(t.passages, 2);
            EXPECT_EQ(t.stopPosition, decoded.elements.back().position);
        } else {
            EXPECT_GE(t.passages, static_cast<int>(decoded.elements.size()));
        }
        EXPECT_LE(std::fabs(t.end.height), 175.0 * s.yScale);
        EXPECT_NEAR(t.end.height, x.ends[k].height, 0.01);
        EXPECT_NEAR(t.end.angle, x.ends[k].angle, 0.01);
    }

    // The program: read the file through the main menu, "Zeichnen", Esc, and the table.
    fs::copy_file(examplesDir / x.file, dir / x.file);
    std::string name = fs::path(x.file).stem().string();
    std::string keys = "<Enter>";
    for (int i = 0; i < 13; ++i)
        keys += "<Down>";  // "Optische Bank von Datei lesen"
    keys += "<Enter>" + name + "<Enter>";
    for (int i = 0; i < 8; ++i)
        keys += "<Up>";  // "Zeichnen"
    keys += "<Enter><Esc>";
    HeadlessOptions options;
    options.mouse = false;
    SessionResult result = runSession(keys, options);
    EXPECT_EQ(result.exitCode, 3);  // waiting in the table for a key
    std::vector<RayVector> table = endVectorTable(result.screen, static_cast<int>(x.ends.size()));
    ASSERT_EQ(table.size(), x.ends.size()) << result.screen;
    for (std::size_t k = 0; k < table.size(); ++k) {
        EXPECT_NEAR(table[k].height, x.ends[k].height, 0.01) << "ray " << k + 1;
        EXPECT_NEAR(table[k].angle, x.ends[k].angle, 0.01) << "ray " << k + 1;
    }
}

// Each example reads at first sight, by the drawing rules of the picture (x 0 to 640 between
// the margins, y 0 to 350 with the axis at 175; a height h at 175 - h / y scale; each label's
// bottom-left corner at (x, 350), 8 pixels a character, 8 high):
// - every element and the light source stand between the margins, each label fits inside;
// - the labels under the picture keep a character's width apart, and from "Lq" (two
//   characters from 2 left of the light source);
// - an outline drawn to its aperture (lenses, plates, mirrors, thermal lenses, free matrices)
//   stays at most 150 pixels from the axis: clear of the read-out in the top row (y 0 to 8)
//   and of the labels (from y 342), with room to see its ends. Refractions and screens are
//   drawn from y 5 to 340 whatever their aperture; a stop's bars start at the edges.
TEST_P(ExampleBench, IsFramedToReadAtFirstSight)
{
    const Expectation& x = GetParam();
    DecodedBench decoded = decodeBench(readBytes(examplesDir / x.file));
    const SceneSettings& s = decoded.header.settings;
    const double xScale = (s.rightMargin - s.leftMargin) / 640.0;
    auto pictureX = [&](double position) { return (position - s.leftMargin) / xScale; };
    struct Label {
        double from, to;
    };
    std::vector<Label> labels;
    const double source = pictureX(s.lightSourcePosition);
    EXPECT_GE(source, 0.0);
    EXPECT_LE(source, 640.0);
    labels.push_back({source - 2.0, source - 2.0 + 16.0});
    for (const Element& e : decoded.elements) {
        SCOPED_TRACE("element at " + std::to_string(e.position));
        const double left = pictureX(e.position), right = pictureX(e.position + e.thickness);
        const std::string label = std::to_string(std::lround(e.position));
        EXPECT_GE(left, 0.0);
        EXPECT_LE(right, 640.0);
        EXPECT_LE(left + 8.0 * label.size(), 640.0);
        labels.push_back({left, left + 8.0 * label.size()});
        const bool outlineToAperture = e.kind != Refraction && e.kind != Screen && e.kind != Stop;
        if (outlineToAperture) {
            EXPECT_LE(e.halfAperture / s.yScale, 150.0) << "half aperture " << e.halfAperture;
        }
    }
    std::sort(labels.begin(), labels.end(), [](const Label& a, const Label& b) { return a.from < b.from; });
    for (std::size_t i = 1; i < labels.size(); ++i)
        EXPECT_GE(labels[i].from - labels[i - 1].to, 8.0) << "labels at " << labels[i - 1].from << " and " << labels[i].from;
}

INSTANTIATE_TEST_SUITE_P(All, ExampleBench, testing::ValuesIn(expectations),
                         [](const testing::TestParamInfo<Expectation>& info) {
                             return fs::path(info.param.file).stem().string();
                         });

} // namespace
