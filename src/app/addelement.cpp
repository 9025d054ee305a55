#include "app/addelement.h"

#include "app/elementdialogs.h"
#include "app/help.h"
#include "bench/catalogue.h"
#include "bench/model.h"
#include "bench/placement.h"
#include "platform/cp437.h"
#include "platform/resets.h"
#include "platform/textscreen.h"
#include "ui/screen.h"

#include <cstddef>
#include <string>

namespace {

void (*helpViewer)(int, int16_t) = showHelp;

constexpr int firstMenuRow = 3;
constexpr int lastMenuRow = 14;  // "Hauptmenü", also chosen by Esc
constexpr int helpTopicNewElement = 2;

void drawAddMenu()
{
    setTextColour(Colour::Yellow);
    clearScreen();
    writeLine(cp437("Hinzufügen eines Elementes"));
    writeLine();
    for (const KindInfo& info : kindTable())
        writeLine(std::string("  ") + info.menuEntry);
    writeLine(cp437("  Hauptmenü"));
    writeLine();
    writeLine();
}

// A new record until the bench owns it; released when the dialog gives it up, and also when
// the program is ended while the dialog waits.
struct PendingRecord {
    Element* element;
    ~PendingRecord()
    {
        if (element)
            releaseElementRecord(element);
    }
};

void reportNoMemory()
{
    messageWindow();
    setTextColour(Colour::White);
    writeLine(cp437("Kein Platz für weitere Elemente!"));
    setTextColour(Colour::Yellow);
    pressAnyKey();
    fullScreenWindow();
}

const ResetRegistration registration{ResetLayer::App, "addelement", resetAddElement};

} // namespace

void addElement()
{
    fullScreenWindow();
    int16_t row = firstMenuRow;
    for (;;) {
        drawAddMenu();
        MenuChoice selected = menuSelect(firstMenuRow, lastMenuRow, row, EscLabel::MainMenu);
        if (selected.helpWanted) {
            helpViewer(helpTopicNewElement, static_cast<int16_t>(selected.choice));
            continue;
        }
        if (row == lastMenuRow)
            return;
        // The index's room for it is made now too, so that its insertion cannot fail for memory.
        Element* element = elementMemoryAvailable() && placementHasRoom() ? newElementRecord() : nullptr;
        if (!element) {
            reportNoMemory();
            return;
        }
        PendingRecord pending{element};
        int16_t kind = kindTable()[static_cast<std::size_t>(selected.choice - 1)].kind;
        if (runElementDialog(kind, element))
            pending.element = nullptr;
    }
}

void resetAddElement()
{
    helpViewer = showHelp;
}

void setAddMenuHelpViewer(void (*viewer)(int topic, int16_t number))
{
    helpViewer = viewer ? viewer : showHelp;
}
