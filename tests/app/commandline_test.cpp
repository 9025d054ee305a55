// The subcommands and the exports as a user runs them: the built program in a scratch directory,
// its outputs compared with what the program's own screens show, its errors with their messages
// and exit codes, and an existing output left alone whenever a command fails.
#include "platform/render.h"
#include "support/binary.h"
#include "support/files.h"
#include "support/golden.h"
#include "support/pixels.h"
#include "support/scratch.h"
#include "support/session.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

const fs::path examples = fs::path(BRELUX_SOURCE_DIR) / "examples";

class CommandLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(dir.empty());
        fs::copy_file(examples / "KEPLER.ODT", dir / "KEPLER.ODT");
    }

    RunResult run(const std::vector<std::string>& arguments) { return runBinary(dir, arguments); }

    // The files of the directory, without the run's own stdout and stderr.
    std::set<std::string> files() const
    {
        std::set<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(dir))
            if (entry.path().filename() != "stdout" && entry.path().filename() != "stderr")
                names.insert(entry.path().filename().string());
        return names;
    }

    // The only file whose name starts with `prefix` and ends with `ending`; empty when not one.
    std::string exported(const std::string& prefix, const std::string& ending) const
    {
        std::vector<std::string> found;
        for (const std::string& name : files())
            if (name.rfind(prefix, 0) == 0 && name.size() > ending.size() &&
                name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
                found.push_back(name);
        EXPECT_EQ(found.size(), 1u) << prefix << "*" << ending;
        return found.size() == 1 ? found.front() : std::string();
    }

    ScratchDirectory scratch{"commandline"};
    const fs::path& dir = scratch.path;
};

RgbImage readImage(const fs::path& path)
{
    std::optional<RgbImage> image = readPng(path.string());
    EXPECT_TRUE(image) << path;
    return image.value_or(RgbImage{});
}

int brightness(const RgbImage& image, int x, int y)
{
    const std::size_t at = (static_cast<std::size_t>(y) * image.width + x) * 3;
    return std::max({image.rgb[at], image.rgb[at + 1], image.rgb[at + 2]});
}

// An SVG drawn by rsvg-convert into a PNG beside it.
RgbImage rendered(const fs::path& svg)
{
    const fs::path png = fs::path(svg).replace_extension(".rsvg.png");
    EXPECT_EQ(std::system(("rsvg-convert " + quoted(svg.string()) + " -o " + quoted(png.string())).c_str()), 0)
        << "rsvg-convert (librsvg2-bin) is needed";
    return readImage(png);
}

// How two pictures of the same drawing, one of them drawn by rsvg-convert, disagree outside
// the rows `textRows` holds: lit pixels of either without a lit pixel of the other within one
// pixel (anti-aliased edges aside, a small share), and how many were lit.
struct Disagreement {
    std::size_t screenInk = 0, screenMissed = 0, svgInk = 0, svgMissed = 0;
};

template <typename TextRows>
Disagreement compare(const RgbImage& screen, const RgbImage& svg, TextRows textRows)
{
    auto lit = [](const RgbImage& image, int x, int y) { return brightness(image, x, y) >= 0x50; };
    auto near = [&](const RgbImage& image, int x, int y, bool any) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                int u = x + dx, v = y + dy;
                if (u >= 0 && v >= 0 && u < image.width && v < image.height &&
                    (any ? brightness(image, u, v) > 0 : lit(image, u, v)))
                    return true;
            }
        return false;
    };
    Disagreement d;
    for (int y = 0; y < screen.height; ++y) {
        if (textRows(y))
            continue;
        for (int x = 0; x < screen.width; ++x) {
            if (brightness(screen, x, y) > 0) {
                ++d.screenInk;
                d.screenMissed += !near(svg, x, y, false);
            }
            if (lit(svg, x, y)) {
                ++d.svgInk;
                d.svgMissed += !near(screen, x, y, true);
            }
        }
    }
    return d;
}

void expectAgreement(const Disagreement& d)
{
    EXPECT_GT(d.screenInk, 2000u);
    EXPECT_LT(d.screenMissed, d.screenInk / 100)
        << d.screenMissed << " of " << d.screenInk << " screen pixels have no SVG ink near them";
    EXPECT_LT(d.svgMissed, d.svgInk / 100)
        << d.svgMissed << " of " << d.svgInk << " SVG pixels have no screen ink near them";
}

