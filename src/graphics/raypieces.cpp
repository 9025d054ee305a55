#include "graphics/raypieces.h"

#include "graphics/drawing.h"
#include "graphics/scene.h"
#include "graphics/symbols.h"
#include "platform/graph.h"
#include "platform/resets.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

struct ScreenLine {
    int a, b, c, d;
};

// What one ray has given so far. A piece within two neighbouring columns is held until the
// next piece of the ray shows whether it stands alone (then it is drawn as its own line, as
// every piece of a bench of a few elements is) or belongs to a run (then it goes to the grid).
struct RayRecord {
    std::vector<ScreenLine> lines;
    ScreenLine held{};
    bool holding = false;
    bool heldAfterNarrow = false;  // the piece before the held one was narrow too
    bool lastNarrow = false;
    // The end of the last piece (bench x, height) and its screen row, where the next begins.
    double lastX = 0.0, lastHeight = 0.0, lastY = 0.0;
    bool lastKnown = false;
};

// Pixel counts per screen column, as differences down the column: a run of rows r1 ... r2
// adds 1 at r1 and takes 1 away below r2.
constexpr int columns = 640;
constexpr int rows = 350;
constexpr int columnStride = rows + 2;

// Held lines beyond this many (some 8 MB) are not worth keeping: rays held between mirrors
// for their whole passage bound, in view, are drawn piece by piece instead.
constexpr std::size_t maxLines = std::size_t{1} << 19;

struct Gathering {
    int colour = 0;
    bool colourUsed = false;
    bool overflowed = false;
    std::size_t lineCount = 0;
    double low = 0.0, high = 0.0;  // the bench x range that can show on the screen
    RayRecord rays[maxVectors];
    std::vector<int32_t> grid;
    bool dirty[columns] = {};
    bool anyDirty = false;
    // No ray holds a piece or has just given a narrow one: a piece that shows nothing for
    // every ray changes nothing (most pieces of a long bench beyond the margins).
    bool quiet = true;
    // What the last endRayPieces drew, in order, and whether it chose the colour.
    std::vector<ScreenLine> drawn;
    bool drawnChoseColour = false;
    int drawnColour = 0;
};

Gathering gathering;

void drawScreenLine(const ScreenLine& l)
{
    line(l.a, l.b, l.c, l.d);
    gathering.drawn.push_back(l);
}

void keep(RayRecord& r, const ScreenLine& l)
{
    r.lines.push_back(l);
    if (++gathering.lineCount > maxLines)
        gathering.overflowed = true;
}

// Rows r1 ... r2 (r1 <= r2) of column x in the grid, cut to the screen as the line library cuts.
void countRun(int x, int r1, int r2)
{
    if (x < 0 || x >= columns)
        return;
    r1 = std::max(r1, 0);
    r2 = std::min(r2, rows - 1);
    if (r1 > r2)
        return;
    int32_t* column = gathering.grid.data() + static_cast<std::size_t>(x) * columnStride;
    ++column[r1];
    --column[r2 + 1];
    gathering.dirty[x] = true;
    gathering.anyDirty = true;
}

// The pixels of line(a, b, c, d) for |c - a| <= 1, as the line library draws them: along the
// major axis one pixel per step, the minor offset at step i being i * minor / major rounded
// with a half down. A vertical line is one run; one column step with at most one row step is
// the two ends; a steep line of one column step changes column at step (major + 2) / 2.
void countLine(const ScreenLine& l)
{
    if (gathering.grid.empty())
        gathering.grid.assign(static_cast<std::size_t>(columns) * columnStride, 0);
    if (l.a == l.c) {
        countRun(l.a, std::min(l.b, l.d), std::max(l.b, l.d));
        return;
    }
    const int major = std::abs(l.d - l.b);
    if (major <= 1) {
        countRun(l.a, l.b, l.b);
        countRun(l.c, l.d, l.d);
        return;
    }
    const int sign = l.d > l.b ? 1 : -1;
    const int change = (major + 2) / 2;
    const int lastOfFirst = l.b + sign * (change - 1), firstOfSecond = l.b + sign * change;
    countRun(l.a, std::min(l.b, lastOfFirst), std::max(l.b, lastOfFirst));
    countRun(l.c, std::min(firstOfSecond, l.d), std::max(firstOfSecond, l.d));
}

// The held piece of a ray now that the next is known: into the grid when it is part of a run.
void release(RayRecord& r, bool nextNarrow)
{
    if (!r.holding)
        return;
    r.holding = false;
    if (r.heldAfterNarrow || nextNarrow)
        countLine(r.held);
    else
        keep(r, r.held);
}

void addLine(RayRecord& r, const ScreenLine& l)
{
    const bool narrow = std::abs(l.c - l.a) <= 1;
    release(r, narrow);
    if (narrow) {
        r.held = l;
        r.holding = true;
        r.heldAfterNarrow = r.lastNarrow;
    } else {
        keep(r, l);
    }
    r.lastNarrow = narrow;
}

void addNothing(RayRecord& r)
{
    release(r, false);
    r.lastNarrow = false;
}

// The screen row (real) of a height, as drawLine maps it.
double screenRowOf(double height)
{
    const AffineMap& m = screenMap();
    return pictureY(height) * m.fy2 + m.offset2;
}

