// The initial vectors editor: the table and its legend, the moving highlight with wrap, cell
// entry, the new count that keeps hidden vectors, the 20-vector layout and F1.
#include "app/vectors.h"

#include "app/commandscript.h"
#include "bench/model.h"
#include "platform/textscreen.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

constexpr int highlighted = 0x7C;  // light red on light grey
constexpr int plain = 0x0E;        // yellow on black

bool runEditor(std::string_view keys, const std::function<void()>& setup = [] {})
{
    return runScriptedCommand(setup, keys, editInitialVectors);
}

void countOf(int n) { setVectorCount(n); }

TEST(VectorsEditor, OneVectorTableAndLegend)
{
    EXPECT_FALSE(runEditor(""));
    EXPECT_EQ(screenRow(1), " 1 Anfangsvektor");
    EXPECT_EQ(screenRow(2), "     Abstand       Winkel");
    EXPECT_EQ(screenRow(3), " 1.      0.00        0.00°");
    EXPECT_EQ(screenRow(4), "    Hauptmenü     Anzahl  der Vektoren");
    EXPECT_EQ(screenRow(24), "Eingaben:   ↑    ↓    → (rechte Spalte)    ← (linke Spalte)");
    EXPECT_EQ(screenRow(25), "          Enter (Punkt bearbeiten)   F1 (für Information)   Esc (Hauptmenü)");
    EXPECT_EQ(foreground(1, 24), 2);
    EXPECT_EQ(foreground(13, 24), 12);
    EXPECT_EQ(foreground(11, 25), 12);
    // The first height is highlighted, the angle is not.
    EXPECT_EQ(screenAttribute(5, 3), highlighted);
    EXPECT_EQ(screenAttribute(13, 3), highlighted);
    EXPECT_EQ(screenAttribute(17, 3), plain);
}

TEST(VectorsEditor, TitleHasPluralForMoreThanOne)
{
    EXPECT_FALSE(runEditor("", [] { countOf(2); }));
    EXPECT_EQ(screenRow(1), " 2 Anfangsvektoren");
}

struct MoveCase {
    const char* keys;
    int count;
    int column, row;  // the highlighted cell's first screen column and its line
};

TEST(VectorsEditor, HighlightMovesAndWraps)
{
    const MoveCase cases[] = {
        {"<Up>", 1, 5, 4},            // from line 3 to the button row
        {"<Up><Down>", 1, 5, 3},      // and back
        {"<Down><Down>", 1, 5, 3},    // Down from the button row wraps to line 3
        {"<Right>", 2, 17, 3},
        {"<Right><Left>", 2, 5, 3},
        {"6", 2, 17, 3},
        {"62", 2, 17, 4},
        {"624", 2, 5, 4},
        {"6248", 2, 5, 3},
        {"5913x ", 2, 5, 3},          // other characters are ignored
        {"<Down><Down><Right>", 2, 17, 5},  // the " Anzahl  " button from column 17
    };
    for (const MoveCase& c : cases) {
        EXPECT_FALSE(runEditor(c.keys, [&] { countOf(c.count); })) << c.keys;
        EXPECT_EQ(screenAttribute(c.column, c.row), highlighted) << c.keys;
        int other = c.column == 5 ? 17 : 5;
        EXPECT_EQ(screenAttribute(other, c.row), plain) << c.keys;
        for (int row = 3; row <= c.count + 3; ++row)
            if (row != c.row) {
                EXPECT_EQ(screenAttribute(5, row), plain) << c.keys << " row " << row;
                EXPECT_EQ(screenAttribute(17, row), plain) << c.keys << " row " << row;
            }
    }
}

TEST(VectorsEditor, AnzahlButtonIsRewrittenOneColumnFurtherLeft)
{
    EXPECT_FALSE(runEditor("<Up><Right>"));
    EXPECT_EQ(screenText(4, 17, 25), " Anzahl  ");
    EXPECT_EQ(screenAttribute(17, 4), highlighted);
    EXPECT_EQ(screenAttribute(25, 4), highlighted);
    EXPECT_EQ(screenAttribute(26, 4), plain);
    EXPECT_EQ(screenText(4, 5, 13), "Hauptmenü");
    EXPECT_EQ(screenAttribute(5, 4), plain);
}

TEST(VectorsEditor, EnterEditsTheCell)
{
    // Height of vector 1, then the angle; the legend comes back after each entry.
    ASSERT_TRUE(runEditor("<Enter>12.5<Enter><Right><Enter>-3<Enter><Esc>"));
    EXPECT_EQ(initialVectors()[0].height, 12.5);
    EXPECT_EQ(initialVectors()[0].angle, -3.0);
    EXPECT_EQ(screenRow(3), " 1.     12.50       -3.00°");
    EXPECT_EQ(screenRow(5), "");
    EXPECT_EQ(screenRow(24), "Eingaben:   ↑    ↓    → (rechte Spalte)    ← (linke Spalte)");
}

