#include "app/program.h"

#include "app/addelement.h"
#include "app/filecommands.h"
#include "app/help.h"
#include "app/matrices.h"
#include "app/placing.h"
#include "app/reset.h"
#include "app/settings.h"
#include "app/vectors.h"
#include "bench/model.h"
#include "graphics/device.h"
#include "graphics/drawing.h"
#include "graphics/drawingscreen.h"
#include "platform/backend.h"
#include "platform/cp437.h"
#include "platform/textscreen.h"
#include "plotter/plotcommand.h"
#include "ui/format.h"
#include "ui/keysource.h"
#include "ui/screen.h"

#include <cstdio>
#include <exception>
#include <string>

namespace {

bool theQuitRequested = false;
int16_t theMenuRow = 3;
std::string theFatalError;
void (*theCommandObserver)(int entry, bool helpWanted) = nullptr;

constexpr int firstMenuRow = 3;
constexpr int lastMenuRow = 21;

// Help topics of showHelp.
constexpr int infoTopic = 0;
constexpr int menuTopic = 1;

// The entry numbers (row - 2) whose command takes over the screen, so the menu is drawn again.
bool entryRedraws(int choice)
{
    switch (choice) {
    case 2: case 5: case 6: case 7: case 8: case 17: case 18: return true;
    default: return false;
    }
}

const char* const entryTexts[19] = {
    "  Optische Bank löschen",
    "  Element hinzufügen",
    "  Element verschieben",
    "  Element löschen",
    "  Anfangsvektoren bestimmen",
    "  Zeichnen",
    "  Zeigen der Matrizen",
    "  Berechnung der Gesamtmatrix",
    "  Position der Lichtquelle: ",
    "  Laufrichtung des Lichtes ",
    "  y-Maßstab: ",
    "  Linker Bildschirmrand:  ",
    "  Rechter Bildschirmrand: ",
    "  Optische Bank von Datei lesen",
    "  Optische Bank auf Datei schreiben",
    "  Diskettendatei löschen",
    "  Ausgabe auf Plotter",
    "  Informationen",
    "  Programmende",
};

// The value written after an entry's text, if the entry shows one.
std::string entryValue(int entry)
{
    const SceneSettings& s = scene();
    switch (entry) {
    case 9: return fixed(s.lightSourcePosition, 6, 2);
    case 10: return s.lightDirection == 1 ? "links -> rechts" : "rechts -> links";
    case 11: return fixed(s.yScale, 6, 2);
    case 12: return fixed(s.leftMargin, 6, 2);
    case 13: return fixed(s.rightMargin, 6, 2);
    default: return {};
    }
}

void drawMainMenu()
{
    fullScreenWindow();
    clearScreen();
    writeLine("B R E L U X   --   O P T I S C H E   B A N K");
    writeLine();
    for (int entry = 1; entry <= 19; ++entry)
        writeLine(cp437(entryTexts[entry - 1]) + entryValue(entry));
    writeLine();
    writeLine();
    showElementList();
}

// The end confirmation of the last entry.
void confirmEnd()
{
    setTextColour(Colour::LightCyan);
    writeLine("Programm beenden? j/n ");
    theQuitRequested = askYesNo();
}

void runEntry(int choice)
{
    switch (choice) {
    case 1: clearBench(true); break;
    case 2: addElement(); break;
    case 3: moveElement(nullptr, 0.0, true); break;
    case 4: deleteElement(); break;
    case 5: editInitialVectors(); break;
    case 6: showDrawing(true, 7); break;
    case 7: showElementMatrices(); break;
    case 8: computeSystemMatrix(); break;
    case 9: editLightSourcePosition(); break;
    case 10: showLightDirection(true); break;
    case 11: editYScale(); break;
    case 12: editMargin(false); break;
    case 13: editMargin(true); break;
    case 14: readBench(); break;
    case 15: writeBench(); break;
    case 16: deleteBenchFile(); break;
    case 17: plotCommand(); break;
    case 19: confirmEnd(); break;
    default: break;
    }
}

// The box of the title screen: 13 lines of a 43-column window, written without line ends.
void writeTitleBox()
{
    std::string rule;
    for (int i = 0; i < 39; ++i)
        rule += "═";
    const std::string empty = " ║" + std::string(39, ' ') + "║ ";
    writeText(cp437(" ╔" + rule + "╗ "));
    writeText(cp437(" ║" + std::string(16, ' ') + "Brelux" + std::string(17, ' ') + "║ "));
    writeText(cp437(empty));
    writeText(cp437(empty));
    writeText(cp437(" ║   Simulation einer optischen Bank     ║ "));
    for (int row = 6; row <= 12; ++row)
        writeText(cp437(empty));
    // One character short, so that the window does not scroll.
    writeText(cp437(" ╚" + rule + "╝"));
}

void startUp()
{
    titleScreen();
    setWorldWindow(-5, 645, 0, 355);
    mapWorldRectangle(-5, 645, 355, -5, -5, 645, 355, -5);
    initialVectors().fill(RayVector{0.0, 0.0});
    while (!theQuitRequested) {
        clearScreen();
        mainMenu();
    }
}

// What is left on the screen (and in the final snapshot) after a fatal error.
void showFatalError(const std::string& message)
{
    if (!textMode())
        return;
    fullScreenWindow();
    gotoXY(1, 25);
    clearToEndOfLine();
    setTextColour(Colour::LightCyan);
    writeText(cp437("Programmfehler: " + message).substr(0, screenColumns - 1));
}

} // namespace

