/*
 * Checks how a bench is turned into file bytes and back: 48 header bytes of six reals, 16 bytes
 * per ray vector, 138 bytes per element. Some tests build a bench through the model setters,
 * encode it and compare the bytes with fixed values, with a golden file or with the bench loaded
 * back. Others build the bytes by hand with the helpers at the top, spoil them where needed and
 * load them, then look at the bench list, the scene settings and the screen. The bench, the scene
 * and the record limit are shared state, so the fixture sets up a script before each of its tests
 * and clears elements and limit afterwards.
 */
#include "files/benchfile.h"

#include "app/filecommands.h"
#include "bench/history.h"
#include "bench/model.h"
#include "bench/placement.h"
#include "platform/cp437.h"
#include "platform/textscreen.h"
#include "support/session.h"
#include "ui/screen.h"

#include "files/workdir.h"
#include "support/golden.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

namespace {

namespace fs = std::filesystem;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

std::vector<uint8_t> hex(std::string_view text)
{
    // Spaces are skipped only between byte pairs, so a space must not split the two digits of one
    // byte. The loop needs two characters left, hence a single digit at the end is dropped without
    // notice: "0A 1" gives the one byte 0x0A.
    std::vector<uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < text.size();) {
        if (text[i] == ' ') { ++i; continue; }
        bytes.push_back(static_cast<uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
        i += 2;
    }
    return bytes;
}

// A header with the given values, then `vectors` records (height k, angle -k for k = 1...).
std::vector<uint8_t> header(double source, double yScale, double left, double right, double direction,
                            double count, int vectors)
{
    // The announced count and the number of vectors really stored are separate arguments, so a
    // test can make them disagree, for example announce 3 and store 2. The size follows `vectors`
    // alone: two vectors give 48 + 2 * 16 = 80 bytes.
    std::vector<uint8_t> bytes(benchHeaderSize + vectorRecordSize * vectors);
    double values[6] = {source, yScale, left, right, direction, count};
    for (int i = 0; i < 6; ++i)
        putReal(bytes.data() + 8 * i, values[i]);
    for (int k = 0; k < vectors; ++k) {
        putReal(bytes.data() + benchHeaderSize + 16 * k, k + 1.0);
        putReal(bytes.data() + benchHeaderSize + 16 * k + 8, -(k + 1.0));
    }
    return bytes;
}

// The neutral valid header: source 0, y scale 1, margins 0 and 640, light running right. Its count
// always equals the vectors stored, so whatever a test then reports comes from what it appends or
// overwrites.
std::vector<uint8_t> plainHeader(int vectors = 1) { return header(0, 1, 0, 640, 1, vectors, vectors); }

Element element(double position, double thickness, std::string_view name, int16_t kind)
{
    // Finite matrices, a positive aperture and direction 1 make a record that loads without
    // complaint if the arguments are sound too. Tests of damaged data change one or two fields of
    // such an element, so the outcome can be put down to those fields.
    Element e;
    e.matrixForward = RayMatrix{1, thickness, -0.01, 1};
    e.matrixBackward = RayMatrix{1, thickness, -0.01, 1};
    e.position = position;
    e.thickness = thickness;
    e.halfAperture = 25;
    e.directionFactor = 1;
    e.name = cp437(name);
    e.shortName = "Elem";
    e.kind = kind;
    return e;
}

// Each record gets the same two zeros at its end, yet files with several such records load
// completely below. Loading therefore takes the elements from the sequence of records and does not
// depend on these values.
void append(std::vector<uint8_t>& bytes, const Element& e) { appendElementRecord(bytes, e, 0, 0); }

// Comparing bit patterns is stricter than == for zeros, as -0.0 and 0.0 differ here, and looser
// for NaN, as a NaN equals another with the same bits. A round trip that lost the sign of a zero
// would pass with ==.
bool sameBits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

bool sameMatrix(const RayMatrix& x, const RayMatrix& y)
{
    return sameBits(x.a, y.a) && sameBits(x.b, y.b) && sameBits(x.c, y.c) && sameBits(x.d, y.d);
}

void expectSameElement(const Element& got, const Element& want)
{
    // The links to neighbours are left out, since they belong to the list a record stands in and
    // not to the element. The expectations do not end the helper, so one run shows all the fields
    // that differ.
    EXPECT_TRUE(sameMatrix(got.matrixForward, want.matrixForward)) << want.name;
    EXPECT_TRUE(sameMatrix(got.matrixBackward, want.matrixBackward)) << want.name;
    EXPECT_TRUE(sameBits(got.position, want.position)) << want.name;
    EXPECT_TRUE(sameBits(got.thickness, want.thickness)) << want.name;
    EXPECT_TRUE(sameBits(got.halfAperture, want.halfAperture)) << want.name;
    EXPECT_EQ(got.directionFactor, want.directionFactor) << want.name;
    EXPECT_EQ(got.name, want.name);
    EXPECT_EQ(got.shortName, want.shortName) << want.name;
    EXPECT_EQ(got.kind, want.kind) << want.name;
}

std::vector<double> positions()
{
    // Follows the list from its head without sorting, so comparing the result checks the order of
    // the bench as well as its content.
    std::vector<double> list;
    for (const Element* e = bench().head; e; e = e->next)
        list.push_back(e->position);
    return list;
}

void putOnBench(const Element& e)
{
    // The element is copied in before linking, because a later copy would overwrite the link the
    // list depends on. A failed ASSERT leaves only this helper; the calling test goes on with the
    // element absent from the bench.
    Element* record = newElementRecord();
    *record = e;
    ASSERT_TRUE(linkElement(record));
}

class BenchFile : public WorkDirectory {
protected:
    void SetUp() override
    {
        // The work directory is set up before the script starts and taken down last, after the
        // elements are released.
        WorkDirectory::SetUp();
        startFileScript("");
    }
    void TearDown() override
    {
        releaseAllElements();
        // One test lowers this limit to 2. It outlives the test object, so without this line a
        // later test in the same process could fail to get its records.
        setElementRecordLimit(0);
        WorkDirectory::TearDown();
    }
};

TEST(BenchFileFields, LittleEndianHelpers)
{
    // The values are chosen so that a wrong byte order shows: -2 is 0xFFFE, whose low byte FE must
    // come first, and the four bytes of 0x01020304 all differ.
    uint8_t buffer[8];
    putInt16(buffer, -2);
    EXPECT_EQ(buffer[0], 0xFE);
    EXPECT_EQ(buffer[1], 0xFF);
    EXPECT_EQ(getInt16(buffer), -2);
    putUint32(buffer, 0x01020304);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 4), (std::vector<uint8_t>{4, 3, 2, 1}));
    EXPECT_EQ(getUint32(buffer), 0x01020304u);
    // 640 = 1.25 * 2^9: exponent 1023 + 9 = 0x408, fraction 0.25 -> 0x4084000000000000.
    putReal(buffer, 640.0);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 8), hex("0000000000008440"));
    EXPECT_EQ(getReal(buffer), 640.0);
}

