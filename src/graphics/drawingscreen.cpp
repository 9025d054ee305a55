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

#include <algorithm>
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
// How far beside its symbol a press still grabs an element (drawing units), and how far a lens
// outline reaches beside the lens (bench units).
constexpr double grabDistance = 3.0;
constexpr double lensOutline = 10.0;

struct DrawingScreenState {
    int16_t cursorX = 0, cursorY = 0;
    double cursorBenchX = 0.0, cursorHeight = 0.0;
    std::string readout;  // the read-out last drawn, so that it can be erased
    const Element* selectedElement = nullptr;
    bool moveMode = false;
    bool inMovePhase = false;
    double barTop = 0.0, barBottom = 0.0;
    KeyEvent key;            // the key just read
    bool selectKey = false;  // it is the select key (0 or Ins), or the release that ends a drag
    bool dragging = false;   // the selected element follows the pointer while the button is held
    bool dragMoved = false;  // the pointer took it somewhere since the grab
    int grabOffset = 0;      // the cursor's column less the pointer's at the grab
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
    screen.key = readKeyOrDragEvent();
    screen.selectKey = screen.key.character == '0' || screen.key.key == Key::Ins;
}

bool pointing() { return screen.key.pointing != Pointing::None; }

bool endsMovePhase()
{
    return screen.selectKey || (!pointing() && (screen.key.key == Key::Enter || screen.key.key == Key::Esc));
}

// The cursor and, in a move, the bar taken away for the key that ends the move phase.
void eraseMoveMarks(bool moveMode)
{
    if (moveMode)
        drawBar();
    drawCursor();
}

void moveCursorBy(const Movement& m, bool moveMode);

// Moves the cursor for the key just read; false when the key is not a movement key.
bool moveCursor(bool moveMode)
{
    Movement m{};
    if (!movementOf(m)) {
        if (!screen.inMovePhase)
            drawCursor();
        else if (endsMovePhase())
            eraseMoveMarks(moveMode);
        return false;
    }
    moveCursorBy(m, moveMode);
    return true;
}

// The cursor's place (drawing units) over the pointer's pixel.
void cursorUnderPointer(const PointerPosition& at, int& x, int& y)
{
    double worldX = 0.0, worldY = 0.0;
    screenToWorld(at.x, at.y, worldX, worldY);
    x = std::clamp<int>(roundHalfEven(worldX), 0, pictureWidth);
    y = std::clamp<int>(roundHalfEven(worldY), 0, pictureHeight);
}

// The cursor to (x, y) in one step, as the movement keys would take it there.
void moveCursorTo(int x, int y, bool moveMode)
{
    const Movement m{x - screen.cursorX, y - screen.cursorY};
    if (m.dx != 0 || m.dy != 0)
        moveCursorBy(m, moveMode);
}

void moveCursorBy(const Movement& m, bool moveMode)
{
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
        return;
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
}

// The element that the select keys pick at bench position x: the nearest one between the
// margins; none when no element stands between them.
const Element* elementNearest(double x)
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
    return element;
}

// Whether the cursor's column lies on the element's symbol (or a few units beside it).
bool onSymbol(const Element& element, int cursorX)
{
    const double outline = element.kind == ThinLens || element.kind == ThickLens ? lensOutline : 0.0;
    const double a = pictureX(element.position - outline);
    const double b = pictureX(element.position + element.thickness + outline);
    return cursorX >= std::min(a, b) - grabDistance && cursorX <= std::max(a, b) + grabDistance;
}

const Element* selectElementAt(double x)
{
    const Element* element = elementNearest(x);
    if (!element)
        return nullptr;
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

// "Maus zeigt" in the move phase: the cursor goes to the pointer (in a drag at the distance of
// the grab, so that the element does not jump); the release that ends a drag puts the element
// down as the select key does.
void followPointer()
{
    int x = 0, y = 0;
    cursorUnderPointer(screen.key.at, x, y);
    if (screen.dragging) {
        x = std::clamp(x + screen.grabOffset, 0, pictureWidth);
        screen.dragMoved = screen.dragMoved || x != screen.cursorX || y != screen.cursorY;
    }
    moveCursorTo(x, y, screen.moveMode);
    if (screen.dragging && screen.key.pointing == Pointing::Click) {
        screen.selectKey = true;
        eraseMoveMarks(screen.moveMode);
    }
}

// Picks the element nearest the cursor (for a live move with moveMode) and moves it until
// Enter, Esc or the select key, or the release that ends a drag; then puts it down.
void pickAndMove(bool moveMode)
{
    screen.moveMode = moveMode;
    const int grabbedAt = screen.cursorX;
    screen.selectedElement = selectElementAt(screen.cursorBenchX);
    if (!screen.selectedElement)
        return;
    screen.grabOffset = screen.cursorX - grabbedAt;
    const double from = screen.selectedElement->position;
    screen.inMovePhase = true;
    do {
        readScreenKey();
        if (pointing())
            followPointer();
        else
            moveCursor(screen.moveMode);
    } while (!endsMovePhase());
    screen.inMovePhase = false;
    setWriteMode(WriteMode::Copy);
    // A press on the element and its release in the same place move nothing (the select key
    // twice would put it on the cursor's column): the click only pointed at it.
    const bool onlyPointed = screen.dragging && !screen.dragMoved && pointing();
    if (onlyPointed)
        screen.cursorX = static_cast<int16_t>(grabbedAt);  // where the click put the cursor
    bool accepted = !onlyPointed && (screen.key.key == Key::Enter || screen.selectKey);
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
}

// "Maus zeigt" outside a move: the cursor goes to the pointer, and a press on an element's
// symbol grabs the element for a live move that follows the pointer until the release.
void pointOnScreen()
{
    int x = 0, y = 0;
    cursorUnderPointer(screen.key.at, x, y);
    moveCursorTo(x, y, false);
    if (screen.key.pointing != Pointing::Press)
        return;
    const Element* element = elementNearest(screen.cursorBenchX);
    if (!element || !onSymbol(*element, screen.cursorX))
        return;
    screen.dragging = true;
    screen.dragMoved = false;
    pickAndMove(true);
    screen.dragging = false;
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
        if (pointing()) {
            pointOnScreen();
        } else if (screen.key.key == Key::Enter || screen.selectKey) {
            pickAndMove(screen.selectKey);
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
