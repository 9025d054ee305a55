/*
 * Asks for an element's parameters on a titled page, computes its ray matrices and hands the
 * filled element to enterPosition. Each value starts from a preset that the prompt takes by
 * reference. Where matrices are computed from entries they come back as an optional, and an empty
 * one brings a message and the question again, so dereferencing it after the loop is valid. Most
 * dialogs end in finish; the free matrix fills the element itself because its name and direction
 * come from the user.
 */
#include "app/elementdialogs.h"

#include "app/placing.h"
#include "bench/catalogue.h"
#include "platform/cp437.h"
#include "platform/lineinput.h"
#include "platform/textscreen.h"
#include "ui/screen.h"

#include <array>
#include <cmath>
#include <optional>
#include <string>

namespace {

// One row of the picker. The number inside the row text is only shown and n is what gets computed
// with, so a change to one needs the same change to the other.
struct Medium {
    const char* row;  // as shown, with its own two leading blanks
    double n;
};

// The order is the order on the screen, and the picked row is turned into an index here. Another
// medium also moves the row of the user's own entry, which chooseRefractiveIndex gives as a fixed
// 11.
constexpr std::array<Medium, 8> media{{
    {"  Borkron BK1       n= 1.51", 1.51},
    {"  Schwerkron SK1    n= 1.6102", 1.6102},
    {"  Flint F3          n= 1.6128", 1.6128},
    {"  Schwerflint SF4   n= 1.755", 1.755},
    {"  schwerstes Flint  n= 1.9", 1.9},
    {"  Quarzglas         n= 1.4588", 1.4588},
    {"  Diamant           n= 2.4173", 2.4173},
    {"  Wasser            n= 1.333", 1.333},
}};

// Refusals of entries that would give an infinite or undefined matrix.
constexpr const char* notFiniteMessage = "Matrix nicht endlich!";
// A thick lens of no power (afocal), shown in the place of the focal-length prompt.
constexpr const char* afocalLens = "Brennweite der Linse:       f=  unendlich";

// The middle text brings its own side bars, while width counts the columns between the corners.
// Frame and blank line fill rows 1 to 4, so what follows starts in row 5; thickLensDialog relies
// on this for its menu rows.
void writeTitle(std::string_view middleUtf8, int width)
{
    setTextColour(Colour::Yellow);
    clearScreen();
    std::string bar(static_cast<std::size_t>(width), '\xC4');
    writeLine("\xDA" + bar + "\xBF");
    writeLine(cp437(middleUtf8));
    writeLine("\xC0" + bar + "\xD9");
    writeLine();
}

// A refused entry, or a notice on the entries: the message on its own line in light cyan, then
// yellow again.
void refuse(std::string_view message)
{
    setTextColour(Colour::LightCyan);
    writeLine(message);
    setTextColour(Colour::Yellow);
}

// readReal repeated until `check` gives no message; `check` returns the CP437 message or "".
template <typename Check>
void readChecked(std::string_view promptUtf8, double& value, Check check)
{
    std::string prompt = cp437(promptUtf8);
    // The refused entry stays in value and goes back into readReal. The only way out is an empty
    // message, so on return the check has accepted value, and whatever the check stored belongs to
    // it.
    for (;;) {
        readReal(prompt, value);
        std::string message = check(value);
        if (message.empty())
            return;
        refuse(message);
    }
}

void readPlain(std::string_view promptUtf8, double& value)
{
    readReal(cp437(promptUtf8), value);
}

// The diameter of a curved element: |R| must exceed half of it (equality refused).
void readDiameterAgainstRadius(std::string_view promptUtf8, double& diameter, double radius)
{
    readChecked(promptUtf8, diameter, [radius](double d) {
        // The radius may be negative, hence its absolute value. For R = -300 a diameter of 50
        // passes (300 > 25), and 600 is refused since 300 > 300 is false.
        return std::fabs(radius) > d / 2.0 ? std::string() : cp437("φ/2 < R!");
    });
}

void setMatrices(Element* element, const ElementMatrices& m)
{
    element->matrixForward = m.forward;
    element->matrixBackward = m.backward;
}

// The fields every dialog sets the same way, then the position entry.
bool finish(Element* element, int16_t kind, const ElementMatrices& m, double thickness,
            double halfAperture, double position, std::string_view label)
{
    // The kind's fields are set first so that the values written after them stand. enterPosition
    // comes last because it puts the element on the bench, which needs the element complete; its
    // result is the dialog's result.
    setKindFields(*element, kind);
    setMatrices(element, m);
    element->thickness = thickness;
    element->halfAperture = halfAperture;
    element->position = position;
    return enterPosition(element, label);
}

// A line of up to 60 characters over a field of underscores; empty gives "Matrix".
std::string readName(std::string_view promptUtf8, std::size_t fieldWidth)
{
    setTextColour(Colour::LightRed);
    writeText(cp437(promptUtf8));
    // The start of the field is remembered before the underscores are written, so the cursor can
    // go back and the name is typed over them.
    int x = whereX(), y = whereY();
    setTextColour(Colour::Yellow);
    writeText(std::string(fieldWidth, '_'));
    gotoXY(x, y);
    std::string line = readLine(60);
    if (line.empty())
        return "Matrix";
    // The line may be longer than the field; what goes beyond fieldWidth is cut off. The text is
    // CP437, one byte to a character, so the cut cannot split one.
    return line.substr(0, fieldWidth);
}

// The four values m holds on entry are the ones the prompts start from, so the caller must set
// them first. The order is by rows: a and b are the upper row, c and d the lower.
void readMatrix(RayMatrix& m)
{
    readPlain("M[11]= ", m.a);
    readPlain("M[12]= ", m.b);
    readPlain("M[21]= ", m.c);
    readPlain("M[22]= ", m.d);
}

// The refractive-index picker of the thick lens and the plate: shows the media at the right
// and sets n to the chosen index (> 0).
void chooseRefractiveIndex(double& n)
{
    // The cursor is kept in screen coordinates because the window set next has coordinates of its
    // own. It is put back at the end, after the full screen is restored, so that the caller's
    // prompts go on where they stopped.
    int column = cursorScreenColumn(), line = cursorScreenRow();
    setTextWindow(50, 6, 80, 25);
    gotoXY(1, 1);
    setTextColour(Colour::Yellow);
    writeLine("Brechungsindex");
    writeLine();
    for (const Medium& medium : media)
        writeLine(medium.row);
    writeLine("  eigene Eingabe    n=...");
    writeLine();
    // Rows count within the window: heading in 1, blank in 2, the eight media in 3 to 10, the
    // user's own entry in 11. The choice counts from 1, so row 4 gives choice 2 and media[1] with
    // 1.6102, and choice 9 leads to the prompt.
    int choice = listPick(3, 11);
    if (choice <= static_cast<int>(media.size())) {
        n = media[static_cast<std::size_t>(choice - 1)].n;
    } else {
        // The prompt takes the chosen row's place: the picker left the cursor at its column 2.
        n = 1.5;
        for (;;) {
            readReal("Brechungsindex= ", n);
            // Zero and negative entries are asked again, so n is positive on both ways out of the
            // picker.
            if (n > 0.0)
                break;
            setTextColour(Colour::LightCyan);
            writeLine("Brechungsindex > 0!");
            setTextColour(Colour::Yellow);
        }
    }
    // Cleared while the picker's window is still set, so that only the list goes and the prompts
    // to its left stay.
    clearScreen();
    fullScreenWindow();
    gotoXY(column, line);
}

} // namespace