TEST_F(BenchFile, EmptyBenchWithStartUpSettingsIsTheGoldenFile)
{
    std::vector<uint8_t> bytes = encodeCurrentBench();
    // Header 0.0, 1.0, 0.0, 640.0, 1.0, 1.0 (1.0 is 0x3FF0000000000000), one vector (0, 0).
    std::vector<uint8_t> expected = hex("0000000000000000 000000000000F03F 0000000000000000 "
                                        "0000000000008440 000000000000F03F 000000000000F03F "
                                        "0000000000000000 0000000000000000");
    // Guards the hand-written text above: 48 header bytes and one vector of 16 make 64. A slip in
    // the digits is then reported as a wrong size before the contents are compared.
    ASSERT_EQ(expected.size(), 64u);
    EXPECT_EQ(bytes, expected);

    expectGoldenFile("files/empty.odt", bytes);

    // And through the file command's writer.
    ASSERT_TRUE(storeBench("EMPTY.ODT"));
    // The comparison is between bytes on disk, so the file command may add or change nothing
    // around what the encoder returns.
    EXPECT_EQ(readBytes(dir / "EMPTY.ODT"), readBytes(goldenPath("files/empty.odt")));
}

TEST_F(BenchFile, RecordLayout)
{
    // The mirror is the second element on purpose: it has a predecessor but no successor, while
    // the lens has the reverse. Together they show both link fields filled and both empty.
    Element mirror = element(12.5, 0, "Ebener Spiegel", PlaneMirror);
    mirror.directionFactor = -1;
    mirror.shortName = "EbSpg";
    putOnBench(element(1, 0, "Dünne Linse", ThinLens));
    putOnBench(mirror);
    std::vector<uint8_t> bytes = encodeCurrentBench();
    ASSERT_EQ(bytes.size(), 64u + 2 * 138);
    // The elements start at 64, behind the header and one vector, so the second begins at 64 + 138
    // = 202. The offsets below count from the start of a record; its first 64 bytes are the eight
    // reals of the two matrices.
    const uint8_t* second = bytes.data() + 64 + 138;
    EXPECT_EQ(getReal(second + 64), 12.5);           // position
    EXPECT_EQ(getReal(second + 80), 25.0);           // half aperture
    EXPECT_EQ(second[88], 0xFF);                     // direction -1
    EXPECT_EQ(second[89], 0xFF);
    EXPECT_EQ(second[90], 14);                       // "Ebener Spiegel"
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(second + 91), 14), "Ebener Spiegel");
    EXPECT_EQ(second[121], 5);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(second + 122), 5), "EbSpg");
    EXPECT_EQ(second[128], 11);                      // kind
    EXPECT_EQ(second[129], 0);
    // Texts are stored as a length byte followed by a field of fixed width: 30 bytes from 91 for
    // the name, 6 from 122 for the short name. That puts the next length at 121 and the kind at
    // 128.
    EXPECT_EQ(getUint32(second + 130), 1u);          // prev: element 1
    EXPECT_EQ(getUint32(second + 134), 0u);          // next: none, four zero bytes
    const uint8_t* first = bytes.data() + 64;
    // Links are stored as element numbers counted from 1, not as addresses, which leaves 0 free to
    // mean no neighbour. The first record therefore names 2 as its next and the second names 1 as
    // its previous.
    EXPECT_EQ(getUint32(first + 130), 0u);
    EXPECT_EQ(getUint32(first + 134), 2u);
    EXPECT_EQ(first[90], 11);                         // "Dünne Linse" is 11 CP437 bytes
    EXPECT_EQ(first[92], 0x81);                       // ü
}

