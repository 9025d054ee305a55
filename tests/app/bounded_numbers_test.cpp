// Numbers that do not fit their field, as the user meets them through the menus: read from a
// bench file, every screen shows them in bounded fields (exponent form where the fixed form
// would not fit, a word for what is no number), so no value wraps a row, scrolls a page or
// moves a table's columns, and inf or nan never reach the screen.
#include "app/matrices.h"
#include "app/reset.h"
#include "bench/model.h"
#include "files/benchfile.h"
#include "files/workdir.h"
#include "platform/cp437.h"
#include "support/files.h"
#include "support/session.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr double largest = std::numeric_limits<double>::max();  // 1.7976931348623157e308

// The keys from the title screen through reading BANK.ODT (entry 14); the marker stays there.
const std::string readBank = "<Enter>" + repeatKeys("<Down>", 13) + "<Enter>bank<Enter>";

class BoundedNumbers : public WorkDirectory {
protected:
    // Runs the program on `keys` with snapshots; the screens of every <Snap> in order.
    std::vector<std::vector<std::string>> run(const std::string& keys)
    {
        fs::create_directory(dir / "snaps");
        HeadlessOptions options;
        options.screenDir = (dir / "snaps").string();
        runSession(keys, options);
        std::vector<std::vector<std::string>> snaps;
        for (int n = 1;; ++n) {
            fs::path file = dir / "snaps" / ("snap-00" + std::to_string(n) + ".txt");
            if (!fs::exists(file))
                break;
            snaps.push_back(textLines(readFile(file)));
            snaps.back().resize(25);
        }
        return snaps;
    }
};

Element* thinLens(double position, const char* name, double halfAperture = 25.0)
{
    auto* e = new Element;
    e->position = position;
    e->halfAperture = halfAperture;
    e->kind = ThinLens;
    e->name = cp437(name);
    e->shortName = "L";
    e->matrixForward = e->matrixBackward = RayMatrix{1, 0, -0.01, 1};
    return e;
}

// Four thin lenses (f = 100, half aperture 25): one with a name of the full 30 characters,
// one whose half aperture 1e308 has no finite diameter, one at 1e300.
void writeLenses(const std::vector<Element*>& lenses)
{
    for (std::size_t i = 0; i + 1 < lenses.size(); ++i) {
        lenses[i]->next = lenses[i + 1];
        lenses[i + 1]->prev = lenses[i];
    }
    writeBytes("BANK.ODT", encodeBench(SceneSettings{}, VectorTable{}, 1, Bench{lenses[0]}));
    for (Element* e : lenses)
        delete e;
}

void writeFourLenses()
{
    writeLenses({thinLens(100, "Linse mit sehr langem Namen 30"), thinLens(200, "Dünne Linse", 1e308),
                 thinLens(300, "Dünne Linse"), thinLens(1e300, "Dünne Linse")});
}

// Columns from..to of a UTF-8 screen row, trailing blanks removed.
std::string columns(const std::string& utf8Row, int from, int to)
{
    std::string row = cp437(utf8Row);
    row.resize(80, ' ');
    row = row.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to - from + 1));
    while (!row.empty() && row.back() == ' ')
        row.pop_back();
    return utf8(row);
}


// The side list: an element at 1e300 takes one row, its position in exponent form
// (fixed, 301 digits would fill 9 rows of the side area).
TEST_F(BoundedNumbers, TheSideListGivesEveryElementOneRow)
{
    resetProgramState();
    writeFourLenses();
    std::vector<std::vector<std::string>> snaps = run(readBank + "<Snap>");
    ASSERT_EQ(snaps.size(), 1u);
    const std::vector<std::string>& s = snaps[0];
    EXPECT_EQ(columns(s[5], 45, 80), " 4: 1.000e+300  Dünne Linse");
    EXPECT_EQ(columns(s[6], 45, 80), "");
    EXPECT_EQ(columns(s[20], 1, 44), "  Programmende");
}

// The 23rd element, the last the side list shows, stands in the screen's last row: its row,
// 47 characters with a 30-character name and a position of 1e300, wrapped and scrolled the
// list (its heading went off the top). It ends at column 79 now.
TEST_F(BoundedNumbers, TheLastRowOfTheSideListDoesNotScrollIt)
{
    resetProgramState();
    std::vector<Element*> lenses;
    for (int i = 1; i < 23; ++i)
        lenses.push_back(thinLens(10.0 * i, "Dünne Linse"));
    lenses.push_back(thinLens(1e300, "Linse mit sehr langem Namen 30"));
    writeLenses(lenses);
    std::vector<std::vector<std::string>> snaps = run(readBank + "<Snap>");
    ASSERT_EQ(snaps.size(), 1u);
    const std::vector<std::string>& s = snaps[0];
    EXPECT_EQ(columns(s[1], 45, 80), "Nr.  Pos.  Element");
    EXPECT_EQ(columns(s[2], 45, 80), " 1:    10  Dünne Linse");
    // Rows 22-25 of the side area lie beside the message area (columns 1-58), which is
    // cleared after the list: "22:   220  Dünne Linse" and "23: 1.000e+300  Linse mit sehr
    // lang" show from their 15th character on.
    EXPECT_EQ(columns(s[23], 59, 80), "ne Linse");
    EXPECT_EQ(columns(s[24], 59, 80), "  Linse mit sehr lang");
}

