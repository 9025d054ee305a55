/*
 * Asks for the wavelength and the input beam, then shows how a Gaussian beam runs along the light
 * path: a summary page first, then table pages. The answers go straight into the stored settings
 * through the setters, so showGaussBeamPage copies the old settings before asking; the copy serves
 * the undo record and the test whether saving is needed. The beam is computed again once the
 * questions are answered, and that one result feeds every page. The page writers only read it, and
 * the summary chooses its text by the beam's outcome.
 */
#include "app/gaussbeampage.h"

#include "app/datapage.h"
#include "app/extraspage.h"
#include "app/help.h"
#include "bench/gaussbeam.h"
#include "bench/history.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/textscreen.h"
#include "ui/format.h"
#include "ui/keysource.h"
#include "ui/screen.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int helpTopic = 0;  // info/info2.txt
constexpr int16_t helpPage = 2;
// Below the four heading lines of a table page, twenty rows end at row 24.
constexpr std::size_t rowsPerPage = 20;
constexpr std::size_t nameWidth = 15;
constexpr std::size_t mostWaistsShown = 3;

// A number right-aligned in a column of `width` with at least one blank before it; an
// infinity as the word.
std::string column(double value, int width, int decimals)
{
    // A flat wavefront, as at a waist, has an infinite radius. The sign of an infinity is dropped,
    // and the nine letters fit even the narrowest column in use, 10 wide.
    if (std::isinf(value))
        return rightAligned("unendlich", width);
    return rightAligned(numberText(withoutSignOfZero(value, decimals), 0, decimals, width - 1), width);
}

// Radii get six decimals and lengths four, since a beam radius is usually tiny against the
// distances along the bench.
std::string length(double value) { return plainNumber(value, 4); }
std::string radius(double value) { return plainNumber(value, 6); }

std::string nameOf(const Element* e) { return withoutControlBytes(e->name); }

// Cut or filled with blanks to `width`.
std::string padded(std::string text, std::size_t width)
{
    // Counts bytes, which are characters only because the text is CP437; with UTF-8 an umlaut
    // would shift the columns behind it.
    text.resize(width, ' ');
    return text;
}

// readReal until `accept` takes the value; otherwise `refusal` in light cyan and again.
void readAccepted(const char* promptUtf8, double& value, int decimals, const std::function<bool(double)>& accept,
                  const char* refusal)
{
    const std::string prompt = cp437(promptUtf8);
    for (;;) {
        readReal(prompt, value, decimals);
        // The test may also store the value: setWavelength is passed here, so the wavelength is
        // set by the very call that accepts it. A refused value stays in `value` and goes into the
        // next readReal.
        if (accept(value))
            return;
        putLine(Colour::LightCyan, cp437(refusal));
    }
}

// Only an endless path offers the choice of the eigenmode. Otherwise the waist is asked for and
// the stored eigenmode choice stays untouched, ready for a bench that is a resonator again.
void askSettings(bool endless)
{
    fullScreenWindow();
    setTextColour(Colour::Yellow);
    clearScreen();
    writeTitleFrame("           Gaußstrahl            ");
    writeLine(cp437("Alle Längen in Einheiten der Bank; die Wellenlänge im Vakuum:"));
    writeLine(cp437("0.000633 sind 633 nm (He-Ne-Laser), wenn die Bank in Millimetern ist."));
    writeLine();
    GaussBeamSettings s = gaussBeamSettings();
    readAccepted("Wellenlänge:                            ", s.wavelength, 6, setWavelength, "Wellenlänge > 0!");
    bool eigenmode = false;
    if (endless) {
        writeLine();
        writeLine(cp437("Eingangsstrahl (der Lichtweg ist endlos):"));
        const int choiceRow = whereY();
        writeLine(cp437("  Taille w0 und ihr Abstand von der Lichtquelle"));
        writeLine(cp437("  Eigenmode des Resonators"));
        // The menu opens on the stored choice: with choiceRow 10, a stored eigenmode starts it on
        // row 11.
        int16_t row = static_cast<int16_t>(s.eigenmode ? choiceRow + 1 : choiceRow);
        // A request for help only opens the menu again, on the row held in `row`.
        MenuChoice choice;
        do
            choice = menuSelect(choiceRow, choiceRow + 1, row, EscLabel::Continue);
        while (choice.helpWanted);
        // Any result other than 2 counts as the waist.
        eigenmode = choice.choice == 2;
        setEigenmodeInput(eigenmode);
        messageWindow();
        // The rows below were taken from the full screen, so its window must be back before the
        // cursor goes to them.
        fullScreenWindow();
        // Removes the line not chosen. If that is the first, the eigenmode line moves up into its
        // place, so either way the chosen line ends at choiceRow and one blank row follows.
        gotoXY(1, eigenmode ? choiceRow : choiceRow + 1);
        deleteLine();
        gotoXY(1, choiceRow + 2);
    }
    if (eigenmode)
        return;
    // This test only checks; radius and distance are stored together once both are entered. The
    // distance may have either sign.
    readAccepted(
        "Radius der Taille:                   w0= ", s.waistRadius, 6,
        [](double w) { return std::isfinite(w) && w > 0.0; }, "w0 > 0!");
    readReal(cp437("Abstand der Taille von der Lichtquelle: z0= "), s.waistDistance);
    setInputWaist(s.waistRadius, s.waistDistance);
}