TEST_F(CommandLine, ReportInEveryFormat)
{
    RunResult json = run({"report", "KEPLER.ODT", "--format", "json"});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    EXPECT_EQ(json.err, "");
    const Json report = Json::parse(json.out);
    std::vector<std::string> keys;
    for (auto it = report.begin(); it != report.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"bench", "vectors", "elements", "systemMatrix", "rays", "paraxial",
                                              "gaussianBeam"}));
    // Kepler telescope f1 200 at 100, f2 50 at 350, screen at 600: afocal, D = -f1/f2 = -4.
    EXPECT_EQ(report["systemMatrix"]["D"].get<double>(), -4.0);
    EXPECT_EQ(report["elements"][0]["kindName"], "thinLens");
    EXPECT_EQ(report["elements"][0]["name"], "Dünne Linse");

    RunResult csv = run({"report", "KEPLER.ODT", "--format=csv"});
    EXPECT_EQ(csv.exitCode, 0);
    EXPECT_EQ(textLines(csv.out).size(), 7u);          // the header and the six rays
    EXPECT_EQ(textLines(csv.out)[1], "1,20,0,-5,0,");  // height 20 comes out at -20/4

    RunResult text = run({"report", "KEPLER.ODT"});
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_EQ(text.out, readFile(goldenPath("app/report-kepler.txt")));
}

struct Failing {
    const char* what;
    std::vector<std::string> arguments;
    const char* file;  // written into the directory first ("" none)
    const char* contents;
    const char* message;  // the start of the one line on stderr
};

TEST_F(CommandLine, ErrorsNameTheFileAndTheReasonAndWriteNothing)
{
    const std::string kepler = readFile(dir / "KEPLER.ODT");
    const Failing cases[] = {
        {"missing file",
         {"draw", "NOPE.ODT", "-o", "keep.svg"},
         "",
         "",
         "brelux: NOPE.ODT: cannot read: No such file or directory"},
        {"header too short",
         {"convert", "short.ODT", "keep.json"},
         "short.ODT",
         "0123456789",
         "brelux: short.ODT: not a bench file: the header is incomplete"},
        {"damaged record",
         {"report", "cut.ODT", "--format", "json"},
         "cut.ODT",
         "",
         "brelux: cut.ODT: damaged bench file: 1 unusable element record"},
        {"bad JSON",
         {"plot", "bad.json", "-o", "keep.plt"},
         "bad.json",
         "{\n  \"bench\": [,\n",
         "brelux: bad.json: line 2, column 13: "},
        {"refused parameter",
         {"draw", "lens.json", "-o", "keep.png"},
         "lens.json",
         R"({"elements": [{"kind": "thinLens", "f": 0, "diameter": 5, "position": 9}]})",
         "brelux: lens.json: element 1: f = 0: f <> 0!"},
        {"output directory missing",
         {"draw", "KEPLER.ODT", "-o", "nowhere/out.png"},
         "",
         "",
         "brelux: nowhere/out.png: cannot write: No such file or directory"},
        {"output is a directory",
         {"convert", "KEPLER.ODT", "keep.json"},
         "",
         "",
         "brelux: keep.json: cannot write: Is a directory"},
        {"plot into a missing directory",
         {"plot", "KEPLER.ODT", "-o", "nowhere/out.plt"},
         "",
         "",
         "brelux: nowhere/out.plt: cannot write: No such file or directory"},
    };
    for (const Failing& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* keep : {"keep.svg", "keep.png", "keep.plt"})
            writeFile(dir / keep, "old");
        fs::remove_all(dir / "keep.json");
        if (std::string(c.what) == "output is a directory")
            fs::create_directory(dir / "keep.json");
        else
            writeFile(dir / "keep.json", "old");
        if (*c.file)
            writeFile(dir / c.file, std::string(c.file) == "cut.ODT" ? kepler + "12345" : c.contents);
        const std::set<std::string> before = files();

        RunResult r = run(c.arguments);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(files(), before);  // no output, no temporary file left behind
        for (const char* keep : {"keep.svg", "keep.png", "keep.plt"})
            EXPECT_EQ(readFile(dir / keep), "old") << keep;
        if (*c.file)
            fs::remove(dir / c.file);
    }
}