TEST_F(BenchFile, OneElementOfEveryKindSurvivesStoreAndLoadBitForBit)
{
    struct Kind { int16_t code; const char* name; const char* shortName; double thickness; int16_t direction; };
    const Kind kinds[] = {
        {ThinLens, "Dünne Linse", "DuennL", 0, 1},
        {ThickLens, "Dicke Linse", "DickeL", 7.5, 1},
        {PlaneParallelPlate, "Planparallele Platte", "Platte", 15, 1},
        {Refraction, "Brechung", "Brechg", 0, 1},
        {Screen, "Schirm", "Schirm", 0, 1},
        {Stop, "Blende", "Blende", 0, 1},
        {SphericalInterface, "Sphärischer Übergang", "SphUeb", 0, 1},
        {ThermalLens, "Thermische Linse", "ThermL", 3.25, 1},
        {SphericalMirror, "Sphärischer Spiegel", "SphSpg", 0, -1},
        {PlaneMirror, "Ebener Spiegel", "EbSpg", 0, -1},
        {FreeMatrix, "Matrix mit genau dreißig Zeich", "Matrix", -2, -1},  // 30 characters
        {5, "", "", 0, 1},                                                    // unknown kinds stay
        {99, "Fremd", "X", 0, 1},
    };
    std::vector<Element> built;
    double position = -50;
    for (const Kind& k : kinds) {
        Element e;
        // Values a careless conversion would damage: -0.0, fractions such as 0.1 with no exact
        // binary form and, in the backward matrix, the subnormal 2^-1070 next to 1e300. Using the
        // code in the formulas makes the matrices differ between kinds, so swapped records are
        // noticed.
        e.matrixForward = RayMatrix{1.0 + k.code, -0.0, -1.0 / (k.code + 3), 0.1};
        e.matrixBackward = RayMatrix{std::ldexp(1.0, -1070), 1e300, -k.code * 0.3, 2.0 / 3.0};
        e.position = position;
        e.thickness = k.thickness;
        e.halfAperture = k.code == Refraction || k.code == Screen ? 500 : 12.345;
        e.directionFactor = k.direction;
        e.name = cp437(k.name);
        e.shortName = k.shortName;
        e.kind = k.code;
        built.push_back(e);
        putOnBench(e);
        // The step of about 26.67 is larger than the greatest thickness, 15, so no two elements
        // overlap and none is refused. Being no round number, it also tests the positions to the
        // last bit.
        position += 20.0 / 3.0 + 20;
    }
    // This name must fill the field exactly. The ß is one byte in code page 437 but two in UTF-8,
    // so an unconverted text would have 31 bytes.
    ASSERT_EQ(built[10].name.size(), 30u);
    setLightSourcePosition(-12.75);
    setLightDirection(-1);
    setYScale(0.5);
    setMargins(-100, 540);
    setVectorCount(3);
    setInitialVector(0, RayVector{1.5, -2.25});
    setInitialVector(1, RayVector{-0.0, 1e-5});
    setInitialVector(2, RayVector{3, 4});

    std::vector<uint8_t> stored = encodeCurrentBench();
    ASSERT_EQ(stored.size(), 48u + 3 * 16 + 13 * 138);
    // Bench and settings are cleared between storing and loading; otherwise the checks below could
    // pass on values that were never read from the bytes.
    releaseAllElements();
    resetModel();

    EXPECT_TRUE(loadBench(stored, "ALL.ODT"));
    ASSERT_EQ(elementCount(), built.size());
    std::size_t i = 0;
    for (const Element* e = bench().head; e; e = e->next, ++i)
        expectSameElement(*e, built[i]);
    EXPECT_EQ(scene().lightSourcePosition, -12.75);
    EXPECT_EQ(scene().lightDirection, -1);
    EXPECT_EQ(scene().yScale, 0.5);
    EXPECT_EQ(scene().leftMargin, -100);
    EXPECT_EQ(scene().rightMargin, 540);
    EXPECT_EQ(scene().xScale, 1.0);   // (540 + 100) / 640
    EXPECT_EQ(vectorCount(), 3);
    // An ordinary comparison would accept +0.0 here.
    EXPECT_TRUE(sameBits(initialVectors()[1].height, -0.0));
    EXPECT_EQ(encodeCurrentBench(), stored);
}