// ---- the summary page ----

void writeSettingsLines(const GaussianBeam& b)
{
    writeLine(cp437("Wellenlänge ") + plainNumber(b.settings.wavelength, 6) + cp437(" (im Vakuum)"));
    // The second condition covers an eigenmode that was chosen but does not exist. On a path that
    // ends, a stored eigenmode choice has no effect, and the waist is shown.
    if (b.fromEigenmode || (b.settings.eigenmode && b.endless)) {
        writeLine(cp437("Eingangsstrahl: Eigenmode des Resonators"));
    } else {
        writeLine(cp437("Eingangsstrahl: Taille w0 = ") + radius(b.settings.waistRadius));
        writeLine(cp437("  im Abstand z0 = ") + length(b.settings.waistDistance) + " von der Lichtquelle");
        writeLine(cp437("  (z0 > 0: die Taille liegt in Laufrichtung hinter der Lichtquelle)"));
    }
    putLine(Colour::Green, cp437("Idealer Gaußstrahl (M² = 1); Blenden begrenzen ihn nicht. Winkel wie bei"));
    putLine(Colour::Green, cp437("den Strahlen, also det M = n vorn / n hinten: n = 1 an der Lichtquelle, in Glas"));
    putLine(Colour::Green, cp437("bleibt die Taille gleich und die Rayleighlänge wird n-mal so lang."));
    writeLine();
}

void writeOutgoingWaist(const GaussianBeam& b)
{
    // Needs at least one passage and a set outgoingWaist, as neither is checked here. The waist's
    // distance counts from the last exit plane, its position along the bench.
    const BeamPassage& last = b.passages.back();
    const BeamWaist& w = *b.outgoingWaist;
    writeLine(cp437("Ausgangsstrahl hinter ") + nameOf(last.element) + ",");
    writeLine(cp437("ab der Austrittsebene bei ") + length(last.exitPlane) + ", " + runningText(last.directionAfter) +
              ":");
    writeLine(cp437("  Taille            w0 = ") + column(w.radius, 14, 6));
    writeLine(cp437("  Abstand der Taille   = ") + column(w.distance, 14, 4) +
              cp437("   (< 0: vor der Austrittsebene)"));
    writeLine(cp437("  Position der Taille  = ") + column(w.position, 14, 4));
    writeLine(cp437("  Rayleighlänge     zR = ") + column(w.rayleighLength, 14, 4) +
              "   bei n = " + plainNumber(w.index, 6));
}

