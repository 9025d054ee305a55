#include "graphics/drawingscreen.h"

#include "bench/history.h"
#include "bench/model.h"
#include "bench/placement.h"
#include "graphics/beamenvelope.h"
#include "graphics/device.h"
#include "graphics/drawing.h"
#include "graphics/paraxialmarks.h"
#include "graphics/picture.h"
#include "graphics/raytrace.h"
#include "graphics/symbols.h"
#include "platform/cp437.h"
#include "platform/graph.h"
#include "platform/keyboard.h"
#include "platform/resets.h"
#include "ui/extras.h"
#include "ui/format.h"
#include "ui/keysource.h"
#include "ui/screen.h"

#include <string>

namespace {

constexpr int cursorColour = 14;
constexpr int textColour = 8;
constexpr int eraseColour = 0;
constexpr int barColour = 4;
constexpr int rayColour = 7;  // in the whole picture and in live moves
constexpr double readoutX = 160.0, readoutY = 10.0;
constexpr double selectionX = 320.0, selectionY = 10.0;
constexpr int pictureWidth = 640, pictureHeight = 350;
constexpr std::size_t readoutLength = 10;

struct DrawingScreenState {
    int16_t cursorX = 0, cursorY = 0;
    double cursorBenchX = 0.0, cursorHeight = 0.0;
    std::string readout;  // the read-out last drawn, so that it can be erased
    const Element* selectedElement = nullptr;
    bool moveMode = false;
    bool inMovePhase = false;
    double barTop = 0.0, barBottom = 0.0;
    KeyEvent key;            // the key just read
    bool selectKey = false;  // it is the select key (0 or Ins)
};

DrawingScreenState screen;

struct Movement {
    int dx, dy;
};

// The cursor movement of the key just read; false when it is not a movement key.
bool movementOf(Movement& m)
{
    const uint8_t character = screen.key.character;
    if (character >= '1' && character <= '9') {
        static constexpr Movement digits[9] = {{-1, 1}, {0, 1}, {1, 1}, {-1, 0}, {0, 0},
                                               {1, 0},  {-1, -1}, {0, -1}, {1, -1}};
        m = digits[character - '1'];
        return true;
    }
    if (character != 27)
        return false;
    struct Coded {
        Key key;
        Movement movement;
    };
    static constexpr Coded coded[] = {
        {Key::Left, {-5, 0}},          {Key::Right, {5, 0}},         {Key::Up, {0, -5}},
        {Key::Down, {0, 5}},           {Key::Home, {-5, -5}},        {Key::PgUp, {5, -5}},
        {Key::End, {-5, 5}},           {Key::PgDn, {5, 5}},          {Key::CtrlLeft, {-15, 0}},
        {Key::CtrlRight, {15, 0}},     {Key::CtrlHome, {-15, -15}},  {Key::CtrlPgUp, {15, -15}},
        {Key::CtrlEnd, {-15, 15}},     {Key::CtrlPgDn, {15, 15}},
    };
    for (const Coded& c : coded)
        if (c.key == screen.key.key) {
            m = c.movement;
            return true;
        }
    return false;
}

void drawCursor()
{
    // The clear cursor is a crosshair over the whole picture; both are drawn exclusive-or.
    const int arm = extraOn(Extra::ClearCursor) ? pictureWidth + pictureHeight : 2;
    drawLine(screen.cursorX - arm, screen.cursorY, screen.cursorX + arm, screen.cursorY, cursorColour);
    drawLine(screen.cursorX, screen.cursorY - arm, screen.cursorX, screen.cursorY + arm, cursorColour);
    setGraphCursor(screen.cursorX, screen.cursorY);  // a backend without pixels marks it itself
}

void drawBar() { drawLine(screen.cursorX, screen.barTop, screen.cursorX, screen.barBottom, barColour); }

// A number with 2 decimals, no leading blanks, at most 10 characters.
std::string readoutNumber(double value)
{
    return numberText(value, 0, 2, static_cast<int>(readoutLength));
}

void updateCursorPosition()
{
    const SceneSettings& s = scene();
    screen.cursorBenchX = screen.cursorX * s.xScale + s.leftMargin;
    screen.cursorHeight = (175 - screen.cursorY) * s.yScale;
}

void drawReadout()
{
    screen.readout = readoutNumber(screen.cursorBenchX) + " , " + readoutNumber(screen.cursorHeight);
    drawText(readoutX, readoutY, screen.readout, textColour);
}

void eraseReadout() { drawText(readoutX, readoutY, screen.readout, eraseColour); }

void readScreenKey()
{
    screen.key = readKeyEvent();
    screen.selectKey = screen.key.character == '0' || screen.key.key == Key::Ins;
}

bool endsMovePhase()
{
    return screen.key.key == Key::Enter || screen.key.key == Key::Esc || screen.selectKey;
}

// Moves the cursor for the key just read; false when the key is not a movement key.
bool moveCursor(bool moveMode)
{
    Movement m{};
    if (!movementOf(m)) {
        if (!screen.inMovePhase || endsMovePhase()) {
            if (screen.inMovePhase && moveMode)
                drawBar();
            drawCursor();
        }
        return false;
    }
    if (moveMode)
        drawBar();
    drawCursor();
    screen.cursorX = static_cast<int16_t>((screen.cursorX + m.dx + pictureWidth + 1) % (pictureWidth + 1));
    screen.cursorY = static_cast<int16_t>((screen.cursorY + m.dy + pictureHeight + 1) % (pictureHeight + 1));
    if (moveMode)
        drawBar();
    drawCursor();
    const SceneSettings& s = scene();
    screen.cursorBenchX = screen.cursorX * s.xScale + s.leftMargin;
    // With keys waiting the expensive updates are left to the last of them.
    if (keyPressed())
        return true;
    if (moveMode) {
        traceRays(RayDrawing::RaysOnly, rayColour);  // exclusive-or: erases the rays of the old place
        eraseParaxialMarks();
        eraseBeamEnvelope();
        moveElementTo(screen.selectedElement, screen.cursorBenchX);
        traceRays(RayDrawing::RaysOnly, rayColour);
        drawBeamEnvelope();
        drawParaxialMarks();
        if (extraOn(Extra::ClearCursor)) {
            eraseReadout();
            updateCursorPosition();
            drawReadout();
        }
    } else {
        eraseReadout();
        updateCursorPosition();
        drawReadout();
    }
    return true;
}

const Element* selectElementAt(double x)
{
    const SceneSettings& s = scene();
    const Element* element = bench().head;
    if (!element)
        return nullptr;
    while (element->position < s.leftMargin && element->next)
        element = element->next;
    if (element->position < s.leftMargin || element->position > s.rightMargin)
        return nullptr;
    if (element->position < x) {
        for (;;) {
            double end = element->position + element->thickness;
            const Element* successor = element->next;
            if (x <= end || !successor || successor->position > s.rightMargin)
                break;
            if (x < successor->position) {
                if (successor->position - x < x - end)
                    element = successor;
                break;
            }
            element = successor;
        }
    }
    drawText(selectionX, selectionY, element->name + cp437(" gewählt"), textColour);
    if (screen.moveMode) {
        screen.barTop = pictureY(element->halfAperture);
        screen.barBottom = pictureY(-element->halfAperture);
        drawCursor();
        screen.cursorX = roundHalfEven(pictureX(element->position));
        drawCursor();
        drawBar();
        drawElementSymbol(*element);  // exclusive-or: the symbol's lines disappear; the bar stands for it
    }
    return element;
}

// The picture drawn anew in place, the cursor and read-out on it where they stood.
void redrawPicture()
{
    setWriteMode(WriteMode::Copy);
    traceRays(RayDrawing::WithScene, rayColour);
    setWriteMode(WriteMode::Xor);
    drawCursor();
    drawReadout();
}

void drawingScreen()
{
    screen = DrawingScreenState{};
    setWriteMode(WriteMode::Xor);
    drawCursor();
    updateCursorPosition();
    drawReadout();
    for (;;) {
        readScreenKey();
        if (screen.key.key == Key::Enter || screen.selectKey) {
            screen.moveMode = screen.selectKey;
            screen.selectedElement = selectElementAt(screen.cursorBenchX);
            if (!screen.selectedElement)
                continue;
            const double from = screen.selectedElement->position;
            screen.inMovePhase = true;
            do {
                readScreenKey();
                moveCursor(screen.moveMode);
            } while (!endsMovePhase());
            screen.inMovePhase = false;
            setWriteMode(WriteMode::Copy);
            bool accepted = screen.key.key == Key::Enter || screen.selectKey;
            bool moved = accepted && moveElementTo(screen.selectedElement, screen.cursorBenchX);
            // After a live move the element's symbol is gone from the picture (and Esc leaves
            // the element where it was moved last): the whole picture is drawn anew.
            bool redrawn = moved || screen.moveMode;
            recordMoved(screen.selectedElement, from, elementStepName(screen.selectedElement, " verschoben"));
            if (redrawn)
                traceRays(RayDrawing::WithScene, rayColour);
            drawText(selectionX, selectionY, screen.selectedElement->name + cp437(" gewählt"), eraseColour);
            screen.selectedElement = nullptr;
            setWriteMode(WriteMode::Xor);
            drawCursor();
            if (!redrawn)
                eraseReadout();
            updateCursorPosition();  // the read-out shows where the cursor now stands
            drawReadout();
        } else if (screen.key.key == Key::F2) {
            // The marks on or off: the picture is drawn anew, the cursor stays where it is.
            setParaxialMarksOn(!paraxialMarksOn());
            redrawPicture();
        } else if (screen.key.key == Key::F4) {
            // The Gaussian beam's envelope on or off, the same way.
            setBeamEnvelopeOn(!beamEnvelopeOn());
            redrawPicture();
        } else if (screen.key.key == Key::F5) {
            // Undoes the last move (made here or in the main menu); other steps are the menu's.
            if (lastStepIsMove()) {
                undoStep();
                redrawPicture();
            }
        } else if (screen.key.key == Key::F3) {
            exportPictureWithNotice();
        } else if (!moveCursor(false)) {
            break;
        }
    }
    setGraphCursor(-1, 0);
    setWriteMode(WriteMode::Copy);
}

const ResetRegistration registration{ResetLayer::Graphics, "drawingscreen", [] { screen = DrawingScreenState{}; }};

} // namespace

void showDrawing()
{
    traceRays(RayDrawing::WithScene, rayColour);
    if (!plotterMode())
        drawingScreen();
    closeGraphics();
    // Back in text mode the screen starts empty.
    fullScreenWindow();
    clearScreen();
}

const std::string& drawingScreenReadout() { return screen.readout; }