TEST_F(BenchFile, AnEmptyFileEmptiesTheBenchAndKeepsSettingsAndVectors)
{
    putOnBench(element(100, 0, "Dünne Linse", ThinLens));
    setLightSourcePosition(7);
    setVectorCount(2);
    setInitialVector(1, RayVector{5, 6});
    // Zero bytes are a valid file and give true, whereas a file of 1 to 47 bytes has a broken
    // header and is refused. With no header to read, source, count and vectors stay as they were.
    EXPECT_TRUE(loadBench({}, "LEER.ODT"));
    EXPECT_EQ(bench().head, nullptr);
    // The lens's record is kept by the undo history of the read.
    EXPECT_EQ(liveElementRecords(), 1u);
    EXPECT_EQ(heldElementRecords(), 1u);
    EXPECT_EQ(scene().lightSourcePosition, 7);
    EXPECT_EQ(vectorCount(), 2);
    EXPECT_EQ(initialVectors()[1].height, 5);
}

TEST_F(BenchFile, OverlappingRecordsLoadTheFirstAndRefuseTheSecond)
{
    // The refusal is announced on a screen that is looked up afterwards in the snapshot directory
    // handed to the script. The plate covers 150 to 165, so a thin lens at 165 shares just one
    // point with it, and that already counts as overlap. The load as a whole still returns true.
    std::filesystem::create_directory(dir / "snaps");
    startFileScript("", (dir / "snaps").string());
    std::vector<uint8_t> bytes = plainHeader();
    append(bytes, element(150, 15, "Platte A", PlaneParallelPlate));
    append(bytes, element(165, 0, "Linse B", ThinLens));   // touches the end of A at 165
    EXPECT_TRUE(loadBench(bytes, "UEBER.ODT"));
    EXPECT_EQ(positions(), std::vector<double>{150});
    EXPECT_EQ(liveElementRecords(), 1u);   // the refused record was released
    std::string notice = readFile(dir / "snaps/pause-001.txt");
    EXPECT_NE(notice.find("Überschneidung:\nLinse B wurde nicht eingebaut"), std::string::npos) << notice;
}

TEST_F(BenchFile, DescendingRecordsGiveAnAscendingBench)
{
    std::vector<uint8_t> bytes = plainHeader();
    for (double p : {300.0, 200.0, 100.0, 0.0})
        append(bytes, element(p, 10, "Linse", ThickLens));
    EXPECT_TRUE(loadBench(bytes, "AB.ODT"));
    EXPECT_EQ(positions(), (std::vector<double>{0, 100, 200, 300}));
}

TEST_F(BenchFile, ThreeVectorsWhileFiveAreInUseLeaveFourAndFive)
{
    // The vectors in the file replace the first three entries and lower the count, but entries
    // beyond the count are not cleared: index 3 keeps its height 10 * 3 = 30 and index 4 its angle
    // 20 * 4 = 80.
    setVectorCount(5);
    for (int k = 0; k < 5; ++k)
        setInitialVector(k, RayVector{10.0 * k, 20.0 * k});
    EXPECT_TRUE(loadBench(header(0, 1, 0, 640, 1, 3, 3), "DREI.ODT"));
    EXPECT_EQ(vectorCount(), 3);
    EXPECT_EQ(initialVectors()[0].height, 1);   // the file's vectors: (k, -k)
    EXPECT_EQ(initialVectors()[2].angle, -3);
    EXPECT_EQ(initialVectors()[3].height, 30);
    EXPECT_EQ(initialVectors()[4].angle, 80);
}