bool thinLensDialog(Element* element)
{
    writeTitle("│           Dünne Linse           │", 33);
    double f = 100.0;
    std::optional<ElementMatrices> m;
    // The check also computes the matrices, so m belongs to the accepted f. Zero is refused before
    // the calculation, and an f whose matrices are not finite is asked again.
    readChecked("Brennweite der Linse:  f= ", f, [&m](double value) {
        if (value == 0.0)
            return std::string("f <> 0!");
        m = thinLensMatrices(value);
        return m ? std::string() : std::string(notFiniteMessage);
    });
    double diameter = 50.0;
    readPlain("Durchmesser der Linse: φ= ", diameter);
    // The element keeps half the diameter: the preset 50 is stored as 25. The thickness of a thin
    // lens is 0, and 50.0 is the position offered first.
    return finish(element, ThinLens, *m, 0.0, diameter / 2.0, 50.0, "");
}

// The lens can be given by its two radii or by focal length and principal-plane distances; the
// menu decides which prompts the loop below shows. In both cases thickness and index are asked
// too.
bool thickLensDialog(Element* element)
{
    writeTitle("│           Dicke Linse           │", 33);
    writeLine(cp437("  Krümmungsradien eingeben"));
    writeLine(cp437("  Brennweite und Hauptebenenabstände eingeben"));
    int16_t row = 5;
    MenuChoice mode;
    // A request for help only shows the menu again, with row still at the line reached.
    do
        mode = menuSelect(5, 6, row, EscLabel::Continue);
    while (mode.helpWanted);
    bool radii = mode.choice == 1;
    messageWindow();
    fullScreenWindow();
    // Deletes the menu line that was not chosen: row 6 for radii, otherwise row 5. The chosen one
    // stays as a heading, and the prompts start in row 7 either way.
    gotoXY(1, radii ? 6 : 5);
    deleteLine();
    gotoXY(1, 7);

    // Builds a check for readChecked that refuses zero and names the symbol in its message, such
    // as "R1 <> 0!". The symbol is kept as a pointer, so it must outlive the check; the literals
    // passed here do.
    auto nonZero = [](const char* symbol) {
        return [symbol](double value) { return value == 0.0 ? std::string(symbol) + " <> 0!" : std::string(); };
    };
    // Declared outside the loop so that a round refused for its matrices starts the next one from
    // the values just entered.
    double r1 = 200.0, r2 = -200.0, f = 150.0, h1 = 5.0, h2 = -3.0, l = 15.0, n = 1.5;
    std::optional<ElementMatrices> m;
    for (;;) {
        if (radii) {
            readChecked("Linker Krümmungsradius     R1=  ", r1, nonZero("R1"));
            readChecked("Rechter Krümmungsradius    R2=  ", r2, nonZero("R2"));
        } else {
            readChecked("Brennweite der Linse:       f=  ", f, nonZero("f"));
            readPlain("linker Hauptebenenabstand:  h1= ", h1);
            readPlain("rechter Hauptebenenabstand: h2= ", h2);
        }
        readPlain("Dicke der Linse:            l=  ", l);
        for (;;) {
            chooseRefractiveIndex(n);
            // With radii an index of exactly 1 is refused and picked again. With f, h1 and h2
            // given, n does not enter the matrices, so 1 is accepted.
            if (!radii || n != 1.0)
                break;
            refuse("n <> 1!");  // a lens of the surrounding medium's index refracts nothing
        }
        // In the second form neither l nor n takes part in the matrices; l still becomes the
        // element's thickness.
        m = radii ? thickLensMatricesFromRadii(r1, r2, l, n) : thickLensMatrices(f, h1, h2);
        if (m)
            break;
        refuse(notFiniteMessage);
    }
    // c is the matrix element that carries the lens's power, so zero means no finite focal length.
    // This is a notice only: the lens is kept and the dialog goes on. It is limited to radii
    // because in the other form f was entered by the user.
    if (radii && m->forward.c == 0.0)
        refuse(afocalLens);
    double diameter = 50.0;
    readPlain("Durchmesser der Linse:      φ= ", diameter);
    // The label tells the user which point of the element the position refers to, here the left
    // principal plane.
    return finish(element, ThickLens, *m, l, diameter / 2.0, 100.0, "der linken Hauptebene ");
}