void writeEigenmode(const ResonatorMode& m)
{
    writeLine(cp437("Resonator: halbe Spur der Umlaufmatrix m = ") + plainNumber(m.trip.halfTrace, 4) + ", " +
              stabilityName(m.trip.stable));
    // Only Exists goes on past the switch; the other kinds give their reason and return, so
    // waists, mirror spots and Gouy phase are read for a real eigenmode alone.
    switch (m.kind) {
    case EigenmodeKind::Exists: break;
    case EigenmodeKind::Unstable:
        putLine(Colour::LightCyan, cp437("Keine Eigenmode: |m| > 1, kein Gaußstrahl kehrt nach einem Umlauf"));
        putLine(Colour::LightCyan, cp437("gleich wieder."));
        return;
    case EigenmodeKind::Marginal:
        putLine(Colour::LightCyan, cp437("Keine Eigenmode: bei |m| = 1 wäre sie unendlich breit oder schmal."));
        return;
    case EigenmodeKind::Identity:
        // The sign of the half trace tells the two matrices apart. A confocal resonator of two
        // mirrors has g1 = g2 = 0, hence m = 2 * 0 * 0 - 1 = -1 and the matrix -I.
        putLine(Colour::LightCyan, cp437("Keine einzelne Eigenmode: die Umlaufmatrix ist ") +
                                       (m.trip.halfTrace < 0.0 ? "-I" : "I") + cp437(", jeder Strahl kehrt"));
        putLine(Colour::LightCyan, cp437("nach einem Umlauf gleich wieder (so der konfokale Resonator, L = R)."));
        return;
    }
    writeLine(cp437("Eigenmode des Resonators:"));
    for (std::size_t i = 0; i < m.waists.size() && i < mostWaistsShown; ++i) {
        const BeamWaist& w = m.waists[i];
        writeLine(cp437("  Taille        w0 =") + column(w.radius, 12, 6) + "   bei" + column(w.position, 12, 4) +
                  "   zR =" + column(w.rayleighLength, 12, 4));
    }
    // Four waists give "eine weitere Taille", five give "2 weitere Taillen".
    if (m.waists.size() > mostWaistsShown)
        writeLine(m.waists.size() == mostWaistsShown + 1
                      ? std::string("  und eine weitere Taille")
                      : "  und " + std::to_string(m.waists.size() - mostWaistsShown) + " weitere Taillen");
    // The text before the name takes 57 columns, so a name cut to 20 ends at column 77.
    for (const MirrorSpot& spot : m.mirrors)
        writeLine(cp437("  Strahlradius  w  =") + column(spot.radius, 12, 6) + "   bei" + column(spot.plane, 12, 4) +
                  "   auf " + nameOf(spot.element).substr(0, 20));
    const double degrees = m.gouyPhase * 180.0 / std::numbers::pi;
    writeLine(cp437("  Gouy-Phase je Umlauf ") + plainNumber(degrees, 4) + " Grad (" + plainNumber(m.gouyPhase, 6) +
              " rad)");
}

void writeSummary(const GaussianBeam& b, bool saved)
{
    fullScreenWindow();
    setTextColour(Colour::Yellow);
    clearScreen();
    writeTitleFrame("           Gaußstrahl            ");
    writeSettingsLines(b);
    if (b.outcome == BeamOutcome::NoElement) {
        putLine(Colour::LightCyan, cp437("Lichtweg: kein Element getroffen; es gibt keinen Strahlverlauf zu zeigen."));
        writePageFooter();
        return;
    }
    if (b.endless) {
        if (b.resonator)
            writeEigenmode(*b.resonator);
        else
            putLine(Colour::LightCyan, cp437("Lichtweg endlos: kein Umlauf gefunden."));
        writeLine();
    }
    const std::string rows =
        b.passages.size() == 1 ? std::string("1 Zeile") : std::to_string(b.passages.size()) + " Zeilen";
    // Whatever the outcome, the caller makes table pages for all passages present. Undefined and
    // Overflow need failedAt set, since its name is read.
    switch (b.outcome) {
    case BeamOutcome::Defined:
        if (b.outgoingWaist) {
            writeOutgoingWaist(b);
            writeLine();
            writeLine(cp437("Tabelle längs des Lichtweges auf den nächsten Seiten: ") + rows + ".");
        } else if (b.fromEigenmode) {
            writeLine(cp437("Tabelle: die Eigenmode einmal um den Resonator, ") + rows + ".");
        } else {
            writeLine(cp437("Tabelle: der Strahl von der Lichtquelle einmal um den Resonator, ") + rows + ".");
        }
        break;
    case BeamOutcome::NoEigenmode:
        putLine(Colour::LightCyan, cp437("Ohne Eigenmode ist kein Strahl bestimmt; als Eingangsstrahl eine Taille"));
        putLine(Colour::LightCyan, cp437("wählen, um ihren Verlauf zu sehen."));
        break;
    case BeamOutcome::Undefined:
        putLine(Colour::LightCyan, cp437("Der Strahl endet vor ") + nameOf(b.failedAt) + cp437(": seine Matrix hat"));
        putLine(Colour::LightCyan, cp437("det M <= 0 und bildet keinen Gaußstrahl auf einen Gaußstrahl ab."));
        break;
    case BeamOutcome::Overflow:
        putLine(Colour::LightCyan, cp437("Zahlenbereich überschritten bei ") + nameOf(b.failedAt) +
                                       cp437(": dahinter ist kein Strahl bestimmt."));
        break;
    case BeamOutcome::NoElement: break;
    }
    if (!saved) {
        gotoXY(1, 24);
        putLine(Colour::LightCyan, cp437("Einstellungen nicht gespeichert: brelux.conf nicht schreibbar!"));
    }
    writePageFooter();
}