TEST_F(BenchFile, LoadingWritesTheSettingsIntoTheMenuRows)
{
    // Each value fills a field of six columns, right-aligned with two decimals, so 12.5 becomes a
    // space and 12.50. Comparing the whole field also shows that no digits of an older number are
    // left.
    EXPECT_TRUE(loadBench(header(12.5, 0.25, -10, 630, 1, 1, 1), "M.ODT"));
    EXPECT_EQ(screenText(11, 29, 34), " 12.50");
    EXPECT_EQ(screenText(13, 14, 19), "  0.25");
    EXPECT_EQ(screenText(14, 27, 32), "-10.00");
    EXPECT_EQ(screenText(15, 27, 32), "630.00");
}

TEST_F(BenchFile, LackOfMemoryStopsTheReadingAndKeepsWhatWasRead)
{
    startFileScript("x");
    // Two records fit, so the elements at 0 and 10 are placed and the third cannot be. Reading
    // ends there without taking back the first two.
    setElementRecordLimit(2);
    std::vector<uint8_t> bytes = plainHeader();
    for (double p : {0.0, 10.0, 20.0, 30.0})
        append(bytes, element(p, 0, "Linse", ThinLens));
    EXPECT_TRUE(runScripted([&] { loadBench(bytes, "VIEL.ODT"); }));
    EXPECT_EQ(positions(), (std::vector<double>{0, 10}));
    EXPECT_EQ(screenRow(1), "Kein Platz für weitere Elemente: Lesen abgebrochen!");
    // The low four bits of a text attribute are the foreground colour, and 15 is bright white. The
    // mask leaves the background out of the check.
    EXPECT_EQ(screenAttribute(1, 1) & 0x0F, 15);
}

// Damaged and foreign files: each row is a file and what loading it must give.
struct DamagedCase {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* message;            // line 2 of the message area ("" when none)
    std::vector<double> positions;  // the bench afterwards (refused files keep the old one)
};

std::vector<uint8_t> withRecords(std::vector<uint8_t> bytes, std::vector<Element> elements)
{
    // The bytes come in by value, so the caller's header stays unchanged and can be used again.
    for (const Element& e : elements)
        append(bytes, e);
    return bytes;
}

