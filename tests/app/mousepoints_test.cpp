// The Extras setting "Maus zeigt" through the real program: a click acts on what is under the
// pointer (a menu row is run, a cell of the initial vectors is selected, the drawing screen's
// cursor jumps there) and a press on an element drags it live; without the setting a click is
// Enter on what is marked, wherever the pointer stands.
#include "bench/history.h"
#include "bench/model.h"
#include "bench/placement.h"
#include "graphics/drawingscreen.h"
#include "homesession.h"
#include "support/pixels.h"
#include "support/session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string entry(int k) { return menuEntry(k); }
// From the main menu: "Maus zeigt" (Extras row 3) switched on, back in the main menu.
const std::string mousePoints = "<F10><Down><Down><Enter><Esc>";
// A thin lens (f 100, diameter 50) at 300 through the add menu.
const std::string lensAt300 = entry(2) + "<Enter><Enter><Enter>300<Enter><Esc>";

// A left click on text cell (column, row): the middle pixel of the 8x16 cell.
std::string clickOnCell(int column, int row)
{
    return "<Pointer:" + std::to_string((column - 1) * 8 + 4) + "," + std::to_string((row - 1) * 16 + 8) +
           "><Click:L>";
}

std::string pointer(int x, int y) { return "<Pointer:" + std::to_string(x) + "," + std::to_string(y) + ">"; }