TEST_F(CommandLine, UsageErrorsExitWithTwo)
{
    const std::vector<std::vector<std::string>> cases = {
        {"report"},
        {"report", "KEPLER.ODT", "other.ODT"},
        {"report", "KEPLER.ODT", "--format", "xml"},
        {"report", "KEPLER.ODT", "--format"},
        {"report", "KEPLER.ODT", "--colour"},
        {"draw", "KEPLER.ODT"},
        {"draw", "KEPLER.ODT", "-o", "picture.jpg"},
        {"draw", "KEPLER.ODT", "-o", "picture.png", "--width", "0"},
        {"draw", "KEPLER.ODT", "-o", "picture.png", "--width", "12px"},
        {"draw", "KEPLER.ODT", "-o"},
        {"plot", "KEPLER.ODT"},
        {"plot", "KEPLER.ODT", "-o", "k.plt", "--light"},
        {"convert", "KEPLER.ODT"},
        {"convert", "KEPLER.ODT", "KEPLER.txt"},
        {"KEPLER.ODT", "other.ODT"},
    };
    const std::set<std::string> before = files();
    for (const std::vector<std::string>& arguments : cases) {
        SCOPED_TRACE(arguments.size() > 1 ? arguments[0] + " " + arguments.back() : arguments[0]);
        RunResult r = run(arguments);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err.rfind("brelux: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("--help"), std::string::npos) << r.err;
    }
    EXPECT_EQ(files(), before);
}

TEST_F(CommandLine, DrawnPngIsTheDrawingsPicture)
{
    ASSERT_EQ(run({"draw", "KEPLER.ODT", "-o", "k.png"}).exitCode, 0);
    const RgbImage png = readImage(dir / "k.png");
    ASSERT_EQ(png.width, 640);
    ASSERT_EQ(png.height, 350);
    // "Zeichnen" from the main menu (entry 6): the drawing screen adds its cursor at the top
    // left and the cursor's read-out in the rows above 13; below them the pictures are one.
    RunResult session = run({"--headless", "--keys", "<Enter><Down><Down><Down><Down><Down><Enter><Snap>",
                             "--screen-dir", "shots", "KEPLER.ODT"});
    EXPECT_EQ(session.exitCode, 3) << session.err;
    const RgbImage screen = readImage(dir / "shots/snap-001.png");
    ASSERT_EQ(screen.rgb.size(), png.rgb.size());
    const std::size_t firstRow = 13 * 640 * 3;
    EXPECT_TRUE(std::equal(png.rgb.begin() + firstRow, png.rgb.end(), screen.rgb.begin() + firstRow));
    EXPECT_GT(inkedPixels(png), 2000u);

    // Twice as wide: every pixel becomes a 2x2 block (nearest neighbour, sharp).
    ASSERT_EQ(run({"draw", "KEPLER.ODT", "-o", "k2.png", "--width", "1280"}).exitCode, 0);
    const RgbImage wide = readImage(dir / "k2.png");
    ASSERT_EQ(wide.width, 1280);
    ASSERT_EQ(wide.height, 700);
    std::size_t different = 0;
    for (int y = 0; y < 700; ++y)
        for (int x = 0; x < 1280; ++x)
            for (int k = 0; k < 3; ++k)
                different += wide.rgb[(static_cast<std::size_t>(y) * 1280 + x) * 3 + k] !=
                             png.rgb[(static_cast<std::size_t>(y / 2) * 640 + x / 2) * 3 + k];
    EXPECT_EQ(different, 0u);
}

// The SVG drawn by a real renderer against the PNG: outside the texts (another font) every
// lit pixel of one has a lit pixel of the same colour within one pixel in the other, apart from
// the edges' anti-aliasing (a small share). Texts: the PNG's text areas hold SVG ink too.
TEST_F(CommandLine, SvgRenderedByRsvgMatchesThePng)
{
    ASSERT_EQ(run({"draw", "KEPLER.ODT", "-o", "k.svg"}).exitCode, 0);
    ASSERT_EQ(run({"draw", "KEPLER.ODT", "-o", "k.png"}).exitCode, 0);
    const RgbImage png = readImage(dir / "k.png");
    const RgbImage svg = rendered(dir / "k.svg");
    ASSERT_EQ(svg.width, png.width);
    ASSERT_EQ(svg.height, png.height);

    const std::string svgText = readFile(dir / "k.svg");
    expectGoldenFile("graphics/kepler.svg", svgText);
    // The element labels are texts, not pixels.
    for (const char* label : {">100</text>", ">350</text>", ">413</text>", ">600</text>"})
        EXPECT_NE(svgText.find(label), std::string::npos) << label;

    // The label line at the bottom holds the texts, drawn in another font: there the SVG's
    // text must have ink of its own.
    auto labelRows = [](int y) { return y >= 340; };
    expectAgreement(compare(png, svg, labelRows));
    std::size_t textInk = 0;
    for (int y = 340; y < svg.height; ++y)
        for (int x = 0; x < svg.width; ++x)
            textInk += brightness(svg, x, y) >= 0x50;
    EXPECT_GT(textInk, 20u);

    // The light variant: the same geometry, dark on white.
    ASSERT_EQ(run({"draw", "KEPLER.ODT", "-o", "light.svg", "--light"}).exitCode, 0);
    const RgbImage light = rendered(dir / "light.svg");
    EXPECT_EQ(brightness(light, 320, 20), 0xFF);  // white background
    std::size_t darkMissed = 0, dark = 0;
    for (int y = 0; y < light.height; ++y)
        for (int x = 0; x < light.width; ++x)
            if (!labelRows(y) && brightness(light, x, y) < 0xB0) {
                ++dark;
                bool inked = false;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        inked = inked || (x + dx >= 0 && y + dy >= 0 && x + dx < 640 && y + dy < 350 &&
                                          brightness(png, x + dx, y + dy) > 0);
                darkMissed += !inked;
            }
    EXPECT_GT(dark, 1000u);
    EXPECT_LT(darkMissed, dark / 100);
}

TEST_F(CommandLine, ConvertRoundTripKeepsEveryByte)
{
    for (const std::string& name : fileNamesWithExtension(examples, ".ODT")) {
        SCOPED_TRACE(name);
        fs::copy_file(examples / name, dir / ("in-" + name), fs::copy_options::overwrite_existing);
        ASSERT_EQ(run({"convert", "in-" + name, "bench.json"}).exitCode, 0);
        ASSERT_EQ(run({"convert", "bench.json", "back.odt"}).exitCode, 0);
        EXPECT_EQ(readBytes(dir / "back.odt"), readBytes(examples / name));
    }
}

TEST_F(CommandLine, PlotIsThePlotCommandsOutput)
{
    // "Ausgabe auf Plotter" is entry 17, 16 rows under the first; ready, no title, the dialect,
    // and Enter for each of the three pen positions.
    const std::string toPlot = "<Enter>" + std::string() + [] {
        std::string downs;
        for (int i = 0; i < 16; ++i)
            downs += "<Down>";
        return downs;
    }() + "<Enter>j<Enter>";
    for (const bool epson : {false, true}) {
        SCOPED_TRACE(epson ? "Epson HI-80" : "HP-GL");
        fs::remove(dir / "LPT1.PLT");
        RunResult session =
            run({"--headless", "--keys", toPlot + (epson ? "E" : "H") + "<Enter><Enter><Enter>", "KEPLER.ODT"});
        EXPECT_EQ(session.exitCode, 3) << session.err;
        std::vector<std::string> arguments{"plot", "KEPLER.ODT", "-o", "k.plt"};
        if (epson)
            arguments.push_back("--epson");
        ASSERT_EQ(run(arguments).exitCode, 0);
        const std::string plotted = readFile(dir / "LPT1.PLT");
        EXPECT_GT(plotted.size(), 1000u);
        EXPECT_TRUE(readFile(dir / "k.plt") == plotted) << "the plot differs from LPT1.PLT";
    }
}

TEST_F(CommandLine, StartsWithTheBenchRead)
{
    RunResult r = run({"--headless", "--keys", "<Enter>", "--screen-dir", "shots", "KEPLER.ODT"});
    EXPECT_EQ(r.exitCode, 3) << r.err;
    const std::string menu = readFile(dir / "shots/final.txt");
    EXPECT_NE(menu.find("1:   100  Dünne Linse"), std::string::npos) << menu;
    EXPECT_NE(menu.find("4:   600  Schirm"), std::string::npos) << menu;
    EXPECT_NE(menu.find("y-Maßstab:   0.20"), std::string::npos) << menu;

    // A JSON bench starts the same way.
    ASSERT_EQ(run({"convert", "KEPLER.ODT", "kepler.json"}).exitCode, 0);
    r = run({"--headless", "--keys", "<Enter>", "--screen-dir", "json-shots", "kepler.json"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(readFile(dir / "json-shots/final.txt"), menu);

    // A file that cannot be read ends the start before anything is shown.
    r = run({"--headless", "--keys", "<Enter>", "--screen-dir", "none", "MISSING.ODT"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "brelux: MISSING.ODT: cannot read: No such file or directory\n");
    EXPECT_FALSE(fs::exists(dir / "none"));
}

// A start file that the bench cannot hold whole (KEPLER.ODT and its first lens once more, at the
// same place) is read as entry 14 reads it: the overlap is left out with its notices, the read
// is unsaved work (the close asks), writing over the file asks first, and F5 takes the read
// back to the empty start, which needs no question.
TEST_F(CommandLine, AStartFileReadInPartIsUnsavedAndGuarded)
{
    std::vector<uint8_t> bytes = readBytes(dir / "KEPLER.ODT");
    const std::size_t firstRecord = bytes.size() - 4 * 138;  // KEPLER.ODT has four elements
    bytes.insert(bytes.end(), bytes.begin() + firstRecord, bytes.begin() + firstRecord + 138);
    writeBytes(dir / "TEIL.ODT", bytes);
    const std::string write = "<Esc>n" + repeatKeys("<Down>", 15) + "<Enter>";
    RunResult r = runBinary(dir,
                            {"--headless", "--keys", "<Enter><Close><Snap>n" + write + "teil<Enter><Snap>n<F5><Snap><Close>",
                             "--screen-dir", "shots", "--pause-snaps", "TEIL.ODT"},
                            "XDG_STATE_HOME=" + quoted((dir / "state").string()));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    auto row = [&](const std::string& snap, int n) {
        const std::vector<std::string> rows = textLines(readFile(dir / "shots" / snap));
        return n <= static_cast<int>(rows.size()) ? rows[n - 1] : "(no row " + std::to_string(n) + " in " + snap + ")";
    };
    EXPECT_EQ(row("pause-001.txt", 22), "Überschneidung:");
    EXPECT_EQ(row("pause-001.txt", 23), "Dünne Linse wurde nicht eingebaut");
    EXPECT_EQ(row("pause-002.txt", 22), "Datei TEIL.ODT:");
    EXPECT_EQ(row("pause-002.txt", 23), "Überschneidende Elemente übergangen: 1");
    EXPECT_EQ(row("snap-001.txt", 22), "Ungesicherte Änderungen!");
    EXPECT_EQ(row("snap-002.txt", 22), "Datei TEIL.ODT wurde unvollständig gelesen,");
    EXPECT_EQ(row("snap-002.txt", 23), "1 Elemente fehlen. Überschreiben? j/n");
    EXPECT_EQ(row("snap-003.txt", 22), "Rückgängig: Datei TEIL.ODT gelesen");
    EXPECT_EQ(readBytes(dir / "TEIL.ODT"), bytes);
}

TEST_F(CommandLine, MainMenuF3WritesPictureAndNumbers)
{
    RunResult r = run({"--headless", "--keys", "<Enter><F3>", "--screen-dir", "shots", "KEPLER.ODT"});
    EXPECT_EQ(r.exitCode, 3) << r.err;
    std::set<std::string> names;
    for (const std::string& name : files())
        if (name.rfind("KEPLER-", 0) == 0)
            names.insert(name);
    ASSERT_EQ(names.size(), 4u);
    const std::string json = exported("KEPLER-", ".json");
    const std::string base = json.substr(0, json.size() - 5);
    EXPECT_EQ(base.size(), std::string("KEPLER-YYYYMMDD-HHMMSS").size());
    EXPECT_TRUE(names.count(base + ".svg") && names.count(base + ".png") && names.count(base + "-hell.svg"));

    RunResult report = run({"report", "KEPLER.ODT", "--format", "json"});
    EXPECT_EQ(readFile(dir / json), report.out);
    ASSERT_EQ(run({"draw", "KEPLER.ODT", "-o", "wide.png", "--width", "1280"}).exitCode, 0);
    EXPECT_TRUE(readImage(dir / (base + ".png")).rgb == readImage(dir / "wide.png").rgb);
    ASSERT_EQ(run({"draw", "KEPLER.ODT", "-o", "k.svg"}).exitCode, 0);
    EXPECT_TRUE(readFile(dir / (base + ".svg")) == readFile(dir / "k.svg"));
    ASSERT_EQ(run({"draw", "KEPLER.ODT", "-o", "k-light.svg", "--light"}).exitCode, 0);
    EXPECT_TRUE(readFile(dir / (base + "-hell.svg")) == readFile(dir / "k-light.svg"));
    // The menu is back as it was.
    EXPECT_NE(readFile(dir / "shots/final.txt").find("1:   100  Dünne Linse"), std::string::npos);
}

TEST_F(CommandLine, DrawingScreenF3WritesThePictureAsItIsAndStays)
{
    // "Zeichnen" is entry 6; the cursor stands at the picture's top left, its read-out beside it.
    // The cursor moved 10 down and 5 right (each step erases the cross and the read-out at the
    // old place and draws them anew).
    RunResult r =
        run({"--headless", "--keys", "<Enter><Down><Down><Down><Down><Down><Enter><Down><Down><Right><Snap><F3><Snap>",
             "--screen-dir", "shots", "KEPLER.ODT"});
    EXPECT_EQ(r.exitCode, 3) << r.err;
    const std::string png = exported("KEPLER-", ".png");
    ASSERT_FALSE(png.empty());
    const std::string base = png.substr(0, png.size() - 4);
    EXPECT_TRUE(fs::exists(dir / (base + ".svg")));
    EXPECT_TRUE(fs::exists(dir / (base + "-hell.svg")));
    EXPECT_FALSE(fs::exists(dir / (base + ".json")));

    const RgbImage before = readImage(dir / "shots/snap-001.png");
    const RgbImage after = readImage(dir / "shots/snap-002.png");
    ASSERT_EQ(before.width, 640);
    ASSERT_EQ(before.height, 350);  // the drawing screen, still shown after F3
    EXPECT_TRUE(before.rgb == after.rgb);

    // The picture as it was when F3 was pressed, cursor and read-out included, twice the size.
    const RgbImage wide = readImage(dir / png);
    ASSERT_EQ(wide.width, 1280);
    ASSERT_EQ(wide.height, 700);
    std::size_t different = 0;
    for (int y = 0; y < 350; ++y)
        for (int x = 0; x < 640; ++x)
            for (int k = 0; k < 3; ++k)
                different += wide.rgb[(static_cast<std::size_t>(2 * y) * 1280 + 2 * x) * 3 + k] !=
                             before.rgb[(static_cast<std::size_t>(y) * 640 + x) * 3 + k];
    EXPECT_EQ(different, 0u);
    // The vectors hold what stands: one cursor cross (yellow, colour 14) at picture point
    // (5, 10), which the world window x -5 ... 645, y 0 ... 355 puts on pixel (10, 10)
    // (10 * 639/650 and 10 * 349/355 both round to 10), and the read-out of that place, bench
    // x 5 * 1 + 0 = 5, height (175 - 10) * 0.2 = 33; not the crosses and read-outs erased on
    // the way, nor the notice.
    const std::string svg = readFile(dir / (base + ".svg"));
    std::size_t crossLines = 0;
    for (std::size_t at = svg.find("#FFFF55"); at != std::string::npos; at = svg.find("#FFFF55", at + 1))
        ++crossLines;
    EXPECT_EQ(crossLines, 2u);
    EXPECT_NE(svg.find(R"(<line x1="8.5" y1="10.5" x2="12.5" y2="10.5" stroke="#FFFF55"/>)"), std::string::npos);
    EXPECT_NE(svg.find(R"(<line x1="10.5" y1="8.5" x2="10.5" y2="12.5" stroke="#FFFF55"/>)"), std::string::npos);
    EXPECT_NE(svg.find(">5.00 , 33.00</text>"), std::string::npos);
    EXPECT_EQ(svg.find(" , 35.00</text>"), std::string::npos);
    EXPECT_EQ(svg.find("gespeichert"), std::string::npos);
}

TEST_F(CommandLine, DrawingScreenF3AfterALiveMoveKeepsOnlyWhatIsShown)
{
    // "Zeichnen", the cursor 25 pixels right, 0 picks the nearest element (the lens at 100)
    // for a live move, four steps right, Enter puts it down: the rays drawn in exclusive-or at
    // every step are gone, the picture is drawn anew. F3 then writes it.
    RunResult r = run({"--headless", "--keys",
                       "<Enter><Down><Down><Down><Down><Down><Enter><Right><Right><Right><Right><Right>0"
                       "<Right><Right><Right><Right><Enter><Snap><F3>",
                       "--screen-dir", "shots", "KEPLER.ODT"});
    EXPECT_EQ(r.exitCode, 3) << r.err;
    const std::string png = exported("KEPLER-", ".png");
    ASSERT_FALSE(png.empty());
    const RgbImage screen = readImage(dir / "shots/snap-001.png");
    const RgbImage svg = rendered(dir / (png.substr(0, png.size() - 4) + ".svg"));
    ASSERT_EQ(svg.width, screen.width);
    // The texts: the read-out and notices at the top, the labels at the bottom.
    expectAgreement(compare(screen, svg, [](int y) { return y < 12 || y >= 340; }));
}

}  // namespace