int runProgram()
{
    int exitCode = 0;
    std::string& fatalError = theFatalError;
    fatalError.clear();
    try {
        resetProgramState();
        initKeySource();
        startUp();
    } catch (const ProgramExit& exit) {
        exitCode = exit.exitCode;
    } catch (const std::exception& error) {
        exitCode = 1;
        fatalError = error.what();
        if (fatalError.empty())
            fatalError = "unbekannter Fehler";
    } catch (...) {
        exitCode = 1;
        fatalError = "unbekannter Fehler";
    }
    if (!fatalError.empty())
        showFatalError(fatalError);
    activeBackend().ending();
    exitHandler();
    // The message for stderr is printed by the caller once the backend has given the
    // terminal back (an alternate screen would swallow it).
    return exitCode;
}

void titleScreen()
{
    setTextAttribute(0x07);
    clearScreen();
    setTextWindow(18, 5, 60, 17);
    setTextAttribute(0x43);
    clearScreen();
    writeTitleBox();
    setTextAttribute(0x07);
    fullScreenWindow();
    gotoXY(1, 25);
    writeText("Weiter mit Tastendruck       ");
    setTextColour(Colour::LightRed);
    writeText("F1");
    setTextColour(Colour::LightGrey);
    writeText(cp437(" für Informationen"));
    const KeyEvent event = readKeyEvent();
    setTextColour(Colour::Yellow);
    if (event.key == Key::F1)
        showHelp(infoTopic, 0);
}

void mainMenu()
{
    drawMainMenu();
    for (;;) {
        MenuChoice selected = menuSelect(firstMenuRow, lastMenuRow, theMenuRow, 0);
        int choice = selected.choice;
        messageWindow();
        if (choice == 18)
            showHelp(infoTopic, 0);
        else if (selected.helpWanted)
            showHelp(menuTopic, static_cast<int16_t>(choice));
        else
            runEntry(choice);
        if (theCommandObserver)
            theCommandObserver(choice, selected.helpWanted);
        if (entryRedraws(choice) || theQuitRequested || selected.helpWanted)
            return;
    }
}

void exitHandler()
{
    setTextAttribute(0x07);
    fullScreenWindow();
    clearScreen();
    if (!textMode()) {
        // The graphics mode is closed too, so the user gets the text screen back, cleared.
        closeGraphics();
        setTextAttribute(0x07);
        fullScreenWindow();
        clearScreen();
    }
}

const std::string& fatalErrorMessage() { return theFatalError; }

void setCommandObserver(void (*observer)(int entry, bool helpWanted)) { theCommandObserver = observer; }
bool quitRequested() { return theQuitRequested; }
int16_t mainMenuRow() { return theMenuRow; }

void resetMainMenu()
{
    theQuitRequested = false;
    theMenuRow = 3;
}
