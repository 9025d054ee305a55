#include "app/program.h"

#include "app/addelement.h"
#include "app/benchexport.h"
#include "app/extraspage.h"
#include "app/endvectors.h"
#include "app/filecommands.h"
#include "app/gaussbeampage.h"
#include "app/help.h"
#include "app/matrices.h"
#include "app/paraxialpage.h"
#include "app/placing.h"
#include "app/recovery.h"
#include "app/plotcommand.h"
#include "app/reset.h"
#include "app/settings.h"
#include "app/undo.h"
#include "app/vectors.h"
#include "bench/lightpath.h"
#include "bench/model.h"
#include "graphics/device.h"
#include "graphics/drawing.h"
#include "graphics/drawingscreen.h"
#include "platform/backend.h"
#include "platform/cp437.h"
#include "platform/filesystem.h"
#include "platform/resets.h"
#include "platform/screentext.h"
#include "platform/textscreen.h"
#include "ui/format.h"
#include "ui/keysource.h"
#include "ui/screen.h"

#include <array>
#include <cstdio>
#include <exception>
#include <string>

namespace {

bool theQuitRequested = false;
int16_t theMenuRow = 3;
std::string theFatalError;
void (*theCommandObserver)(int entry, bool helpWanted, Key key) = nullptr;
std::vector<uint8_t> theStartBench;
std::string theStartBenchName;
FileIdentity theStartBenchIdentity;

constexpr int firstMenuRow = 3;
constexpr int lastMenuRow = 21;
constexpr int entryCount = lastMenuRow - firstMenuRow + 1;
// The value slots end before the side area, which starts in column 45.
constexpr int lastValueColumn = 44;

// Help topics of showHelp.
constexpr int infoTopic = 0;
constexpr int menuTopic = 1;

std::string lengthText(double value, int width) { return numberText(value, 6, 2, width); }

// What an entry shows right after its text, in a slot of its row that ends before the side
// area or after `width` columns.
struct ValueSlot {
    MenuValue value = MenuValue::None;
    std::string (*text)(int width) = nullptr;  // the value as it stands in a slot of `width`
    int width = 0;                             // 0: up to the side area
};

constexpr ValueSlot number(MenuValue value, std::string (*text)(int width)) { return {value, text, 0}; }

struct HelpPage {
    int topic;
    int16_t page;
};

// One row of the main menu, from row 3 down.
struct MenuEntry {
    const char* text;  // UTF-8; a value slot starts right after it
    ValueSlot value;
    void (*command)();
    bool redraws;      // the command takes over the screen, so the menu is drawn again
    HelpPage help;     // what F1 shows on this entry
};

void confirmEnd();
void showInformation() { showHelp(infoTopic, 0); }

// The commands that walk the light path need its copy; without room for it they say so.
bool lightPathOrNotice()
{
    if (lightPathAvailable())
        return true;
    messageWindow();
    setTextColour(Colour::White);
    writeLine(cp437("Kein Platz im Arbeitsspeicher für den Lichtweg!"));
    setTextColour(Colour::Yellow);
    pressAnyKey();
    fullScreenWindow();
    return false;
}

const MenuEntry menuEntries[entryCount] = {
    {"  Optische Bank löschen", {}, [] { clearBench(Clearing::Ask); }, false, {menuTopic, 1}},
    {"  Element hinzufügen", {}, addElement, true, {menuTopic, 2}},
    {"  Element verschieben", {}, [] { moveElementByNumber(); }, false, {menuTopic, 3}},
    {"  Element löschen", {}, deleteElement, false, {menuTopic, 4}},
    {"  Anfangsvektoren bestimmen", {}, editInitialVectors, true, {menuTopic, 5}},
    {"  Zeichnen", {}, [] { if (lightPathOrNotice()) { showDrawing(); writeEndVectorTable(); } }, true, {menuTopic, 6}},
    {"  Zeigen der Matrizen", {}, showElementMatrices, true, {menuTopic, 7}},
    {"  Berechnung der Gesamtmatrix", {}, [] { if (lightPathOrNotice()) computeSystemMatrix(); }, true, {menuTopic, 8}},
    {"  Position der Lichtquelle: ",
     number(MenuValue::LightSource, [](int width) { return lengthText(scene().lightSourcePosition, width); }),
     editLightSourcePosition, false, {menuTopic, 9}},
    {"  Laufrichtung des Lichtes ",
     {MenuValue::LightDirection,
      [](int) { return std::string(scene().lightDirection > 0 ? "links -> rechts" : "rechts -> links"); }, 15},
     [] { reverseLightDirection(); }, false, {menuTopic, 10}},
    {"  y-Maßstab: ", number(MenuValue::YScale, [](int width) { return lengthText(scene().yScale, width); }),
     editYScale, false, {menuTopic, 11}},
    {"  Linker Bildschirmrand:  ",
     number(MenuValue::LeftMargin, [](int width) { return lengthText(scene().leftMargin, width); }),
     [] { editMargin(Margin::Left); }, false, {menuTopic, 12}},
    {"  Rechter Bildschirmrand: ",
     number(MenuValue::RightMargin, [](int width) { return lengthText(scene().rightMargin, width); }),
     [] { editMargin(Margin::Right); }, false, {menuTopic, 13}},
    {"  Optische Bank von Datei lesen", {}, readBench, false, {menuTopic, 14}},
    {"  Optische Bank auf Datei schreiben", {}, writeBench, false, {menuTopic, 15}},
    {"  Diskettendatei löschen", {}, deleteBenchFile, false, {menuTopic, 16}},
    {"  Ausgabe auf Plotter", {}, [] { if (lightPathOrNotice()) plotCommand(); }, true, {menuTopic, 17}},
    // F1 on the information entry shows the same page as Enter.
    {"  Informationen", {}, showInformation, true, {infoTopic, 0}},
    {"  Programmende", {}, confirmEnd, false, {menuTopic, 19}},
};

// Keys the menu binds to commands besides its entries; a key listed here ends the selection
// and runs its command with the marker left where it stands.
struct MenuKey {
    Key key;
    void (*command)();
    bool redraws;
};
constexpr std::array menuKeys{
    MenuKey{Key::F2, showParaxialPage, true},
    MenuKey{Key::F3, exportBench, false},
    MenuKey{Key::F4, showGaussBeamPage, true},
    MenuKey{Key::F5, undoLastChange, false},
    MenuKey{Key::F6, redoLastChange, false},
    MenuKey{Key::F10, showExtrasPage, true},
};

KeySet boundMenuKeys()
{
    KeySet keys;
    for (const MenuKey& bound : menuKeys)
        keys.set(keyByte(bound.key));
    return keys;
}

// Where an entry's value stands on the screen: its row, and the columns after its text.
struct SlotPlace {
    int row;
    int column;
    int width;
};

SlotPlace slotPlace(std::size_t index)
{
    const MenuEntry& entry = menuEntries[index];
    const int column = static_cast<int>(cp437(entry.text).size()) + 1;
    const int width = entry.value.width > 0 ? entry.value.width : lastValueColumn - column + 1;
    return {firstMenuRow + static_cast<int>(index), column, width};
}

void drawMainMenu()
{
    fullScreenWindow();
    clearScreen();
    writeLine("B R E L U X   --   O P T I S C H E   B A N K");
    writeLine();
    for (std::size_t i = 0; i < std::size(menuEntries); ++i) {
        const MenuEntry& entry = menuEntries[i];
        std::string line = cp437(entry.text);
        if (entry.value.text)
            line += entry.value.text(slotPlace(i).width);
        writeLine(line);
    }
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

// Runs what ended the selection; true when the menu must be drawn again.
bool runChoice(const MenuChoice& selected)
{
    for (const MenuKey& bound : menuKeys) {
        if (selected.boundKey == bound.key) {
            bound.command();
            return bound.redraws;
        }
    }
    const MenuEntry& entry = menuEntries[selected.choice - 1];
    if (selected.helpWanted) {
        showHelp(entry.help.topic, entry.help.page);
        return true;
    }
    entry.command();
    return entry.redraws;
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
    // What saves of ended runs left in the current directory (their writers are gone).
    removeStaleTemporaryFiles();
    // The Extras settings; what the file had that is no setting is said in the first menu.
    if (const std::string notice = loadExtras(); !notice.empty())
        setMenuNotice(notice, Colour::LightCyan);
    titleScreen();
    setPictureWorldWindow();
    setInitialVectors(VectorTable{});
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

const ResetRegistration registration{ResetLayer::App, "program", resetMainMenu};

} // namespace

int runProgram()
{
    int exitCode = 0;
    std::string& fatalError = theFatalError;
    fatalError.clear();
    try {
        resetProgramState();
        setGraphicsScreenNotes(endVectorTableText);  // copied with the drawing screen's read-out
        setProgramEndHandler(confirmCloseRequest);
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
    finishRecovery(exitCode == 0 && theQuitRequested);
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

void setPictureWorldWindow()
{
    setWorldWindow(-5, 645, 0, 355);
    mapWorldRectangle(-5, 645, 355, -5, -5, 645, 355, -5);
}

void setStartBench(std::vector<uint8_t> file, std::string name, FileIdentity identity)
{
    theStartBench = std::move(file);
    theStartBenchName = std::move(name);
    theStartBenchIdentity = identity;
}

void mainMenu()
{
    drawMainMenu();
    offerRecovery();
    if (!theStartBenchName.empty()) {
        const std::vector<uint8_t> file = std::move(theStartBench);
        const std::string name = std::move(theStartBenchName);
        theStartBenchName.clear();
        readBenchContents(file, name, theStartBenchIdentity);
    }
    const KeySet boundKeys = boundMenuKeys();
    for (;;) {
        // A click on the element list beside the menu chooses no entry.
        MenuChoice selected =
            menuSelect(firstMenuRow, lastMenuRow, theMenuRow, EscLabel::End, boundKeys, sideAreaColumn - 1);
        messageWindow();
        bool redraw = runChoice(selected);
        keepRecoveryCurrent(RecoveryWrite::WhenDue);
        if (theCommandObserver)
            theCommandObserver(selected.boundKey == Key::None ? selected.choice : 0, selected.helpWanted,
                               selected.boundKey);
        if (redraw || theQuitRequested)
            return;
    }
}

void writeMenuValue(MenuValue value)
{
    for (std::size_t i = 0; i < std::size(menuEntries); ++i) {
        const MenuEntry& entry = menuEntries[i];
        if (entry.value.value != value || !entry.value.text)
            continue;
        const SlotPlace place = slotPlace(i);
        std::string text = entry.value.text(place.width);
        if (static_cast<int>(text.size()) < place.width)
            text.append(static_cast<std::size_t>(place.width) - text.size(), ' ');
        fullScreenWindow();
        gotoXY(place.column, place.row);
        writeText(text);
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

void setCommandObserver(void (*observer)(int entry, bool helpWanted, Key key)) { theCommandObserver = observer; }
bool quitRequested() { return theQuitRequested; }
int16_t mainMenuRow() { return theMenuRow; }

void resetMainMenu()
{
    theQuitRequested = false;
    theMenuRow = 3;
}