bool plateDialog(Element* element)
{
    writeTitle("│       Planparallele Platte      │", 33);
    double l = 15.0, n = 1.5;
    std::optional<ElementMatrices> m;
    // Thickness and index are judged together by the matrices, so a refusal asks for both again.
    for (;;) {
        readPlain("Dicke der Platte:       l= ", l);
        chooseRefractiveIndex(n);
        m = plateMatrices(l, n);
        if (m)
            break;
        refuse(notFiniteMessage);
    }
    double diameter = 50.0;
    readPlain("Durchmesser der Platte: φ= ", diameter);
    return finish(element, PlaneParallelPlate, *m, l, diameter / 2.0, 150.0, "des linken Randes ");
}

// Only zero is refused for the two indices; a negative one passes the checks. No diameter is
// asked: the half aperture is fixed at 500.
bool refractionDialog(Element* element)
{
    writeTitle("│             Brechung            │", 33);
    double n1 = 0.8, n2 = 1.0;
    std::optional<ElementMatrices> m;
    for (;;) {
        readChecked("linker Brechungsindex:  n1= ", n1,
                    [](double v) { return v == 0.0 ? std::string("n1 <> 0!") : std::string(); });
        readChecked("rechter Brechungsindex: n2= ", n2,
                    [](double v) { return v == 0.0 ? std::string("n2 <> 0!") : std::string(); });
        m = refractionMatrices(n1, n2);
        if (m)
            break;
        refuse(notFiniteMessage);
    }
    return finish(element, Refraction, *m, 0.0, 500.0, 25.0, "");
}

