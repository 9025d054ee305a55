#include "app/addelement.h"

#include "elements_support.h"
#include "platform/textscreen.h"
#include "ui/screen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace elementtests;

namespace {

// Keys that choose add-menu entry `entry` (1-12) from the first entry.
std::string chooseEntry(int entry) { return repeatKeys("<Down>", entry - 1) + "<Enter>"; }

// Text of columns 1-45 of a row without trailing blanks (the picker may stand to the right).
std::string leftText(int row)
{
    std::string text = screenText(row, 1, 45);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// Expected values are written with about six significant digits.
void expectNear(double actual, double expected) { EXPECT_NEAR(actual, expected, 2e-6 * std::fabs(expected) + 1e-12); }

void expectMatrix(const RayMatrix& actual, const RayMatrix& expected)
{
    expectNear(actual.a, expected.a);
    expectNear(actual.b, expected.b);
    expectNear(actual.c, expected.c);
    expectNear(actual.d, expected.d);
}

struct KindDefaults {
    const char* what;
    int entry;
    const char* dialogKeys;
    int16_t kind;
    const char* name;
    const char* shortName;
    int16_t directionFactor;
    double position;
    double thickness;
    double halfAperture;
    RayMatrix forward;
    RayMatrix backward;
};

const RayMatrix identity{1, 0, 0, 1};

TEST(AddElement, EveryKindWithItsDefaults)
{
    const KindDefaults rows[] = {
        {"thin lens", 1, "<Enter><Enter><Enter>", ThinLens, "Dünne Linse", "DuennL", 1, 50, 0, 25,
         {1, 0, -0.01, 1}, {1, 0, -0.01, 1}},
        // Radii mode, picker's own entry with its default 1.5: f = 202.53, A = D = 0.975, B = 10,
        // C = -1/f = -0.0049375 (hand calculation in the catalogue test).
        {"thick lens, radii, own index 1.5", 2, "<Enter><Enter><Enter><Enter><Up><Enter><Enter><Enter><Enter>",
         ThickLens, "Dicke Linse", "DickeL", 1, 100, 15, 25, {0.975, 10, -0.0049375, 0.975},
         {0.975, 10, -0.0049375, 0.975}},
        // Esc picks the focal-length mode; f 150, h1 5, h2 -3, l 15, Borkron n = 1.51:
        // A = 1 - 3/150 = 0.98, C = -0.0066667, D = 1 - 5/150 = 0.966667, and B from the
        // principal planes, h1 - h2 + h1·h2/f = 8 - 0.1 = 7.9 (A·D - B·C = 0.947333 + 0.052667
        // = 1, a lens in air); neither l nor n changes it.
        {"thick lens, focal length, BK1", 2, "<Esc><Enter><Enter><Enter><Enter><Enter><Enter><Enter>", ThickLens,
         "Dicke Linse", "DickeL", 1, 100, 15, 25, {0.98, 7.9, -1.0 / 150.0, 0.966667},
         {0.966667, 7.9, -1.0 / 150.0, 0.98}},
        // Diamant n = 2.4173: B = 15/2.4173 = 6.205270.
        {"plate, Diamant", 3, "<Enter><Down><Down><Down><Down><Down><Down><Enter><Enter><Enter>",
         PlaneParallelPlate, "Planparallele Platte", "Platte", 1, 150, 15, 25, {1, 6.205270, 0, 1},
         {1, 6.205270, 0, 1}},
        // n1 0.8, n2 1: D = 0.8 and 1.25.
        {"refraction", 4, "<Enter><Enter><Enter>", Refraction, "Brechung", "Brechg", 1, 25, 0, 500,
         {1, 0, 0, 0.8}, {1, 0, 0, 1.25}},
        {"screen", 5, "<Enter>", Screen, "Schirm", "Schirm", 1, 500, 0, 500, identity, identity},
        {"stop", 6, "<Enter><Enter>", Stop, "Blende", "Blende", 1, 400, 0, 12.5, identity, identity},
        // R 300, n1 1, n2 1.2: C = -0.2/300/1.2 = -0.000555556, D = 0.833333; back -0.000666667, 1.2.
        {"spherical interface", 7, "<Enter><Enter><Enter><Enter><Enter>", SphericalInterface,
         "Sphärischer Übergang", "SphUeb", 1, 200, 0, 25, {1, 0, -0.000555556, 0.833333},
         {1, 0, -0.000666667, 1.2}},
        // n0 2.3, j -1.2, l 10: A = D = -0.703632, B = -0.3024364, C = 1.669449.
        {"thermal lens", 8, "<Enter><Enter><Enter><Enter><Enter>", ThermalLens, "Thermische Linse", "ThermL", 1,
         250, 10, 25, {-0.703632, -0.3024364, 1.669449, -0.703632}, {-0.703632, -0.3024364, 1.669449, -0.703632}},
        // R 400: C = 2/400 = 0.005 forward, -0.005 backward.
        {"spherical mirror", 9, "<Enter><Enter><Enter>", SphericalMirror, "Sphärischer Spiegel", "SphSpg", -1, 300,
         0, 25, {1, 0, 0.005, 1}, {1, 0, -0.005, 1}},
        {"plane mirror", 10, "<Enter><Enter>", PlaneMirror, "Ebener Spiegel", "EbSpg", -1, 350, 0, 25, identity,
         identity},
        {"free matrix, empty names", 11,
         "<Enter><Enter><Enter><Enter><Enter><Enter><Enter><Enter><Enter><Enter>n<Enter><Enter><Enter>", FreeMatrix,
         "Matrix", "Matrix", 1, 400, 0, 50, identity, identity},
    };
    for (const KindDefaults& row : rows) {
        SCOPED_TRACE(row.what);
        std::size_t records = 0;
        int code = runCommandOn([&] { records = liveElementRecords(); },
                                chooseEntry(row.entry) + row.dialogKeys + "<Esc>", addElement);
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(headlessScriptFinished());
        ASSERT_EQ(elementCount(), 1u);
        EXPECT_EQ(liveElementRecords(), records + 1);
        const Element& e = *bench().head;
        EXPECT_EQ(e.kind, row.kind);
        EXPECT_EQ(utf8(e.name), row.name);
        EXPECT_EQ(utf8(e.shortName), row.shortName);
        EXPECT_EQ(e.directionFactor, row.directionFactor);
        EXPECT_EQ(e.position, row.position);
        EXPECT_EQ(e.thickness, row.thickness);
        EXPECT_EQ(e.halfAperture, row.halfAperture);
        expectMatrix(e.matrixForward, row.forward);
        expectMatrix(e.matrixBackward, row.backward);
    }
}

struct CheckMessage {
    const char* what;
    int entry;
    const char* dialogKeys;   // the script runs out at the prompt asked again
    int row;                  // where the message stands
    const char* message;
    const char* promptAgain;  // the start of the next row
};

TEST(AddElement, CheckMessages)
{
    const CheckMessage rows[] = {
        {"thin lens f = 0", 1, "0<Enter>", 6, "f <> 0!", "Brennweite der Linse:  f=     0.0000"},
        {"thin lens f subnormal", 1, "1e-310<Enter>", 6, "Matrix nicht endlich!", "Brennweite der Linse:  f= "},
        {"thick lens R1 = 0", 2, "<Enter>0<Enter>", 8, "R1 <> 0!", "Linker Krümmungsradius     R1=  "},
        {"thick lens R2 = 0", 2, "<Enter><Enter>0<Enter>", 9, "R2 <> 0!", "Rechter Krümmungsradius    R2=  "},
        {"thick lens f = 0", 2, "<Esc>0<Enter>", 8, "f <> 0!", "Brennweite der Linse:       f=  "},
        {"thick lens n = 1 in radii mode", 2, "<Enter><Enter><Enter><Enter><Up><Enter>1<Enter>", 10, "n <> 1!", ""},
        {"refraction n1 = 0", 4, "0<Enter>", 6, "n1 <> 0!", "linker Brechungsindex:  n1= "},
        {"refraction n2 = 0", 4, "<Enter>0<Enter>", 7, "n2 <> 0!", "rechter Brechungsindex: n2= "},
        {"spherical interface R = 0", 7, "0<Enter>", 6, "R <> 0!", "Krümmungsradius der Sphäre:   R= "},
        {"spherical interface n1 = 0", 7, "<Enter>0<Enter>", 7, "n1 <> 0!", "linker Brechungsindex:       n1= "},
        {"spherical interface n2 = 0", 7, "<Enter><Enter>0<Enter>", 8, "n2 <> 0!", "rechter Brechungsindex:      n2= "},
        {"spherical interface R 100, diameter 200", 7, "100<Enter><Enter><Enter>200<Enter>", 9, "φ/2 < R!",
         "Durchmesser des Übergangs:    φ=   200.0000"},
        {"thermal lens n0 = 0", 8, "0<Enter>", 6, "n0 <> 0!", "n0= "},
        // Asked again at once, offering the value entered: no negative index on the axis.
        {"thermal lens n0 = -2", 8, "-2<Enter>", 6, "n0 > 0!", "n0=    -2.0000"},
        {"thermal lens j = 0", 8, "<Enter>0<Enter>", 7, "j <> 0!", "j=  "},
        // Asked again from n0, at its default 2.3.
        {"thermal lens n0 2, j 1", 8, "2<Enter>1<Enter>", 7, "n0*j < 0!", "n0=     2.3000"},
        {"spherical mirror R = 0", 9, "0<Enter>", 6, "R <> 0!", "Krümmungsradius:          R= "},
        {"spherical mirror R 100, diameter 200", 9, "100<Enter>200<Enter>", 7, "φ/2 < R!",
         "Durchmesser des Spiegels: φ=   200.0000"},
        {"spherical mirror R -100, diameter 200", 9, "-100<Enter>200<Enter>", 7, "φ/2 < R!",
         "Durchmesser des Spiegels: φ= "},
    };
    for (const CheckMessage& row : rows) {
        SCOPED_TRACE(row.what);
        std::size_t records = 0;
        int code = runCommandOn([&] { records = liveElementRecords(); }, chooseEntry(row.entry) + row.dialogKeys,
                                addElement);
        EXPECT_EQ(code, 3);  // waiting at the prompt asked again
        EXPECT_EQ(leftText(row.row), row.message);
        EXPECT_EQ(screenAttribute(1, row.row), 0x0B);  // light cyan
        EXPECT_EQ(leftText(row.row + 1).substr(0, std::string(row.promptAgain).size()), row.promptAgain);
        EXPECT_EQ(elementCount(), 0u);
        EXPECT_EQ(liveElementRecords(), records);  // the unfinished record was released
    }
}

struct Completion {
    const char* what;
    int entry;
    const char* dialogKeys;
    double halfAperture;
    int16_t directionFactor;
    RayMatrix forward;
    RayMatrix backward;
};

TEST(AddElement, EntriesAfterChecks)
{
    const Completion rows[] = {
        // |R| = 100 > 199/2: accepted; C = 2/-100 = -0.02.
        {"spherical mirror R -100, diameter 199", 9, "-100<Enter>200<Enter>199<Enter><Enter>", 99.5, -1,
         {1, 0, -0.02, 1}, {1, 0, 0.02, 1}},
        // After "n0*j < 0!" both defaults come back: the default thermal lens.
        {"thermal lens after n0*j refusal", 8, "2<Enter>1<Enter><Enter><Enter><Enter><Enter><Enter>", 25, 1,
         {-0.703632, -0.3024364, 1.669449, -0.703632}, {-0.703632, -0.3024364, 1.669449, -0.703632}},
        // Own index 0 and -1.3 refused, 0.0001 accepted: B = 15/0.0001 = 150000.
        {"plate with own index 0.0001", 3, "<Enter><Up><Enter>0<Enter>-1.3<Enter>0.0001<Enter><Enter><Enter>", 25, 1,
         {1, 150000, 0, 1}, {1, 150000, 0, 1}},
        // Esc does nothing in the picker; up from row 1 wraps to 9, down from 9 to 1 (BK1, 1.51).
        {"plate, picker wraps", 3, "<Enter><Esc><Up><Down><Enter><Enter><Enter>", 25, 1, {1, 15.0 / 1.51, 0, 1},
         {1, 15.0 / 1.51, 0, 1}},
        // Refraction 1.5 -> 1: D = 1.5 and 1/1.5.
        {"refraction after n2 = 0", 4, "1.5<Enter>0<Enter>1<Enter><Enter>", 500, 1, {1, 0, 0, 1.5},
         {1, 0, 0, 1.0 / 1.5}},
    };
    for (const Completion& row : rows) {
        SCOPED_TRACE(row.what);
        int code = runCommand(chooseEntry(row.entry) + row.dialogKeys + "<Esc>", addElement);
        EXPECT_EQ(code, 0);
        ASSERT_EQ(elementCount(), 1u);
        const Element& e = *bench().head;
        EXPECT_EQ(e.halfAperture, row.halfAperture);
        EXPECT_EQ(e.directionFactor, row.directionFactor);
        expectMatrix(e.matrixForward, row.forward);
        expectMatrix(e.matrixBackward, row.backward);
    }
}

TEST(AddElement, AfocalThickLensIsBuiltAndSaysSo)
{
    // Radii mode, R1 80, R2 74, l 18, own index 1.5: no power at all (1/80 - 1/74 = -6/5920
    // is balanced by (0.5/1.5)·18/(80·74) = 6/5920). Surface, glass, surface: A = 1 - 9/120 =
    // 0.925, B = 18/1.5 = 12, C = 0, D = 1 + 9/111 = 1.081081. Where the focal length would be,
    // the dialog says it is infinite and asks for the diameter.
    const std::string keys = chooseEntry(2) + "<Enter>80<Enter>74<Enter>18<Enter><Up><Enter><Enter>";
    EXPECT_EQ(runCommand(keys, addElement), 3);  // waiting at the diameter
    EXPECT_EQ(leftText(10), "Brennweite der Linse:       f=  unendlich");
    EXPECT_EQ(screenAttribute(1, 10), 0x0B);
    EXPECT_EQ(leftText(11).substr(0, 32), "Durchmesser der Linse:      φ= ");

    EXPECT_EQ(runCommand(keys + "<Enter><Enter><Esc>", addElement), 0);
    ASSERT_EQ(elementCount(), 1u);
    const Element& e = *bench().head;
    expectMatrix(e.matrixForward, {0.925, 12.0, 0.0, 1.081081});
    expectMatrix(e.matrixBackward, {1.081081, 12.0, 0.0, 0.925});
    EXPECT_EQ(e.thickness, 18.0);
}

TEST(AddElement, PickerRefusesOwnIndexNotAboveZero)
{
    const ScratchDirectory scratch("elements-picker");
    const std::filesystem::path& dir = scratch.path;
    HeadlessOptions options;
    options.screenDir = dir.string();
    int code = runCommand(chooseEntry(3) + "<Enter><Up><Enter>0<Enter>-1.3<Enter><Snap>", addElement, options);
    EXPECT_EQ(code, 3);
    std::string snap = readFile(dir / "snap-001.txt");
    std::size_t count = 0;
    for (std::size_t at = snap.find("Brechungsindex > 0!"); at != std::string::npos;
         at = snap.find("Brechungsindex > 0!", at + 1))
        ++count;
    EXPECT_EQ(count, 2u);
    // The picker's table stands at the right, from column 50 (window lines 3 to 11 are screen
    // rows 8 to 16). The first prompt replaces the chosen row "eigene Eingabe" from the
    // marker's column 2 on; each refusal takes one line and the prompt comes again below it
    // with the refused value as its default, so nothing scrolls. What was typed covers the
    // grey default from the left; the rest of it stays.
    std::string diamant = snapshotRow(snap, 14);
    ASSERT_GE(diamant.size(), 49u);
    EXPECT_EQ(diamant.substr(49), "  Diamant           n= 2.4173");
    EXPECT_EQ(snapshotRow(snap, 16).substr(49), " Brechungsindex= 0   1.5000");
    EXPECT_EQ(snapshotRow(snap, 17).substr(49, 19), "Brechungsindex > 0!");
    EXPECT_EQ(snapshotRow(snap, 18).substr(49), "Brechungsindex= -1.30.0000");
    EXPECT_EQ(snapshotRow(snap, 19).substr(49, 19), "Brechungsindex > 0!");
    EXPECT_EQ(snapshotRow(snap, 20).substr(49), "Brechungsindex=    -1.3000");
}

TEST(AddElement, FreeMatrixEntries)
{
    std::string longName = "Ein sehr langer Name mit vierzig Zeichen";  // 40 characters
    ASSERT_EQ(longName.size(), 40u);
    std::string keys = chooseEntry(11) + "30<Enter>" + "2<Enter><Enter>-0.5<Enter><Enter>" +
                       "<Enter><Enter><Enter>3<Enter>" + "5<Enter>j" + longName + "<Enter>ABCDEFGH<Enter>" +
                       "<Enter><Esc>";
    int code = runCommand(keys, addElement);
    EXPECT_EQ(code, 0);
    ASSERT_EQ(elementCount(), 1u);
    const Element& e = *bench().head;
    EXPECT_EQ(e.kind, FreeMatrix);
    EXPECT_EQ(e.name, longName.substr(0, 30));
    EXPECT_EQ(e.shortName, "ABCDEF");
    EXPECT_EQ(e.directionFactor, -1);
    EXPECT_EQ(e.thickness, 5.0);
    EXPECT_EQ(e.halfAperture, 15.0);
    EXPECT_EQ(e.position, 400.0);
    expectMatrix(e.matrixForward, {2, 0, -0.5, 1});
    // The backward matrix starts as a copy of the forward one.
    expectMatrix(e.matrixBackward, {2, 0, -0.5, 3});
}

TEST(AddElement, FreeMatrixPromptsUseOneGenitive)
{
    // Defaults up to the thickness; the dialog then waits at the direction question.
    int code = runCommand(chooseEntry(11) + repeatKeys("<Enter>", 10), addElement);
    EXPECT_EQ(code, 3);
    // Both prompts say "des Elementes", their values in the same column.
    EXPECT_EQ(leftText(5), "Durchmesser des Elementes:    φ=   100.0000");
    EXPECT_EQ(leftText(20), "Dicke des Elementes:          l=     0.0000");
}

TEST(AddElement, EscReturnsAtOnce)
{
    std::size_t records = 0;
    int code = runCommandOn([&] { records = liveElementRecords(); }, "<Esc>", addElement);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(bench().head, nullptr);
    EXPECT_EQ(liveElementRecords(), records);
    code = runCommand(chooseEntry(12), addElement);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(bench().head, nullptr);
}

TEST(AddElement, MenuAndHighlightStays)
{
    // Add a screen (entry 5); the menu comes back with entry 5 highlighted.
    int code = runCommand(chooseEntry(5) + "<Enter>", addElement);
    EXPECT_EQ(code, 3);
    ASSERT_EQ(elementCount(), 1u);
    EXPECT_EQ(bench().head->kind, Screen);
    EXPECT_EQ(screenRow(1), "Hinzufügen eines Elementes");
    EXPECT_EQ(screenRow(3), "  dünne Linse");
    EXPECT_EQ(screenRow(9), "  sphärischer Übergang");
    EXPECT_EQ(screenRow(14), "  Hauptmenü");
    EXPECT_EQ(screenText(7, 1, 1), "»");
    EXPECT_EQ(screenText(3, 1, 1), " ");
}

std::vector<std::pair<int, int>> helpCalls;
void recordHelp(int topic, int16_t number) { helpCalls.emplace_back(topic, number); }

TEST(AddElement, F1ShowsTheEntrysHelpPage)
{
    helpCalls.clear();
    int code = runCommand(repeatKeys("<Down>", 9) + "<F1><Esc>", [] {
        setAddMenuHelpViewer(recordHelp);
        addElement();
    });
    setAddMenuHelpViewer(nullptr);
    EXPECT_EQ(code, 0);
    ASSERT_EQ(helpCalls.size(), 1u);
    EXPECT_EQ(helpCalls[0], (std::pair<int, int>{2, 10}));
    EXPECT_EQ(bench().head, nullptr);
}

TEST(AddElement, OverlapDeclinedReleasesRecord)
{
    std::size_t records = 0;
    // A thin lens at the default 50 onto a lens at 50; "n" gives it up.
    int code = runCommandOn([&] { placeElement(50.0); records = liveElementRecords(); },
                            chooseEntry(1) + "<Enter><Enter><Enter>n<Esc>", addElement);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(elementCount(), 1u);
    EXPECT_EQ(liveElementRecords(), records);
}

TEST(AddElement, NoRoomForMoreElements)
{
    // The limit counts every live record; records left by earlier tests count too.
    resetProgramState();
    std::size_t leftOver = liveElementRecords();
    setElementRecordLimit(leftOver + 2);
    std::size_t records = 0;
    Element* a = nullptr;
    Element* b = nullptr;
    int code = runCommandOn(
        [&] {
            a = placeElement(100.0);
            b = placeElement(200.0);
            records = liveElementRecords();
        },
        chooseEntry(1) + "x", addElement);
    setElementRecordLimit(0);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(screenText(22, 1, 32), "Kein Platz für weitere Elemente!");
    EXPECT_EQ(screenAttribute(1, 22), 0x0F);
    EXPECT_EQ(screenText(23, 1, 22), "Weiter mit Tastendruck");
    EXPECT_EQ(liveElementRecords(), records);
    EXPECT_EQ(elementNumber(1), a);
    EXPECT_EQ(elementNumber(2), b);
    EXPECT_EQ(elementCount(), 2u);
    resetProgramState();
    EXPECT_TRUE(elementMemoryAvailable());
}

} // namespace
