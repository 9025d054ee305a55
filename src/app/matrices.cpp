#include "app/matrices.h"

#include "bench/lightpath.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/textscreen.h"
#include "ui/format.h"
#include "ui/keysource.h"
#include "ui/screen.h"

#include <cmath>
#include <string>

namespace {

RayMatrix theSystemMatrix = identityMatrix;

constexpr int entryWidth = 14;
constexpr int entryDecimals = 6;
// Two entries of this width and the frame still fit one 80-column line.
constexpr std::size_t widestEntry = 38;
constexpr int elementsPerPage = 4;

// One matrix entry in its field: the number, or a notice where no number can be shown.
std::string entryText(double value)
{
    if (std::isnan(value))
        return rightAligned(cp437("undefiniert"), entryWidth);
    std::string text;
    if (std::isfinite(value))
        text = fixed(value, entryWidth, entryDecimals);
    if (!std::isfinite(value) || text.size() > widestEntry)
        return rightAligned(cp437(value < 0 ? "-Überlauf" : "Überlauf"), entryWidth);
    return text;
}

void writeColoured(int colour, std::string_view text)
{
    setTextColour(colour);
    writeText(text);
}

} // namespace

void writeMatrix(const RayMatrix& matrix)
{
    const std::string blanks(29, ' ');
    writeLine(cp437("┌") + blanks + cp437("┐"));
    writeLine(cp437("│") + entryText(matrix.a) + entryText(matrix.b) + cp437(" │"));
    writeLine(cp437("│") + entryText(matrix.c) + entryText(matrix.d) + cp437(" │"));
    writeLine(cp437("└") + blanks + cp437("┘"));
}

void computeSystemMatrix()
{
    fullScreenWindow();
    theSystemMatrix = identityMatrix;
    bool overflow = false;
    PathEnd end = walkLightPath([&](const PathPassage& p) {
        if (keyPressed())  // the key stays waiting and answers the prompt below
            return false;
        RayMatrix next = theSystemMatrix;
        multiplyPassage(p.matrix, p.distance, next);
        if (!matrixFinite(next)) {
            overflow = true;
            return false;
        }
        theSystemMatrix = next;
        return true;
    });

    clearScreen();
    writeLine("Gesamtmatrix des optischen Systems:");
    writeLine();
    writeMatrix(theSystemMatrix);
    if (overflow || end == PathEnd::Limit) {
        writeLine();
        writeColoured(Colour::LightCyan,
                      overflow ? cp437("Abbruch: Zahlenbereich überschritten; Produkt bis zum Element davor.")
                               : cp437("Abbruch nach " + std::to_string(lightPathPassageLimit) +
                                       " Durchgängen: der Lichtweg endet nicht."));
        setTextColour(Colour::Yellow);
    }
    pressAnyKey();
}

void showElementMatrices()
{
    fullScreenWindow();
    clearScreen();
    int count = 0;
    for (const Element* e = bench().head; e; e = e->next) {
        if (count > 0 && count % elementsPerPage == 0) {
            pressAnyKey();
            clearScreen();
        }
        ++count;
        writeText(integerText(count, 2) + ":  " + e->name + " der Dicke " + fixed(e->thickness, 5, 2) +
                  " bei Position " + fixed(e->position, 5, 2) + cp437(", φ ") +
                  fixed(2.0 * e->halfAperture, 6, 2));
        // A line of exactly 80 characters has already wrapped; a second line end would
        // push the page over the screen's bottom.
        if (whereX() != 1)
            writeLine();
        writeMatrix(e->matrixForward);
        writeLine();
    }
    if (count == 0) {
        writeColoured(Colour::LightCyan, "Keine Elemente vorhanden");
        writeLine();
        setTextColour(Colour::Yellow);
    }
    gotoXY(1, 25);
    writeColoured(Colour::White, cp437("Weiter mit Tastendruck -> Hauptmenü"));
    setTextColour(Colour::Yellow);
    readKeyEvent();
}

const RayMatrix& systemMatrix() { return theSystemMatrix; }

void resetMatrices() { theSystemMatrix = identityMatrix; }
