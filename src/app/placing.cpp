/*
 * Puts elements on the bench, moves them and takes them off, with the dialogs and messages around
 * these steps. Typed numbers for moving and removing pass through one lookup that reports bad
 * ones, and a place that overlaps is refused by the bench and then reported here. The dialogs
 * record a successful change in the history; the plain insert, remove and move functions do not,
 * so their callers must do it where it is wanted.
 */
#include "app/placing.h"

#include "bench/history.h"
#include "bench/placement.h"
#include "platform/backend.h"
#include "platform/cp437.h"
#include "platform/textscreen.h"
#include "ui/format.h"
#include "ui/screen.h"

#include <string>

namespace {

constexpr std::size_t maxLabelLength = 25;

// "Überschneidung: " / name + " wurde nicht eingebaut|verschoben" for the notice pause.
void reportOverlap(const Element* element, Placing placing)
{
    messageWindow();
    setTextColour(Colour::LightCyan);
    writeLine(cp437("Überschneidung: "));
    writeText(withoutControlBytes(element->name) + " wurde nicht " + (placing == Placing::New ? "eingebaut" : "verschoben"));
    pauseMilliseconds(noticePauseMs);
    messageWindow();
    setTextColour(Colour::Yellow);
}

// "Element Nr." N suffix in the message area; it stays on the screen after the pause.
void reportNumber(int16_t number, std::string_view suffix)
{
    messageWindow();
    setTextColour(Colour::LightCyan);
    writeText("Element Nr." + std::to_string(number) + std::string(suffix));
    pauseMilliseconds(noticePauseMs);
    setTextColour(Colour::Yellow);
}

// Element number `number`, or nullptr after telling the user why there is none.
const Element* numberedElement(int16_t number)
{
    // Zero and negative numbers get a message of their own; a positive number that is not on the
    // bench is reported after the lookup.
    if (number <= 0) {
        reportNumber(number, ": falsche Eingabe");
        return nullptr;
    }
    const Element* x = elementNumber(number);
    if (!x)
        reportNumber(number, " nicht vorhanden!");
    return x;
}

} // namespace

bool insertElement(Element* element, Placing placing, Report report)
{
    // A refused element is not linked in, so it stays with the caller, with Report::Silent as
    // well.
    bool inserted = linkElement(element);
    if (!inserted && report == Report::Shown)
        reportOverlap(element, placing);
    return inserted;
}

bool enterPosition(Element* element, std::string_view label)
{
    label = label.substr(0, std::min(label.size(), maxLabelLength));
    setTextColour(Colour::LightRed);
    writeLine("Position " + std::string(label));
    // The row below the heading is taken before the element list is drawn, because that moves the
    // cursor. The dialog window then ends at column 44 and leaves the list beside it alone.
    int top = cursorScreenRow();
    showElementList();
    setTextWindow(1, top, 44, screenRows);
    clearScreen();
    bool inserted = false;
    for (;;) {
        // The entry goes straight into the record, so a refused position stays in it when the user
        // gives up.
        readReal("auf der optischen Bank= ", element->position);
        inserted = insertElement(element, Placing::New, Report::Shown);
        // Set again because the overlap report switches to the message window; the question
        // belongs in row 2 of the dialog.
        setTextWindow(1, top, 44, screenRows);
        gotoXY(1, 2);
        if (inserted) {
            recordAdded(element, elementStepName(element, cp437(" hinzugefügt")));
            break;
        }
        setTextColour(Colour::LightRed);
        writeText("Neue Position eingeben? j/n ");
        bool again = askYesNo();
        deleteLine();
        if (!again)
            break;
        gotoXY(1, 1);
    }
    setTextColour(Colour::Yellow);
    fullScreenWindow();
    return inserted;
}

Element* removeElement(int16_t number, Report removal)
{
    const Element* x = numberedElement(number);
    if (!x)
        return nullptr;
    // The record is off the bench from here on and passes to the caller.
    Element* removed = unlinkElement(x);
    if (removal == Report::Shown)
        reportNumber(number, cp437(" gelöscht!"));
    return removed;
}

bool moveElement(const Element* element, double newPosition) { return moveElementTo(element, newPosition); }

bool moveElementByNumber()
{
    int16_t number = 0;
    readInteger("Verschieben des Elementes Nr. ", number);
    const Element* moving = numberedElement(number);
    messageWindow();
    bool moved = false;
    if (moving) {
        // The element stays on the bench while the new position is asked; a refused place
        // leaves it between its old neighbours: same place, same number.
        const double oldPosition = moving->position;
        // The old position is read before the move, as the history step needs it afterwards; it
        // also presets the new entry.
        setTextColour(Colour::Green);
        writeLine("Alte Position: " + numberText(oldPosition, 5, 2, 20));
        double position = oldPosition;
        readReal("Neue Position: ", position);
        moved = moveElementTo(moving, position);
        if (moved)
            recordMoved(moving, oldPosition, elementStepName(moving, " verschoben"));
        else
            reportOverlap(moving, Placing::Moved);
    }
    showElementList();
    return moved;
}

void deleteElement()
{
    int16_t number = 0;
    readInteger(cp437("Löschen des Elementes Nr. "), number);
    // Only a number that is on the bench is asked about. Any other skips the question and reaches
    // removeElement, which reports it and returns nullptr, so nothing is recorded.
    if (number > 0 && elementNumber(number) &&
        !confirmedWhenAsking("Element Nr." + std::to_string(number) + cp437(" wirklich löschen? j/n "))) {
        reportNumber(number, cp437(" nicht gelöscht"));
        showElementList();
        return;
    }
    Element* removed = removeElement(number, Report::Shown);
    if (removed)
        recordRemoved(removed, "Element " + std::to_string(number) + cp437(" gelöscht"));
    showElementList();
}