bool screenDialog(Element* element)
{
    writeTitle("│             Schirm              │", 33);
    // A screen changes neither height nor angle of a ray, hence identity matrices; its half
    // aperture is fixed.
    return finish(element, Screen, identityMatrices(), 0.0, 500.0, 500.0, "");
}

bool stopDialog(Element* element)
{
    writeTitle("│              Blende             │", 33);
    double diameter = 25.0;
    readPlain("Durchmesser der Blende:       φ= ", diameter);
    return finish(element, Stop, identityMatrices(), 0.0, diameter / 2.0, 400.0, "");
}

bool sphericalInterfaceDialog(Element* element)
{
    writeTitle("│       Sphärischer Übergang      │", 33);
    double r = 300.0, n1 = 1.0, n2 = 1.2;
    std::optional<ElementMatrices> m;
    // Each entry is checked for zero on its own; the loop then repeats all three when together
    // they give no finite matrices.
    for (;;) {
        readChecked("Krümmungsradius der Sphäre:   R= ", r,
                    [](double v) { return v == 0.0 ? std::string("R <> 0!") : std::string(); });
        readChecked("linker Brechungsindex:       n1= ", n1,
                    [](double v) { return v == 0.0 ? std::string("n1 <> 0!") : std::string(); });
        readChecked("rechter Brechungsindex:      n2= ", n2,
                    [](double v) { return v == 0.0 ? std::string("n2 <> 0!") : std::string(); });
        m = sphericalInterfaceMatrices(r, n1, n2);
        if (m)
            break;
        refuse(notFiniteMessage);
    }
    double diameter = 50.0;
    // Asked after the loop, when r is final, because the limit depends on it: with R = 300 the
    // diameter must stay below 600.
    readDiameterAgainstRadius("Durchmesser des Übergangs:    φ= ", diameter, r);
    return finish(element, SphericalInterface, *m, 0.0, diameter / 2.0, 200.0, "");
}

bool thermalLensDialog(Element* element)
{
    writeTitle("│         Thermische Linse        │", 33);
    double n0 = 2.3, j = -1.2, l = 10.0;
    std::optional<ElementMatrices> m;
    for (;;) {
        // The inner loop checks the signs of n0 and j, the outer one the finished matrices. Only a
        // pair that passes here gets as far as the thickness.
        for (;;) {
            // A negative index on the axis is no medium: refused as a zero is.
            readChecked("n0= ", n0, [](double v) {
                return v == 0.0 ? std::string("n0 <> 0!") : v < 0.0 ? std::string("n0 > 0!") : std::string();
            });
            readChecked("j=  ", j, [](double v) { return v == 0.0 ? std::string("j <> 0!") : std::string(); });
            // n0 is positive by now, so the test asks for a negative j: 2.3 and -1.2 give -2.76
            // and pass, 2.3 and 1.2 give 2.76 and are refused.
            if (n0 * j < 0.0)
                break;
            refuse("n0*j < 0!");
            // Both go back to their presets, a pair that passes, so the next prompts do not start
            // from the refused signs.
            n0 = 2.3;
            j = -1.2;
        }
        readPlain("Dicke der Linse:       l= ", l);
        m = thermalLensMatrices(n0, j, l);
        if (m)
            break;
        refuse(notFiniteMessage);  // asked again from n0, offering the values entered last
    }
    double diameter = 50.0;
    readPlain("Durchmesser der Linse: φ= ", diameter);
    return finish(element, ThermalLens, *m, l, diameter / 2.0, 250.0, "der linken Kante ");
}