// One piece of ray r from screen column sx1 to sx2 (reals, the same for every ray of a piece).
void addPiece(RayRecord& r, double x1, double x2, double sx1, double sx2, double before, double after)
{
    double sy1 = r.lastKnown && r.lastX == x1 && r.lastHeight == before ? r.lastY : screenRowOf(before);
    double sy2 = after == before ? sy1 : screenRowOf(after);
    r.lastKnown = true;
    r.lastX = x2;
    r.lastHeight = after;
    r.lastY = sy2;
    ScreenLine l;
    if (screenLineEnds(sx1, sy1, sx2, sy2, l.a, l.b, l.c, l.d))
        addLine(r, l);
    else
        addNothing(r);
}

// The screen columns of a piece from bench x1 to x2; false when no pixel of it can show (the
// piece draws nothing, and does not even choose its colour).
bool pieceColumns(double x1, double x2, double& sx1, double& sx2)
{
    if ((x1 < gathering.low && x2 < gathering.low) || (x1 > gathering.high && x2 > gathering.high))
        return false;
    const double from = pictureX(x1), to = pictureX(x2);
    if (beyondScreenSides(from, to))
        return false;
    gathering.colourUsed = true;
    const AffineMap& m = screenMap();
    sx1 = from * m.fx1 + m.offset1;
    sx2 = to * m.fx1 + m.offset1;
    return true;
}

// Draws the grid's pixels, a run of rows at a time, and empties it: in exclusive-or those
// counted an odd number of times, otherwise all counted.
void drawGrid()
{
    if (!gathering.anyDirty)
        return;
    const bool exclusiveOr = getWriteMode() == WriteMode::Xor;
    for (int x = 0; x < columns; ++x) {
        if (!gathering.dirty[x])
            continue;
        gathering.dirty[x] = false;
        int32_t* column = gathering.grid.data() + static_cast<std::size_t>(x) * columnStride;
        int32_t count = 0;
        int start = -1;
        for (int y = 0; y <= rows; ++y) {
            count += column[y];
            column[y] = 0;
            const bool lit = y < rows && (exclusiveOr ? (count & 1) != 0 : count != 0);
            if (lit && start < 0)
                start = y;
            else if (!lit && start >= 0) {
                drawScreenLine(ScreenLine{x, start, x, y - 1});
                start = -1;
            }
        }
        column[rows + 1] = 0;
    }
    gathering.anyDirty = false;
}

void clearGathering()
{
    for (RayRecord& r : gathering.rays) {
        r.lines.clear();
        r.holding = false;
        r.lastNarrow = false;
        r.lastKnown = false;
    }
    gathering.lineCount = 0;
    gathering.colourUsed = false;
    gathering.quiet = true;
}

const ResetRegistration registration{ResetLayer::Graphics, "raypieces", [] {
                                         clearGathering();
                                         gathering.grid.clear();
                                         std::fill(std::begin(gathering.dirty), std::end(gathering.dirty), false);
                                         gathering.anyDirty = false;
                                         gathering.overflowed = false;
                                         gathering.drawn.clear();
                                         gathering.drawnChoseColour = false;
                                     }};

}  // namespace

void beginRayPieces(int colour)
{
    clearGathering();
    gathering.colour = colour;
    gathering.overflowed = false;
    visibleBenchRange(gathering.low, gathering.high);
}

void addRayPieces(const BundlePiece& p)
{
    bool any = !p.drawn;
    for (int k = 0; k < p.count && !any; ++k)
        any = p.drawn[k];
    if (!any)
        return;
    double sx1 = 0.0, sx2 = 0.0;
    const bool shows = pieceColumns(p.x1, p.x2, sx1, sx2);
    if (!shows && gathering.quiet)
        return;
    // Every ray of the bundle has this piece and it shows nothing: all are quiet after it.
    gathering.quiet = !shows && !p.drawn;
    for (int k = 0; k < p.count; ++k) {
        if (p.drawn && !p.drawn[k])
            continue;
        RayRecord& r = gathering.rays[p.ray[k]];
        if (shows)
            addPiece(r, p.x1, p.x2, sx1, sx2, p.before[k], p.after[k]);
        else
            addNothing(r);
    }
}

void addRayPiece(int ray, const RayVector& v, const RayVector& w, double x1, double x2)
{
    RayRecord& r = gathering.rays[ray];
    gathering.quiet = false;
    double sx1 = 0.0, sx2 = 0.0;
    if (pieceColumns(x1, x2, sx1, sx2))
        addPiece(r, x1, x2, sx1, sx2, v.height, w.height);
    else
        addNothing(r);
}

bool rayPiecesOverflowed() { return gathering.overflowed; }

bool endRayPieces()
{
    for (RayRecord& r : gathering.rays)
        release(r, false);
    if (gathering.overflowed) {
        // Nothing was drawn; the grid is emptied without drawing.
        for (int x = 0; x < columns; ++x)
            if (gathering.dirty[x]) {
                std::fill_n(gathering.grid.data() + static_cast<std::size_t>(x) * columnStride, columnStride, 0);
                gathering.dirty[x] = false;
            }
        gathering.anyDirty = false;
        clearGathering();
        return false;
    }
    gathering.drawn.clear();
    gathering.drawnChoseColour = gathering.colourUsed;
    gathering.drawnColour = gathering.colour;
    if (gathering.colourUsed && gathering.colour != currentColour())
        selectColour(gathering.colour);
    for (const RayRecord& r : gathering.rays)
        for (const ScreenLine& l : r.lines)
            drawScreenLine(l);
    drawGrid();
    clearGathering();
    return true;
}

void drawRayPiecesAgain()
{
    if (gathering.drawnChoseColour && gathering.drawnColour != currentColour())
        selectColour(gathering.drawnColour);
    for (const ScreenLine& l : gathering.drawn)
        line(l.a, l.b, l.c, l.d);
}