std::vector<DamagedCase> damagedCases()
{
    Element good = element(20, 0, "Gut", ThinLens);
    Element nanPosition = element(nan, 0, "Kaputt", ThinLens);
    Element infMatrix = element(40, 0, "Kaputt", ThinLens);
    infMatrix.matrixBackward.c = -inf;
    Element noDirection = element(60, 0, "Kaputt", SphericalMirror);
    // Only 1 and -1 give a direction; with 0 the record is damaged although its numbers are all
    // finite.
    noDirection.directionFactor = 0;

    std::vector<uint8_t> shortVectors = header(0, 1, 0, 640, 1, 3, 3);
    // One byte less than three full vectors: 95 bytes where the header asks for 96.
    shortVectors.resize(shortVectors.size() - 1);
    std::vector<uint8_t> badVector = header(0, 1, 0, 640, 1, 2, 2);
    // Behind the 48 header bytes and the first vector of 16, another 8 lead to the angle of the
    // second vector. The first stays good, so a check of that one alone would miss the fault.
    putReal(badVector.data() + 48 + 16 + 8, nan);
    std::vector<uint8_t> shortLast = withRecords(plainHeader(), {good});
    // 137 zero bytes are one short of a record. The good element before them must load, and the
    // remainder counts as one damaged record.
    shortLast.resize(shortLast.size() + 137, 0);
    std::vector<uint8_t> longNames = withRecords(plainHeader(), {good});
    longNames[64 + 90] = 200;   // name length beyond 30: the 30 characters are taken
    longNames[64 + 121] = 7;    // short name length beyond 6
    std::vector<uint8_t> headerOnly(47, 0);
    Element negative = element(30, -4, "Negativ", PlaneParallelPlate);
    // Thickness and aperture are both negative, yet the element adds only one to the count in the
    // message, because elements are counted and not fields.
    negative.halfAperture = -25;
    Element negativeAt20 = negative;
    negativeAt20.position = 20;

    // A fault in header or vectors refuses the whole file and leaves {500}; a fault in a record
    // drops only that record. Margins of -1e308 and 1e308 are finite, but their distance of 2e308
    // exceeds the largest double, about 1.8e308, and becomes infinite. The swapped margins load,
    // so the old bench gives way to an empty one.
    return {
        {"47 bytes", headerOnly, "Dateikopf unvollständig, nichts geändert.", {500}},
        {"one byte", std::vector<uint8_t>(1, 0), "Dateikopf unvollständig, nichts geändert.", {500}},
        {"no vectors", header(0, 1, 0, 640, 1, 0, 0), "Anzahl der Vektoren ungültig, nichts geändert.", {500}},
        {"21 vectors", header(0, 1, 0, 640, 1, 21, 21), "Anzahl der Vektoren ungültig, nichts geändert.", {500}},
        {"20.6 vectors round to 21", header(0, 1, 0, 640, 1, 20.6, 21), "Anzahl der Vektoren ungültig, nichts geändert.", {500}},
        {"0.4 vectors round to 0", header(0, 1, 0, 640, 1, 0.4, 1), "Anzahl der Vektoren ungültig, nichts geändert.", {500}},
        {"NaN vectors", header(0, 1, 0, 640, 1, nan, 1), "Anzahl der Vektoren ungültig, nichts geändert.", {500}},
        {"infinite vectors", header(0, 1, 0, 640, 1, inf, 1), "Anzahl der Vektoren ungültig, nichts geändert.", {500}},
        {"2.6 vectors announce 3", header(0, 1, 0, 640, 1, 2.6, 2), "Vektoren unvollständig, nichts geändert.", {500}},
        {"vector bytes missing", shortVectors, "Vektoren unvollständig, nichts geändert.", {500}},
        {"vector not finite", badVector, "Vektoren ungültig, nichts geändert.", {500}},
        {"direction 0", header(0, 1, 0, 640, 0, 1, 1), "Laufrichtung ungültig, nichts geändert.", {500}},
        {"direction 0.4 rounds to 0", header(0, 1, 0, 640, 0.4, 1, 1), "Laufrichtung ungültig, nichts geändert.", {500}},
        {"direction 1.5 rounds to 2", header(0, 1, 0, 640, 1.5, 1, 1), "Laufrichtung ungültig, nichts geändert.", {500}},
        {"direction -2", header(0, 1, 0, 640, -2, 1, 1), "Laufrichtung ungültig, nichts geändert.", {500}},
        {"direction NaN", header(0, 1, 0, 640, nan, 1, 1), "Laufrichtung ungültig, nichts geändert.", {500}},
        {"equal margins", header(0, 1, 100, 100, 1, 1, 1), "Ränder ungültig, nichts geändert.", {500}},
        {"margin infinite", header(0, 1, 0, inf, 1, 1, 1), "Ränder ungültig, nichts geändert.", {500}},
        {"margins too far apart", header(0, 1, -1e308, 1e308, 1, 1, 1), "Ränder ungültig, nichts geändert.", {500}},
        {"y scale 0", header(0, 0, 0, 640, 1, 1, 1), "y-Maßstab ungültig, nichts geändert.", {500}},
        {"y scale -1", header(0, -1, 0, 640, 1, 1, 1), "y-Maßstab ungültig, nichts geändert.", {500}},
        {"y scale NaN", header(0, nan, 0, 640, 1, 1, 1), "y-Maßstab ungültig, nichts geändert.", {500}},
        {"light source NaN", header(nan, 1, 0, 640, 1, 1, 1), "Position der Lichtquelle ungültig, nichts geändert.", {500}},
        {"short last record", shortLast, "Beschädigte Elementdaten übergangen: 1", {20}},
        {"records not finite", withRecords(plainHeader(), {nanPosition, good, infMatrix}),
         "Beschädigte Elementdaten übergangen: 2", {20}},
        {"direction factor 0", withRecords(plainHeader(), {good, noDirection}),
         "Beschädigte Elementdaten übergangen: 1", {20}},
        {"long name lengths are cut", longNames, "", {20}},
        {"unknown kind and negative sizes are kept and counted",
         withRecords(plainHeader(), {element(10, 0, "Fremd", 42), good, negative}),
         "Unbekannte Art/negative Maße übernommen: 2", {10, 20, 30}},
        // 30 goes in as it comes, 10 and 20 wait and are placed with it at the end: each counted once.
        {"unknown kind and negative sizes out of record order are counted once",
         withRecords(plainHeader(), {element(30, 0, "Fremd", 42), element(10, 0, "Gut", ThinLens), negativeAt20}),
         "Unbekannte Art/negative Maße übernommen: 2", {10, 20, 30}},
        {"swapped margins are put in order", header(0, 1, 640, 0, 1, 1, 1), "", {}},
    };
}