bool sphericalMirrorDialog(Element* element)
{
    writeTitle("│        Sphärischer Spiegel      │", 33);
    double r = 400.0;
    std::optional<ElementMatrices> m;
    // As in the thin lens, the check stores the matrices of the accepted radius in m.
    readChecked("Krümmungsradius:          R= ", r, [&m](double value) {
        if (value == 0.0)
            return std::string("R <> 0!");
        m = sphericalMirrorMatrices(value);
        return m ? std::string() : std::string(notFiniteMessage);
    });
    double diameter = 50.0;
    readDiameterAgainstRadius("Durchmesser des Spiegels: φ= ", diameter, r);
    return finish(element, SphericalMirror, *m, 0.0, diameter / 2.0, 300.0, "");
}

bool planeMirrorDialog(Element* element)
{
    writeTitle("│          Ebener Spiegel         │", 33);
    double diameter = 50.0;
    readPlain("Durchmesser des Spiegels:     φ= ", diameter);
    // The identity leaves height and angle as they are; a flat mirror has no power.
    return finish(element, PlaneMirror, identityMatrices(), 0.0, diameter / 2.0, 350.0, "");
}

bool freeMatrixDialog(Element* element)
{
    writeTitle("│          Matrix         │", 25);
    double diameter = 100.0;
    readPlain("Durchmesser des Elementes:    φ= ", diameter);
    setTextColour(Colour::LightRed);
    writeLine(cp437("Eingabe der Matrix, die den Übergang eines"));
    writeLine("Strahles von links nach rechts beschreibt:");
    // The first matrix starts from the identity, an element without effect.
    RayMatrix forward = identityMatrix;
    readMatrix(forward);
    writeLine();
    setTextColour(Colour::LightRed);
    writeLine(cp437("Eingabe der Matrix, die den Übergang eines"));
    writeLine("Strahles von rechts nach links beschreibt:");
    // The second matrix starts from the first as entered, so an element that acts alike in both
    // directions needs no new numbers.
    RayMatrix backward = forward;
    readMatrix(backward);
    writeLine();
    double thickness = 0.0;
    readPlain("Dicke des Elementes:          l= ", thickness);
    setTextColour(Colour::LightRed);
    writeText("Dreht das Element die Strahlrichtung um? j/n: ");
    setTextColour(Colour::Yellow);
    bool reverses = askYesNo();
    writeLine();
    writeLine();
    std::string name = readName("Name des Elementes: ", maxNameLength);
    std::string shortName = readName("Namenskürzel des Elementes: ", maxShortNameLength);

    // Goes first so that the name, short name and direction factor from the user replace any that
    // belong to the kind.
    setKindFields(*element, FreeMatrix);
    element->name = name;
    element->shortName = shortName;
    // -1 marks an element that turns the ray back, as a mirror does; 1 lets it run on.
    element->directionFactor = reverses ? -1 : 1;
    element->matrixForward = forward;
    element->matrixBackward = backward;
    element->thickness = thickness;
    element->halfAperture = diameter / 2.0;
    element->position = 400.0;
    // The prompts above fill much of the page, so the position entry gets an empty one.
    clearScreen();
    bool inserted = enterPosition(element, "linken Randes ");
    writeLine();
    return inserted;
}

// Picks the dialog by kind code. An unknown code leaves the element untouched and gives the same
// false as a declined position, so the caller need not tell them apart.
bool runElementDialog(int16_t kind, Element* element)
{
    switch (kind) {
    case ThinLens: return thinLensDialog(element);
    case ThickLens: return thickLensDialog(element);
    case PlaneParallelPlate: return plateDialog(element);
    case Refraction: return refractionDialog(element);
    case Screen: return screenDialog(element);
    case Stop: return stopDialog(element);
    case SphericalInterface: return sphericalInterfaceDialog(element);
    case ThermalLens: return thermalLensDialog(element);
    case SphericalMirror: return sphericalMirrorDialog(element);
    case PlaneMirror: return planeMirrorDialog(element);
    case FreeMatrix: return freeMatrixDialog(element);
    default: return false;
    }
}
