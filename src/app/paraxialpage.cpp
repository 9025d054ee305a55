/*
 * Takes the paraxial data of the bench once and writes it to the text screen as one page, again
 * after each help page. The outcome of the light path picks the body: a path that ends shows its
 * total matrix, path and focal data, an endless one its round-trip matrix and stability, an
 * overflow just a notice. The writers print from the cursor downwards, so the order of their calls
 * is the layout. Optional values are dereferenced without a test of their own; the flags around
 * them must agree with what the calculation filled in.
 */
#include "app/paraxialpage.h"

#include "app/datapage.h"
#include "app/help.h"
#include "app/matrices.h"
#include "bench/paraxial.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/textscreen.h"
#include "ui/format.h"
#include "ui/keysource.h"
#include "ui/screen.h"

#include <cmath>
#include <string>

namespace {

constexpr int helpTopic = 0;  // info/info1.txt
constexpr int16_t helpPage = 1;
constexpr int numberWidth = 12;  // a blank and 4 decimals, as "   100.0000"
constexpr int widestNumber = 14;
// The longest labels, such as "  Bild der Quellenebene", take 23 columns, so a blank remains
// before the number. A longer label would push its numbers out of line with the headings.
constexpr int labelWidth = 24;
constexpr int besideBoxColumn = 34;  // right of a matrix box (31 columns) and two blanks

// A length or a scale in its column; an infinity as the word.
std::string numberColumn(double value)
{
    // Both infinities give the same word, without a sign, and it fills the same 12 columns as a
    // number, so the next column stays in place.
    if (std::isinf(value))
        return rightAligned("unendlich", numberWidth);
    return columnText(withoutSignOfZero(value, 4), numberWidth, 4, widestNumber);
}

// Counts bytes, so text with umlauts must already be in CP437, where each is one byte. A text
// longer than the width comes back uncut.
std::string padded(std::string text, std::size_t width)
{
    if (text.size() < width)
        text.append(width - text.size(), ' ');
    return text;
}

// Converts the noun itself, so callers pass UTF-8. Only 1 takes the singular: 2 gives "2
// Elementdurchgänge".
std::string counted(int64_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + cp437(n == 1 ? one : many);
}

// The box of a matrix with its determinant to the right of the box's first row.
void writeMatrixWithDeterminant(const RayMatrix& m, double determinant)
{
    // The rows before and after the box are kept because the determinant is written by going back
    // up; without the return to the row below, the next line would overwrite the box.
    const int top = whereY();
    writeMatrix(m);
    const int below = whereY();
    gotoXY(besideBoxColumn, top + 1);
    writeText("det M = " + plainNumber(determinant, 6));
    gotoXY(1, below);
}

// The label is converted here, but the text in after is written as it stands and must already be
// in CP437.
void writePoint(const char* label, const AxisPoint& p, const std::string& after = {})
{
    writeLine(padded(cp437(label), labelWidth) + numberColumn(p.distance) + numberColumn(p.position) + after);
}

void writeImageRow(const SourceImage& image)
{
    std::string after = cp437("   Maßstab") + numberColumn(image.magnification);
    // An image at infinity is called neither real nor virtual; the line below the row explains it
    // instead.
    if (!image.atInfinity)
        after += image.isVirtual ? " virtuell" : " reell";
    writePoint("  Bild der Quellenebene", image.point, after);
    if (image.atExitPlane)
        writeLine("  (B = 0: die Austrittsebene selbst ist eine Bildebene)");
    else if (image.atInfinity)
        writeLine("  (D = 0: das Bild liegt im Unendlichen)");
}

void writePathLines(const ParaxialData& d)
{
    // Returns before lastElement is dereferenced, since a path without passages has no element to
    // name.
    if (d.passages == 0) {
        putLine(Colour::LightCyan, cp437("Lichtweg: kein Element getroffen; M ist die Einheitsmatrix."));
        return;
    }
    std::string reversals = d.reversals == 0 ? "keine Umkehr" : counted(d.reversals, "Umkehr", "Umkehrungen");
    writeLine(cp437("Lichtweg: ") + counted(d.passages, "Elementdurchgang", "Elementdurchgänge") + ", " +
              reversals);
    writeLine(cp437("Ende:     Austrittsebene von ") + d.lastElement->name + " bei " + plainNumber(d.exitPlane, 4));
}

void writeFocalData(const ParaxialData& d)
{
    if (d.afocal) {
        writeLine(cp437("Afokales System (C = 0): keine Brennpunkte, Brennweiten unendlich"));
        writeLine(padded(cp437("  Winkelvergrößerung D"), labelWidth) + numberColumn(d.system.d));
        writeLine(padded(cp437("  Lateralvergrößerung A"), labelWidth) + numberColumn(d.system.a));
    }
    writeLine();
    writeLine(std::string(labelWidth, ' ') + rightAligned("Abstand", numberWidth) + rightAligned("Position", numberWidth));
    writeLine(cp437("Bildseitig (Abstand ab der Austrittsebene, ") + runningText(d.exitDirection) + "):");
    if (!d.afocal) {
        writePoint("  Brennpunkt F'", *d.backFocalPoint, "   f' =" + numberColumn(*d.efl));
        writePoint("  Hauptebene H'", *d.backPrincipalPlane);
        // With det M = 1 the nodal points coincide with the principal planes, so they get rows of
        // their own only when the media in front and behind differ.
        if (!d.determinantIsOne)
            writePoint("  Knotenpunkt N'", *d.backNodalPoint);
    }
    // The image row is written for afocal systems too; the object side after it consists of focal
    // data alone and is left out for them.
    writeImageRow(*d.image);
    if (d.afocal)
        return;
    writeLine(cp437("Objektseitig (Abstand ab der Lichtquelle, ") + runningText(d.sourceDirection) + "):");
    writePoint("  Brennpunkt F", *d.frontFocalPoint, "   f  =" + numberColumn(*d.frontEfl));
    writePoint("  Hauptebene H", *d.frontPrincipalPlane);
    if (!d.determinantIsOne)
        writePoint("  Knotenpunkt N", *d.frontNodalPoint);
}

void writeEndingPath(const ParaxialData& d)
{
    writeLine(cp437("Gesamtmatrix M (Lichtquelle bis Austrittsebene):"));
    writeMatrixWithDeterminant(d.system, d.determinant);
    writePathLines(d);
    if (d.passages == 0)
        return;
    writeFocalData(d);
    // Example: light starting in air and ending in glass of index 1.5 gives det M = 1/1.5, about
    // 0.667.
    if (!d.determinantIsOne)
        putLine(Colour::LightCyan, cp437("det M <> 1: verschiedene Medien vorn und hinten (det M = n vorn / n hinten)"));
}

void writeRoundTrip(const RoundTrip& t)
{
    writeLine(cp437("Lichtweg endlos: das Licht bleibt zwischen zwei umkehrenden Elementen."));
    // Both introductions are 12 characters long and the names are padded to 31, so the two "bei"
    // stand in the same column.
    writeLine(cp437("  Umkehr an ") + padded(t.start->name, 31) + "bei" + numberColumn(t.startPlane));
    writeLine(cp437("  und an    ") + padded(t.other->name, 31) + "bei" + numberColumn(t.other->position));
    writeLine("  " + counted(t.passages, "Elementdurchgang", "Elementdurchgänge") + " je Umlauf");
    writeLine();
    writeLine(cp437("Umlaufmatrix ab ") + plainNumber(t.startPlane, 4) + ", " + runningText(t.direction) + ":");
    const RayMatrix& m = t.matrix;
    writeMatrixWithDeterminant(m, m.a * m.d - m.b * m.c);
    // The trace does not depend on where the round trip starts, so neither does this verdict. For
    // two facing mirrors with nothing between them m = 2 * g1 * g2 - 1: L = 50 and R1 = R2 = 100
    // give g1 = g2 = 0.5, a product of 0.25 and m = -0.5, which is stable by both rules.
    writeLine(cp437("Halbe Spur  m = (A + D)/2 = ") + plainNumber(t.halfTrace, 4) + "   " + stabilityName(t.stable));
    putLine(Colour::Green, cp437("stabil für |m| < 1, grenzstabil für |m| = 1, sonst instabil"));
    if (!t.mirrorPair)
        return;
    writeLine();
    writeLine(cp437("Zwei Spiegel im Abstand L = ") + plainNumber(t.length, 4) +
              cp437(" (R > 0: hohl zum Licht hin):"));
    // Names cut so that the longest number still fits the line.
    writeLine(cp437("  g1 = 1 - L/R1 = ") + numberColumn(t.g1) + "   " + t.start->name.str().substr(0, 20) + " bei " +
              plainNumber(t.startPlane, 4));
    writeLine(cp437("  g2 = 1 - L/R2 = ") + numberColumn(t.g2) + "   " + t.other->name.str().substr(0, 20) + " bei " +
              plainNumber(t.other->position, 4));
    writeLine(cp437("  g1 * g2       = ") + numberColumn(t.g1 * t.g2) + cp437("   stabil für 0 < g1 * g2 < 1"));
}

void writePage(const ParaxialData& d)
{
    fullScreenWindow();
    clearScreen();
    setTextColour(Colour::Yellow);
    writeTitleFrame("      Kenndaten des Aufbaus      ");
    switch (d.outcome) {
    case PathOutcome::Ends:
        writeEndingPath(d);
        break;
    case PathOutcome::Endless:
        // An endless path can come without a round trip, so the optional is tested before it is
        // dereferenced.
        if (d.roundTrip)
            writeRoundTrip(*d.roundTrip);
        else
            putLine(Colour::LightCyan, cp437("Lichtweg endlos: kein Umlauf gefunden."));
        break;
    case PathOutcome::Overflow:
        putLine(Colour::LightCyan, cp437("Zahlenbereich überschritten: für diesen Lichtweg gibt es keine Kenndaten."));
        break;
    }
    writePageFooter();
}

} // namespace

void showParaxialPage()
{
    const ParaxialData data = currentParaxialData();
    for (;;) {
        writePage(data);
        // The key is consumed here, so the one that closes the page does not reach the menu as a
        // command.
        if (readKeyEvent().key != Key::F1)
            return;
        showHelp(helpTopic, helpPage);
    }
}