TEST_F(BenchFile, DamagedFiles)
{
    for (const DamagedCase& c : damagedCases()) {
        SCOPED_TRACE(c.what);
        startFileScript("");
        putOnBench(element(500, 0, "Alt", ThinLens));
        setLightSourcePosition(3);
        setVectorCount(2);
        setInitialVector(0, RayVector{9, 9});
        // The expected positions also serve as the mark of refusal: 500 is where the old element
        // stands. A new row whose file loads a single element at 500 would be taken for a refused
        // one, so rows must avoid that position.
        bool refused = c.positions == std::vector<double>{500};
        EXPECT_EQ(loadBench(c.bytes, "T.ODT"), !refused);
        EXPECT_EQ(positions(), c.positions);
        if (refused) {
            EXPECT_EQ(screenRow(22), "Datei T.ODT unbrauchbar:");
            // Source, count and vector were set to values the refused files do not contain, so a
            // header applied in part before the fault was found would show up here.
            EXPECT_EQ(scene().lightSourcePosition, 3);
            EXPECT_EQ(vectorCount(), 2);
            EXPECT_EQ(initialVectors()[0].height, 9);
        } else {
            // Whatever was loaded leaves a drawable scene.
            EXPECT_GT(scene().yScale, 0);
            EXPECT_LT(scene().leftMargin, scene().rightMargin);
            // The horizontal scale is derived from the margins over 640 columns. It has to be
            // renewed after the margins have been put in order, or swapped margins would leave it
            // negative.
            EXPECT_EQ(scene().xScale, (scene().rightMargin - scene().leftMargin) / 640);
            EXPECT_TRUE(scene().lightDirection == 1 || scene().lightDirection == -1);
            EXPECT_GE(vectorCount(), 1);
            EXPECT_LE(vectorCount(), 20);
        }
        EXPECT_EQ(screenRow(23), c.message);
        releaseAllElements();
    }
}

TEST_F(BenchFile, RepairedTextsAndUnknownKinds)
{
    Element e = element(20, 0, "Gut", 42);
    std::vector<uint8_t> bytes = withRecords(plainHeader(), {e});
    uint8_t* record = bytes.data() + 64;
    // The length byte claims 255 characters while the field holds 30. Trusting it would run into
    // the short name and beyond; the length 9 further down does the same to a field of 6.
    record[90] = 255;
    for (int i = 0; i < 30; ++i)
        record[91 + i] = static_cast<uint8_t>('a' + i % 26);
    // Offset 93 is the third character, as the name starts at 91, so the c becomes a carriage
    // return; two places on, the e becomes a bell.
    record[93] = '\r';   // a control character would move the cursor in the element list
    record[95] = 7;      // and a bell would ring
    record[121] = 9;
    std::memcpy(record + 122, "AB\bDEF", 6);
    ASSERT_TRUE(loadBench(bytes, "R.ODT"));
    ASSERT_NE(bench().head, nullptr);
    // The record keeps the bytes; the screen shows each control byte as "?".
    EXPECT_EQ(bench().head->name, "ab\rd\afghijklmnopqrstuvwxyzabcd");
    EXPECT_EQ(bench().head->shortName, "AB\bDEF");
    EXPECT_EQ(bench().head->kind, 42);
    showElementList();
    // The number and position take 11 of the 36 columns, which leaves 25 for the name, so it is
    // cut after y.
    EXPECT_EQ(screenText(3, 45, 80), " 1:    20  ab?d?fghijklmnopqrstuvwxy");   // 36 columns
    // Stored again, the texts are the bytes that were read (the lengths cut to the fields).
    std::vector<uint8_t> stored = encodeCurrentBench();
    ASSERT_EQ(stored.size(), bytes.size());
    EXPECT_EQ(stored[64 + 90], 30);
    EXPECT_TRUE(std::equal(stored.begin() + 64 + 91, stored.begin() + 64 + 121, bytes.begin() + 64 + 91));
    EXPECT_EQ(stored[64 + 121], 6);
    EXPECT_TRUE(std::equal(stored.begin() + 64 + 122, stored.begin() + 64 + 128, bytes.begin() + 64 + 122));
}