// The element list's row (columns 45 to 80), trailing blanks removed.
std::string listRow(int row)
{
    std::string text = screenText(row, 45, 80);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

std::vector<uint8_t> framebuffer() { return {framebufferPixels(), framebufferPixels() + framebufferWidth * framebufferHeight}; }

class MousePoints : public HomeSession {
protected:
    MousePoints() : HomeSession("XDG_CONFIG_HOME", "config") {}
    // Runs the keys after the title screen, with the setting switched on first when `on`.
    int runWith(bool on, const std::string& keys) { return run("<Enter>" + (on ? mousePoints : "") + keys); }
};

// Main menu rows: 3 "Optische Bank löschen" (where the marker starts), 7 "Anfangsvektoren
// bestimmen"; the element list stands from column 45 on.
TEST_F(MousePoints, AClickRunsTheMenuRowUnderThePointer)
{
    EXPECT_EQ(runWith(true, clickOnCell(10, 7)), 3);
    EXPECT_EQ(screenRow(1), " 1 Anfangsvektor");
    // Off: the click is Enter on the marked row, which asks before clearing the bench.
    EXPECT_EQ(runWith(false, clickOnCell(10, 7)), 3);
    EXPECT_EQ(screenRow(22), "Soll die optische Bank wirklich gelöscht werden? j/n");
    // On, beside the menu (on the element list, in the key help below): nothing; the keys still
    // work afterwards, and the row clicked last is where the marker stays.
    EXPECT_EQ(runWith(true, clickOnCell(50, 7) + clickOnCell(10, 23) + "<Snap>" + clickOnCell(3, 8) + "<Esc><Enter>"),
              3);
    const std::vector<std::string> menu = snap("snap-001.txt");
    EXPECT_EQ(menu[2], "» Optische Bank löschen                     Keine Elemente");
    EXPECT_EQ(menu[6], "  Anfangsvektoren bestimmen");
    EXPECT_EQ(screenRow(8), "» Zeichnen");
}

// The other selections: the add menu (row 8 "Blende"), the Extras page (row 5 "Maus zeigt"
// itself) and the refractive-index list of the plate (screen rows 8 to 16 in columns 50 to 80;
// row 16 "eigene Eingabe" asks for the index).
TEST_F(MousePoints, OtherSelectionsRunTheRowUnderThePointer)
{
    EXPECT_EQ(runWith(true, entry(2) + clickOnCell(5, 8)), 3);
    EXPECT_EQ(screenRow(2), "│              Blende             │");
    EXPECT_EQ(runWith(true, "<F10>" + clickOnCell(8, 5) + "<Snap>"), 3);
    EXPECT_EQ(snap("snap-001.txt")[4], "» Maus zeigt                     aus");
    // The click on "eigene Eingabe" leaves the screen that eight steps down and Enter leave.
    const std::string plate = entry(2) + "<Down><Down><Enter><Enter>";
    EXPECT_EQ(runWith(true, plate + repeatKeys("<Down>", 8) + "<Enter>"), 3);
    const std::string byKeys = textScreenUtf8();
    EXPECT_EQ(screenText(16, 50, 65), " Brechungsindex=");
    EXPECT_EQ(runWith(true, plate + clickOnCell(55, 16)), 3);
    EXPECT_EQ(textScreenUtf8(), byKeys);
    // A click beside the list picks nothing; off, a click takes the marked first medium and the
    // dialog asks for the diameter.
    EXPECT_EQ(runWith(true, plate + clickOnCell(45, 16)), 3);
    EXPECT_EQ(screenText(8, 50, 60), "» Borkron B");
    EXPECT_EQ(runWith(false, plate + clickOnCell(55, 16)), 3);
    EXPECT_EQ(screenRow(6), "Durchmesser der Platte: φ=    50.0000");
}

// The table of initial vectors: row 3 is vector 1, columns 5-13 its height, 17-25 its angle;
// row 4 the buttons "Hauptmenü" and "Anzahl". The selected cell is light red on light grey.
TEST_F(MousePoints, AClickSelectsTheCellOfTheVectorsAndASecondEditsIt)
{
    const std::string vectors = entry(5);
    EXPECT_EQ(runWith(true, vectors + clickOnCell(20, 3)), 3);
    EXPECT_EQ(screenAttribute(17, 3), 0x7C);
    EXPECT_EQ(screenAttribute(25, 3), 0x7C);
    EXPECT_EQ(screenAttribute(5, 3), 0x0E);
    // Beside the cells: nothing changes.
    EXPECT_EQ(runWith(true, vectors + clickOnCell(20, 3) + clickOnCell(40, 3) + clickOnCell(20, 10)), 3);
    EXPECT_EQ(screenAttribute(17, 3), 0x7C);
    // The selected cell clicked again is edited; the angle typed is the table's.
    EXPECT_EQ(runWith(true, vectors + clickOnCell(20, 3) + clickOnCell(20, 3) + "<Snap>2<Enter>"), 3);
    EXPECT_EQ(snap("snap-001.txt")[4], "Winkel=     0.0000");
    EXPECT_EQ(screenRow(3), " 1.      0.00        2.00°");
    // "Hauptmenü" clicked twice goes back to the main menu.
    EXPECT_EQ(runWith(true, vectors + clickOnCell(6, 4) + clickOnCell(6, 4)), 3);
    EXPECT_EQ(screenRow(1), "B R E L U X   --   O P T I S C H E   B A N K");
    // Off: a click is Enter on the selected height of vector 1.
    EXPECT_EQ(runWith(false, vectors + clickOnCell(20, 3)), 3);
    EXPECT_EQ(screenRow(5), "Abstand=     0.0000");
}

// The picture's world runs from -5 to 645 across pixels 0 ... 639 and from 0 to 355 down pixels
// 0 ... 349. Pixel 103 is x 103 * 650 / 639 - 5 = 99.77, the cursor's column 100; pixel row 100
// is y 100 * 355 / 349 = 101.7, cursor row 102, height (175 - 102) * y scale 1 = 73.
TEST_F(MousePoints, AClickOnTheDrawingMovesTheCursorThere)
{
    EXPECT_EQ(runWith(true, lensAt300 + entry(6) + pointer(103, 100) + "<Click:L>"), 3);
    EXPECT_EQ(drawingScreenReadout(), "100.00 , 73.00");
    // A second click, without motion in between, at the picture's last pixel (639 is x 645, the
    // cursor's last column 640; row 349 is y 355, cursor row 350, height -175).
    EXPECT_EQ(runWith(true, lensAt300 + entry(6) + pointer(103, 100) + "<Click:L>" + pointer(639, 349) + "<Click:L>"), 3);
    EXPECT_EQ(drawingScreenReadout(), "640.00 , -175.00");
    // Off: the click is Enter, which picks the lens; the cursor stays at the top left corner.
    EXPECT_EQ(runWith(false, lensAt300 + entry(6) + pointer(103, 100) + "<Click:L><Snap>"), 3);
    EXPECT_EQ(drawingScreenReadout(), "0.00 , 175.00");
}

// The lens at 300 is drawn at x 300 (pixel 300 * 639 / 650 + 5 * 639 / 650 = 299.8, pixel 300).
// A press at pixel 302 (x 302.2, column 302) lies on it: the grab puts the cursor on the lens
// (column 300), two columns left of the pointer. Pixel 402 is x 403.9, column 404, less the two:
// the lens goes to 402. Pixel row 200 is y 203.4, cursor row 203.
TEST_F(MousePoints, DraggingAnElementMovesItLiveAndOneUndoTakesItBack)
{
    const std::string drag = pointer(302, 200) + "<Press:L>" + pointer(350, 200) + pointer(402, 200) + "<Release:L>";
    EXPECT_EQ(runWith(true, lensAt300 + entry(6) + drag + "<Esc><Enter>"), 3);
    EXPECT_EQ(listRow(3), " 1:   402  Dünne Linse");
    // The same as the select key and the cursor keys give: to column 302 and row 203, "0", to
    // column 402 (20 steps of 15, 2 of 1; 6 of 15, 2 of 5, 2 of 1; 40 down of 5, 3 of 1), "0".
    const std::string keys = repeatKeys("<C-Right>", 20) + "66" + repeatKeys("<Down>", 40) + "222" + "0" +
                             repeatKeys("<C-Right>", 6) + "<Right><Right>66" + "0";
    EXPECT_EQ(runWith(true, lensAt300 + entry(6) + keys), 3);
    const std::vector<uint8_t> byKeys = framebuffer();
    const std::string readoutByKeys = drawingScreenReadout();
    EXPECT_EQ(runWith(true, lensAt300 + entry(6) + drag), 3);
    EXPECT_EQ(framebuffer(), byKeys);
    EXPECT_EQ(drawingScreenReadout(), readoutByKeys);
    EXPECT_EQ(readoutByKeys, "402.00 , -28.00");
    // F5 on the drawing screen takes the whole drag back as one move: the picture is the one
    // before it, with the cursor where the drag left it (column 402: a click on pixel 400, x 401.9).
    EXPECT_EQ(runWith(true, lensAt300 + entry(6) + pointer(400, 200) + "<Click:L>"), 3);
    const std::vector<uint8_t> before = framebuffer();
    EXPECT_EQ(runWith(true, lensAt300 + entry(6) + drag + "<F5>"), 3);
    EXPECT_EQ(framebuffer(), before);
    // In the main menu the first F5 undoes the move, the second the lens itself.
    EXPECT_EQ(runWith(true, lensAt300 + entry(6) + drag + "<Esc><Enter><F5>"), 3);
    EXPECT_EQ(listRow(3), " 1:   300  Dünne Linse");
    EXPECT_EQ(runWith(true, lensAt300 + entry(6) + drag + "<Esc><Enter><F5><F5>"), 3);
    EXPECT_EQ(listRow(3), "Keine Elemente");
}

// A press on the lens and its release without motion in between only point at it: the lens at
// 300.4 (drawn at column 300.4; the select key would put it on the cursor's column 300) stays
// where it is, nothing is there to undo, and the picture is the one of the cursor keys taking
// the cursor to the click (pixel 302, 200: column 302, row 203, as above).
TEST_F(MousePoints, AClickOnAnElementMovesItNot)
{
    const std::string lens = entry(2) + "<Enter><Enter><Enter>300.4<Enter><Esc>";
    EXPECT_EQ(runWith(true, lens + entry(6) + repeatKeys("<C-Right>", 20) + "66" + repeatKeys("<Down>", 40) + "222"), 3);
    const std::vector<uint8_t> byKeys = framebuffer();
    EXPECT_EQ(runWith(true, lens + entry(6) + pointer(302, 200) + "<Click:L>"), 3);
    ASSERT_EQ(elementCount(), 1u);
    EXPECT_EQ(bench().head->position, 300.4);
    EXPECT_EQ(drawingScreenReadout(), "302.00 , -28.00");
    EXPECT_EQ(framebuffer(), byKeys);
    EXPECT_EQ(runWith(true, lens + entry(6) + pointer(302, 200) + "<Click:L><F5><Esc><Enter><F5>"), 3);
    EXPECT_EQ(listRow(3), "Keine Elemente");
    // The select key twice puts it on the cursor's column.
    EXPECT_EQ(runWith(true, lens + entry(6) + repeatKeys("<C-Right>", 20) + "00"), 3);
    EXPECT_EQ(bench().head->position, 300.0);
}

// A press away from every symbol (pixel 150, x 147.6: 150 columns from the lens) drags the
// cursor only; it ends where the button is let go (pixel 200: x 198.4, column 198).
TEST_F(MousePoints, APressBesideTheElementsMovesOnlyTheCursor)
{
    const std::string drag = pointer(150, 200) + "<Press:L>" + pointer(200, 200) + "<Release:L>";
    EXPECT_EQ(runWith(true, lensAt300 + entry(6) + drag), 3);
    EXPECT_EQ(drawingScreenReadout(), "198.00 , -28.00");
    EXPECT_EQ(runWith(true, lensAt300 + entry(6) + drag + "<Esc><Enter>"), 3);
    EXPECT_EQ(listRow(3), " 1:   300  Dünne Linse");
}

// Without the setting the pointer's place changes nothing at all: the same clicks and drags
// with and without pointer tokens leave the same screens.
TEST_F(MousePoints, WithoutTheSettingThePointerChangesNothing)
{
    struct Case {
        const char* what;
        std::string keys;  // with %P where pointer tokens go
    };
    const Case cases[] = {
        {"main menu", "%P<Click:L>%P<Esc>j"},
        {"vectors", entry(5) + "%P<Click:L>%P<Click:L>3<Enter><Esc>"},
        {"drawing", lensAt300 + entry(6) + "%P<Press:L>%P<Mouse:80,0>%P<Release:L><Right>%P<Click:L>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto with = [&](const std::string& token) {
            std::string keys = c.keys;
            for (std::size_t at = keys.find("%P"); at != std::string::npos; at = keys.find("%P"))
                keys.replace(at, 2, token);
            return keys;
        };
        EXPECT_EQ(runWith(false, with("")), 3);
        const std::vector<std::string> plain = snap("final.txt");
        const std::vector<uint8_t> plainPicture = framebuffer();
        EXPECT_EQ(runWith(false, with(pointer(302, 120))), 3);
        EXPECT_EQ(snap("final.txt"), plain);
        EXPECT_EQ(framebuffer(), plainPicture);
    }
}

} // namespace