TEST(VectorsEditor, EntryLineTakesThePlaceBelowTheButtons)
{
    // While the entry waits the legend is gone and the prompt stands on line count + 4.
    EXPECT_FALSE(runEditor("<Enter>"));
    EXPECT_EQ(screenRow(5), "Abstand=     0.0000");
    EXPECT_EQ(foreground(1, 5), 12);
    EXPECT_EQ(screenRow(24), "");
    EXPECT_EQ(screenRow(25), "");
}

TEST(VectorsEditor, TwentyVectorsFillTheScreen)
{
    auto twenty = [] { countOf(20); };
    EXPECT_FALSE(runEditor("", twenty));
    EXPECT_EQ(screenRow(1), "20 Anfangsvektoren");
    EXPECT_EQ(screenRow(22), "20.      0.00        0.00°");
    EXPECT_EQ(screenRow(23), "    Hauptmenü     Anzahl  der Vektoren");
    EXPECT_EQ(screenRow(24).substr(0, 9), "Eingaben:");
    // A cell entry on line 24.
    EXPECT_FALSE(runEditor("<Up><Up><Enter>", twenty));
    EXPECT_EQ(screenRow(24), "Abstand=     0.0000");
    EXPECT_EQ(screenRow(25), "");
    EXPECT_EQ(screenRow(23), "    Hauptmenü     Anzahl  der Vektoren");
    // The count entry on line 24.
    EXPECT_FALSE(runEditor("<Up><Right><Enter>", twenty));
    EXPECT_EQ(screenRow(24), "Neue Anzahl (≤20) der Anfangsvektoren=");
    EXPECT_EQ(screenRow(1), "20 Anfangsvektoren");
}

TEST(VectorsEditor, NewCountRefusesNumbersOutsideOneToTwenty)
{
    EXPECT_FALSE(runEditor("<Up><Right><Enter>0<Enter>21<Enter>-3<Enter>abc<Enter><Enter>"));
    EXPECT_EQ(vectorCount(), 1);
    EXPECT_EQ(screenRow(5), "Neue Anzahl (≤20) der Anfangsvektoren=");
    // 20 is taken: the table is drawn again with the highlight on line 3 in column 2.
    EXPECT_FALSE(runEditor("<Up><Right><Enter>0<Enter>20<Enter>"));
    EXPECT_EQ(vectorCount(), 20);
    EXPECT_EQ(screenRow(1), "20 Anfangsvektoren");
    EXPECT_EQ(screenAttribute(17, 3), highlighted);
    EXPECT_EQ(screenAttribute(5, 3), plain);
}

TEST(VectorsEditor, LoweringTheCountKeepsTheHiddenVectors)
{
    auto five = [] {
        countOf(5);
        for (int i = 0; i < 5; ++i)
            setInitialVector(i, RayVector{10.0 * (i + 1), -1.0 * (i + 1)});
    };
    // Button row of 5 vectors is line 8: down five times, right, Enter, 2. With 2 vectors the
    // button row is line 5: down twice from line 3, Enter, 5. Then Esc.
    ASSERT_TRUE(runEditor("<Down><Down><Down><Down><Down><Right><Enter>2<Enter>"
                          "<Down><Down><Enter>5<Enter><Esc>",
                          five));
    EXPECT_EQ(vectorCount(), 5);
    EXPECT_EQ(initialVectors()[2].height, 30.0);
    EXPECT_EQ(initialVectors()[4].angle, -5.0);
    EXPECT_EQ(screenRow(5), " 3.     30.00       -3.00°");
    EXPECT_EQ(screenRow(7), " 5.     50.00       -5.00°");
}

TEST(VectorsEditor, HauptmenuButtonAndEscLeave)
{
    EXPECT_TRUE(runEditor("<Up><Enter>"));
    EXPECT_TRUE(runEditor("<Esc>"));
}

TEST(VectorsEditor, HelpRedrawsWithTheHighlightInPlace)
{
    TemporaryWorkDirectory work;  // no help pages: the viewer shows its notice
    EXPECT_FALSE(runEditor("6<Down><F1>", [] { countOf(2); }));
    EXPECT_EQ(screenRow(1), "Keine Informationen vorhanden oder zu wenig Speicherplatz");
    EXPECT_FALSE(runEditor("6<Down><F1>x", [] { countOf(2); }));
    EXPECT_EQ(screenRow(1), " 2 Anfangsvektoren");
    EXPECT_EQ(screenAttribute(17, 4), highlighted);
    EXPECT_EQ(screenAttribute(5, 3), plain);
    EXPECT_EQ(screenRow(24).substr(0, 9), "Eingaben:");
}

} // namespace
