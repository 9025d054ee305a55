#include "app/addelement.h"

#include "app/elementdialogs.h"
#include "app/help.h"
#include "bench/catalogue.h"
#include "bench/model.h"
#include "platform/cp437.h"
#include "platform/resets.h"
#include "platform/textscreen.h"
#include "ui/screen.h"

#include <array>
#include <cstddef>
#include <string>

namespace {

void (*helpViewer)(int, int16_t) = showHelp;

constexpr int firstMenuRow = 3;
constexpr int lastMenuRow = 14;  // "Hauptmenü", also chosen by Esc
constexpr int helpTopicNewElement = 2;

struct Medium {
    const char* row;  // as shown, with its own two leading blanks
    double n;
};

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
        Element* element = elementMemoryAvailable() ? newElementRecord() : nullptr;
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

void chooseRefractiveIndex(double& n)
{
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
    int choice = listPick(3, 11);
    if (choice <= static_cast<int>(media.size())) {
        n = media[static_cast<std::size_t>(choice - 1)].n;
    } else {
        // The prompt takes the chosen row's place: the picker left the cursor at its column 2.
        n = 1.5;
        for (;;) {
            readReal("Brechungsindex= ", n);
            if (n > 0.0)
                break;
            setTextColour(Colour::LightCyan);
            writeLine("Brechungsindex > 0!");
            setTextColour(Colour::Yellow);
        }
    }
    clearScreen();
    fullScreenWindow();
    gotoXY(column, line);
}

void resetAddElement()
{
    helpViewer = showHelp;
}

void setAddMenuHelpViewer(void (*viewer)(int topic, int16_t number))
{
    helpViewer = viewer ? viewer : showHelp;
}