// The light direction and the vector count are stored reals taken as the nearest integer
// (halves away from zero, as Pascal's Round): what rounds into range loads.
TEST_F(BenchFile, RealsThatStandForIntegersAreRounded)
{
    // The number of vectors in the file matches the rounded count, so a wrong rounding cannot go
    // unnoticed. The halves matter most: rounding to even would turn 2.5 into 2 and 0.5 into 0,
    // and a count of 0 is refused.
    struct Rounded { double direction, count; int vectorsInFile; int16_t wantDirection; int wantCount; };
    const Rounded cases[] = {
        {0.9999999, 1, 1, 1, 1},
        {-1.4, 1, 1, -1, 1},
        {-0.6, 1, 1, -1, 1},
        {1, 2.6, 3, 1, 3},
        {1, 2.5, 3, 1, 3},
        {1, 20.4, 20, 1, 20},
        {1, 0.5, 1, 1, 1},
        {-1, 1.4999, 1, -1, 1},
    };
    for (const Rounded& c : cases) {
        // std::to_string prints six decimals, so the row with 0.9999999 appears as 1.000000 in a
        // failure message.
        SCOPED_TRACE(std::to_string(c.direction) + " " + std::to_string(c.count));
        startFileScript("");
        std::vector<uint8_t> bytes = withRecords(header(0, 1, 0, 640, c.direction, c.count, c.vectorsInFile),
                                                 {element(20, 0, "Gut", ThinLens)});
        ASSERT_TRUE(loadBench(bytes, "F.ODT"));
        EXPECT_EQ(scene().lightDirection, c.wantDirection);
        EXPECT_EQ(vectorCount(), c.wantCount);
        // Vector k of the file has height k, so the last one in use must have the count as its
        // height. This shows that the vectors were read up to the rounded count.
        EXPECT_EQ(initialVectors()[c.wantCount - 1].height, c.wantCount);   // the file's (k, -k)
        EXPECT_EQ(positions(), std::vector<double>{20});
        EXPECT_EQ(screenRow(23), "");
        // Stored again, the header holds the integers.
        std::vector<uint8_t> stored = encodeCurrentBench();
        EXPECT_EQ(getReal(stored.data() + 32), c.wantDirection);
        EXPECT_EQ(getReal(stored.data() + 40), c.wantCount);
        releaseAllElements();
    }
}

TEST(BenchFileDecode, NeverMoreThanTwentyVectorsAndNothingFromARefusedHeader)
{
    DecodedBench decoded = decodeBench(header(0, 1, 0, 640, 1, 20, 20));
    EXPECT_EQ(decoded.header.fault, HeaderFault::None);
    EXPECT_EQ(decoded.header.vectorCount, 20);
    EXPECT_EQ(decoded.header.vectors[19].height, 20);
    // A count far beyond the limit is reported as a bad count and not as missing vectors, although
    // the file holds only one: the range is judged before the announced size matters.
    EXPECT_EQ(decodeBench(header(0, 1, 0, 640, 1, 1e9, 1)).header.fault, HeaderFault::VectorCount);
    EXPECT_TRUE(decodeBench({}).empty);
}

} // namespace

namespace {


// The fuzzer's seed corpus: files as the encoder writes them. Missing seeds are written
// (and the test fails, as with golden files); existing ones must match the encoder.
TEST_F(BenchFile, FuzzSeedsAreFilesOfTheEncoder)
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
    seeds.emplace_back("empty.odt", encodeCurrentBench());

    setLightSourcePosition(3.5);
    setLightDirection(-1);
    setYScale(0.5);
    setMargins(-100, 540);
    setVectorCount(20);
    for (int k = 0; k < 20; ++k)
        setInitialVector(k, RayVector{k * 0.5, -k * 0.25});
    const int16_t kinds[] = {ThinLens, ThickLens, PlaneParallelPlate, Refraction, Screen, Stop,
                             SphericalInterface, ThermalLens, SphericalMirror, PlaneMirror, FreeMatrix};
    double position = 10;
    for (int16_t kind : kinds) {
        // Only the two kinds with a body get a thickness, 8, which stays well below the spacing of
        // 40, so the bench accepts all eleven.
        Element e = element(position, kind == ThickLens || kind == PlaneParallelPlate ? 8 : 0, "Element", kind);
        e.directionFactor = kind == SphericalMirror || kind == PlaneMirror ? -1 : 1;
        putOnBench(e);
        position += 40;
    }
    seeds.emplace_back("allkinds.odt", encodeCurrentBench());
    releaseAllElements();

    // Put together record by record instead of taken from a bench, since a bench would sort the
    // elements and refuse the overlap. The records run from 300 back to 100, and the one at 305
    // lies inside the first, which covers 300 to 310.
    std::vector<uint8_t> overlap = plainHeader(2);
    append(overlap, element(300, 10, "Rechts", ThickLens));
    append(overlap, element(100, 0, "Links", ThinLens));
    append(overlap, element(305, 0, "Darin", ThinLens));
    seeds.emplace_back("unordered.odt", overlap);

    fs::path seedDir = fs::path(BRELUX_SOURCE_DIR) / "fuzz/seeds/benchfile";
    for (const auto& [name, bytes] : seeds) {
        SCOPED_TRACE(name);
        if (!fs::exists(seedDir / name)) {
            writeBytes(seedDir / name, bytes);
            // ADD_FAILURE does not end the test, so a single run writes all the missing seeds and
            // the next one compares them. Existing seeds are never overwritten here: after an
            // intended change of the format they must be deleted first to be written anew.
            ADD_FAILURE() << "seed written: " << seedDir / name;
            continue;
        }
        EXPECT_EQ(readBytes(seedDir / name), bytes);
    }
}

} // namespace