// ---- the table pages ----

void writeTablePage(const GaussianBeam& b, std::size_t first)
{
    fullScreenWindow();
    setTextColour(Colour::Yellow);
    clearScreen();
    const std::size_t count = b.passages.size();
    // `first` counts from 0 and must be below `count`. With 45 passages and first = 40, last is 45
    // and the title says 41 to 45.
    const std::size_t last = std::min(count, first + rowsPerPage);
    const std::string rows =
        "Zeilen " + std::to_string(first + 1) + " bis " + std::to_string(last) + " von " + std::to_string(count);
    std::string title = cp437("Gaußstrahl längs des Lichtweges");
    // The title has 31 characters; with the 23 of "Zeilen 41 bis 45 von 45" that leaves 25 blanks.
    // The subtraction is unsigned, so both texts together must not exceed 79.
    title += std::string(79 - title.size() - rows.size(), ' ') + rows;
    writeLine(title);
    putLine(Colour::Green, cp437("w Strahlradius (1/e²); R Radius der Wellenfront, > 0 divergent, < 0 konvergent;"));
    putLine(Colour::Green, cp437("ein: an der Eintrittsebene des Elementes, aus: an seiner Austrittsebene"));
    // The widths 3 + 2 + 15 + 10 + 11 + 13 + 11 + 13 make 78 columns and must match those of the
    // rows below.
    writeLine(rightAligned("Nr", 3) + "  " + padded("Element", nameWidth) + rightAligned("bei", 10) +
              rightAligned("w ein", 11) + rightAligned("R ein", 13) + rightAligned("w aus", 11) +
              rightAligned("R aus", 13));
    for (std::size_t i = first; i < last; ++i) {
        const BeamPassage& p = b.passages[i];
        writeLine(integerText(static_cast<long long>(i + 1), 3) + "  " + padded(nameOf(p.element), nameWidth) +
                  column(p.entryPlane, 10, 4) + column(p.entry.radius, 11, 6) + column(p.entry.curvature, 13, 4) +
                  column(p.exit.radius, 11, 6) + column(p.exit.curvature, 13, 4));
    }
    writePageFooter();
}

}  // namespace

void showGaussBeamPage()
{
    const GaussBeamSettings before = gaussBeamSettings();
    askSettings(currentGaussianBeam().endless);
    recordGaussBeamChange(before, cp437("Gaußstrahl"));
    // Unchanged settings count as saved, and the file is not written for them.
    const bool saved = sameGaussBeamSettings(before, gaussBeamSettings()) || saveExtras();
    const GaussianBeam beam = currentGaussianBeam();
    std::vector<std::size_t> tableStarts;
    // 45 passages give the starts 0, 20 and 40, so four pages with the summary; without passages
    // only the summary remains.
    for (std::size_t first = 0; first < beam.passages.size(); first += rowsPerPage)
        tableStarts.push_back(first);
    const std::size_t pages = 1 + tableStarts.size();
    for (std::size_t page = 0; page < pages;) {
        if (page == 0)
            writeSummary(beam, saved);
        else
            writeTablePage(beam, tableStarts[page - 1]);
        // Help leaves `page` as it is, so the same page is drawn again afterwards. Other keys
        // except Esc go forward, and past the last page the loop ends.
        const KeyEvent key = readKeyEvent();
        if (key.key == Key::F1)
            showHelp(helpTopic, helpPage);
        else if (key.key == Key::Esc)
            return;
        else
            ++page;
    }
}