// "Zeigen der Matrizen": the 30-character name makes the first header 81 characters long, so it
// wraps into a second row; the page then holds three elements (7 + 6 + 6 rows), not four
// (25 rows, which scrolled the first header off). A half aperture of 1e308 has no finite
// diameter: "Überlauf", not "inf". The position 1e300 in exponent form keeps its header on
// one row.
TEST_F(BoundedNumbers, MatrixPagesNeverScroll)
{
    resetProgramState();
    writeFourLenses();
    std::vector<std::vector<std::string>> snaps =
        run(readBank + repeatKeys("<Up>", 7) + "<Enter><Snap>x<Snap>x");
    ASSERT_EQ(snaps.size(), 2u);
    const std::vector<std::string> matrix = {
        "┌                             ┐",
        "│      1.000000      0.000000 │",
        "│     -0.010000      1.000000 │",
        "└                             ┘",
        "",
    };
    std::vector<std::string> first = {
        " 1:  Linse mit sehr langem Namen 30 der Dicke  0.00 bei Position 100.00, φ  50.0",
        "0",
    };
    first.insert(first.end(), matrix.begin(), matrix.end());
    first.push_back(" 2:  Dünne Linse der Dicke  0.00 bei Position 200.00, φ Überlauf");
    first.insert(first.end(), matrix.begin(), matrix.end());
    first.push_back(" 3:  Dünne Linse der Dicke  0.00 bei Position 300.00, φ  50.00");
    first.insert(first.end(), matrix.begin(), matrix.end());
    first.resize(24);
    first.push_back("Weiter mit Tastendruck");
    EXPECT_EQ(snaps[0], first);

    std::vector<std::string> second = {" 4:  Dünne Linse der Dicke  0.00 bei Position 1.000e+300, φ  50.00"};
    second.insert(second.end(), matrix.begin(), matrix.end());
    second.resize(24);
    second.push_back("Weiter mit Tastendruck -> Hauptmenü");
    EXPECT_EQ(snaps[1], second);
}

// The vector tables. Ray 1 starts at the largest double in degrees: in radians it is finite
// (3.14e306) and so is its end, but back in degrees (times 57.3) it is not: "Überlauf°", not
// "inf°", while the start shows in exponent form. Ray 2 starts at 123456789.25, 12 characters
// in a column of 12: it keeps a blank before it. Without elements the ends are the starts.
// The editor's cells are 9 columns wide (its highlight's width): 1.80e+308 and 1.235e+08.
TEST_F(BoundedNumbers, VectorTablesKeepTheirColumns)
{
    resetProgramState();
    VectorTable vectors{};
    vectors[0] = {0, largest};
    vectors[1] = {123456789.25, 10};
    writeBytes("BANK.ODT", encodeBench(SceneSettings{}, vectors, 2, Bench{}));
    // "Zeichnen" (entry 6), Esc leaves the drawing; then "Anfangsvektoren bestimmen" (entry 5).
    std::vector<std::vector<std::string>> snaps =
        run(readBank + repeatKeys("<Up>", 8) + "<Enter><Esc><Snap>x<Up><Enter><Snap><Esc>");
    ASSERT_EQ(snaps.size(), 2u);
    EXPECT_EQ(snaps[0][2], " 1.           0.00  1.798e+308°                 0.00    Überlauf°");
    EXPECT_EQ(snaps[0][3], " 2.    123456789.25       10.00°          123456789.25       10.00°");
    EXPECT_EQ(snaps[0][4], "");
    EXPECT_EQ(snaps[1][2], " 1.      0.00   1.80e+308°");
    EXPECT_EQ(snaps[1][3], " 2. 1.235e+08       10.00°");
    EXPECT_EQ(snaps[1][4], "    Hauptmenü     Anzahl  der Vektoren");
    for (const std::vector<std::string>& screen : snaps) {
        for (const std::string& row : screen) {
            EXPECT_EQ(row.find("inf"), std::string::npos) << row;
            EXPECT_EQ(row.find("nan"), std::string::npos) << row;
        }
    }
}

// The example SPIEGEL: light trapped between its two mirrors is widened five times per round
// trip until the product leaves the range of a double. The last finite product has entries
// near 1e305, each hundreds of digits in fixed form; they stand in exponent form (they were
// four "Überlauf"), and they are the product the command keeps.
TEST_F(BoundedNumbers, SpiegelShowsItsLastFiniteProduct)
{
    resetProgramState();
    fs::copy_file(fs::path(BRELUX_SOURCE_DIR) / "examples/SPIEGEL.ODT", "BANK.ODT");
    // "Berechnung der Gesamtmatrix" (entry 8).
    std::vector<std::vector<std::string>> snaps = run(readBank + repeatKeys("<Up>", 6) + "<Enter><Snap>x");
    ASSERT_EQ(snaps.size(), 1u);
    const std::vector<std::string>& s = snaps[0];
    const RayMatrix& m = systemMatrix();
    const double shown[2][2] = {{m.a, m.b}, {m.c, m.d}};
    for (int row = 0; row < 2; ++row) {
        const std::string text = cp437(s[static_cast<std::size_t>(3 + row)]);
        ASSERT_EQ(text.size(), 31u) << s[3 + row];  // the frame, two entries of 14 and " │"
        for (int column = 0; column < 2; ++column) {
            const std::string entry = text.substr(static_cast<std::size_t>(1 + 14 * column), 14);
            SCOPED_TRACE(entry);
            EXPECT_EQ(entry[0], ' ');
            EXPECT_NE(entry.find("e+30"), std::string::npos);
            double value = std::strtod(entry.c_str(), nullptr);
            EXPECT_TRUE(std::isfinite(shown[row][column]));
            EXPECT_NEAR(value / shown[row][column], 1.0, 1e-6);
        }
    }
}
} // namespace
