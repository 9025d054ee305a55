#include "app/matrices.h"

#include "bench/lightpath.h"
#include "bench/placement.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/resets.h"
#include "platform/textscreen.h"
#include "ui/format.h"
#include "ui/keysource.h"
#include "ui/screen.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

RayMatrix theSystemMatrix = identityMatrix;

constexpr int entryWidth = 14;
constexpr int entryDecimals = 6;
// Two entries of this width, the blank before each included, and the frame still fit one
// 80-column line.
constexpr int widestEntry = 38;
// The widest number of a page header; a header wraps at most once.
constexpr int headerNumberWidth = 12;
// The rows above "Weiter mit Tastendruck" in row 25.
constexpr int pageRows = screenRows - 1;

// One matrix entry in its field, a blank before it; a word where no number can be shown.
std::string entryText(double value) { return columnText(value, entryWidth, entryDecimals, widestEntry); }

std::string headerNumber(double value, int width) { return numberText(value, width, 2, headerNumberWidth); }

void writeColoured(int colour, std::string_view text)
{
    setTextColour(colour);
    writeText(text);
}

const ResetRegistration registration{ResetLayer::App, "matrices", resetMatrices};

} // namespace

void writeMatrix(const RayMatrix& matrix)
{
    const std::string blanks(29, ' ');
    writeLine(cp437("┌") + blanks + cp437("┐"));
    writeLine(cp437("│") + entryText(matrix.a) + entryText(matrix.b) + cp437(" │"));
    writeLine(cp437("│") + entryText(matrix.c) + entryText(matrix.d) + cp437(" │"));
    writeLine(cp437("└") + blanks + cp437("┘"));
}

SystemProduct systemProduct(bool stopOnKey)
{
    SystemProduct product;
    product.end = walkLightPath([&](const PathPassage& p) {
        if (stopOnKey && keyPressed())
            return false;
        RayMatrix next = product.matrix;
        multiplyPassage(p.matrix, p.distance, next);
        if (!matrixFinite(next)) {
            product.overflow = true;
            return false;
        }
        product.matrix = next;
        ++product.passages;
        return true;
    });
    return product;
}

std::string systemProductNotice(const SystemProduct& product)
{
    if (product.overflow)
        return cp437("Abbruch: Zahlenbereich überschritten; Produkt bis zum Element davor.");
    if (product.end == PathEnd::Limit)
        return cp437("Abbruch nach " + std::to_string(lightPathPassageLimit) + " Durchgängen: der Lichtweg endet nicht.");
    return {};
}

void computeSystemMatrix()
{
    fullScreenWindow();
    // A key stays waiting and answers the prompt below.
    const SystemProduct product = systemProduct(true);
    theSystemMatrix = product.matrix;

    clearScreen();
    writeLine("Gesamtmatrix des optischen Systems:");
    writeLine();
    writeMatrix(theSystemMatrix);
    if (const std::string notice = systemProductNotice(product); !notice.empty()) {
        writeLine();
        writeColoured(Colour::LightCyan, notice);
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
        const std::string header = integerText(count + 1, 2) + ":  " + withoutControlBytes(e->name) + " der Dicke " +
                                   headerNumber(e->thickness, 5) + " bei Position " +
                                   headerNumber(e->position, 5) + cp437(", φ ") +
                                   headerNumber(2.0 * e->halfAperture, 6);
        // The header's rows (a long name wraps it), the matrix and a blank row: a page takes
        // the elements that fit above its last row, so it never scrolls.
        const int headerRows = std::max<int>(1, (static_cast<int>(header.size()) + screenColumns - 1) / screenColumns);
        if (count > 0 && whereY() - 1 + headerRows + 5 > pageRows) {
            pressAnyKey();
            clearScreen();
        }
        ++count;
        writeText(header);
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
