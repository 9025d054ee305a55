#include "app/placing.h"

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
void reportOverlap(const Element* element, bool isNew)
{
    messageWindow();
    setTextColour(Colour::LightCyan);
    writeLine(cp437("Überschneidung: "));
    writeText(element->name + " wurde nicht " + (isNew ? "eingebaut" : "verschoben"));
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

// An element taken out for a move; put back at its old place unless the move placed it,
// also when the program is ended while the new position is asked.
struct MovingElement {
    Element* element;
    double oldPosition;
    bool placed = false;
    ~MovingElement()
    {
        if (placed)
            return;
        element->position = oldPosition;
        relinkElement(element);
    }
};

} // namespace

bool insertElement(Element* element, bool isNew, bool report)
{
    bool inserted = linkElement(element);
    if (!inserted && report)
        reportOverlap(element, isNew);
    return inserted;
}

bool enterPosition(Element* element, std::string_view label)
{
    label = label.substr(0, std::min(label.size(), maxLabelLength));
    setTextColour(Colour::LightRed);
    writeLine("Position " + std::string(label));
    int top = cursorScreenRow();
    showElementList();
    setTextWindow(1, top, 44, screenRows);
    clearScreen();
    bool inserted = false;
    for (;;) {
        readReal("auf der optischen Bank= ", element->position);
        inserted = insertElement(element, true, true);
        setTextWindow(1, top, 44, screenRows);
        gotoXY(1, 2);
        if (inserted)
            break;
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

Element* removeElement(int16_t number, Element* element, bool reportRemoval, bool byNumber)
{
    Element* x = element;
    if (byNumber) {
        if (number <= 0) {
            reportNumber(number, ": falsche Eingabe");
            return nullptr;
        }
        x = elementNumber(number);
        if (!x) {
            reportNumber(number, " nicht vorhanden!");
            return nullptr;
        }
    }
    if (!x)
        return nullptr;
    unlinkElement(x);
    if (reportRemoval)
        reportNumber(number, cp437(" gelöscht!"));
    return x;
}

bool moveElement(Element* element, double newPosition, bool interactive)
{
    if (!interactive)
        return moveElementTo(element, newPosition);
    int16_t number = 0;
    readInteger("Verschieben des Elementes Nr. ", number);
    Element* moving = removeElement(number, nullptr, false, true);
    messageWindow();
    bool moved = false;
    if (moving) {
        // A refused place puts it back between its old neighbours: same place, same number.
        MovingElement guard{moving, moving->position};
        setTextColour(Colour::Green);
        writeLine("Alte Position: " + numberText(guard.oldPosition, 5, 2, 20));
        readReal("Neue Position: ", moving->position);
        moved = insertElement(moving, false, true);
        guard.placed = moved;
    }
    showElementList();
    return moved;
}

void deleteElement()
{
    int16_t number = 0;
    readInteger(cp437("Löschen des Elementes Nr. "), number);
    Element* removed = removeElement(number, nullptr, true, true);
    if (removed)
        releaseElementRecord(removed);
    showElementList();
}
