#include "graphics/raypieces.h"

#include "graphics/drawing.h"
#include "graphics/scene.h"
#include "graphics/symbols.h"
#include "platform/graph.h"
#include "platform/resets.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Per ray of the bundle, where its row is: 1 within 10^9 of the screen, 2 above its top (less
// than -0.5), 4 below its bottom; 1 for the lanes past the last ray. A piece both of whose ends
// are 1 after "and" has no end far off and does not lie beyond an edge.
constexpr int64_t rowWithin = 1, rowAbove = 2, rowBelow = 4;
struct RowMasks {
    int64_t flags[maxVectors];
};

struct ScreenLine {
    int a, b, c, d;
};

// What one ray has given so far. A piece within two neighbouring columns ("narrow") after one
// that was not is held until the next piece of the ray shows whether it stands alone (then it
// is drawn as its own line, as every piece of a bench of a few elements is) or begins a run
// (then it goes to the grid, and so does every narrow piece after it).
struct RayRecord {
    std::vector<ScreenLine> lines;
    ScreenLine held{};
    bool holding = false;
    bool lastNarrow = false;
};

// Pixel counts per screen column, as differences down the column: a run of rows r1 ... r2
// adds 1 at r1 and takes 1 away below r2 (counting modulo 2^32, which keeps odd and even and
// zero). Runs in columns off the screen go to one more column that is never drawn.
constexpr int columns = 640;
constexpr int rows = 350;
constexpr int columnStride = rows + 2;
constexpr int spareColumn = columns;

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
    std::vector<uint32_t> grid;
    bool dirty[columns + 1] = {};
    bool anyDirty = false;
    // No ray holds a piece or has just given a narrow one: a piece that shows nothing for
    // every ray changes nothing (most pieces of a long bench beyond the margins).
    bool quiet = true;
    // The screen rows of the ends of the last piece shown (where the next one begins), of the
    // heights at `heights` (the bundle's own array, kept as it is until the next piece).
    struct Rows {
        const double* heights = nullptr;
        int count = 0;
        double y[maxVectors];
        int row[maxVectors];
        RowMasks masks;
    } rows[2];
    int lastRows = -1;  // which of the two holds them, -1 none
    // Every ray of the bundle is within a run (its last piece narrow and counted).
    bool allInRun = false;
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

// Rows r1 ... r2 (r1 <= r2) of column x in the grid, cut to the screen as the line library cuts
// (without branches: the rows a line takes jump unpredictably).
void countRun(int x, int r1, int r2)
{
    const int column = x >= 0 && x < columns ? x : spareColumn;
    uint32_t* counts = gathering.grid.data() + static_cast<std::size_t>(column) * columnStride;
    counts[std::clamp(r1, 0, rows)] += 1;
    counts[std::clamp(r2 + 1, 0, rows)] -= 1;
    gathering.dirty[column] = true;
}

// The pixels of line(a, b, c, d) for |c - a| <= 1, as the line library draws them: along the
// major axis one pixel per step, the minor offset at step i being i * minor / major rounded
// with a half down. A vertical line is one run. One column step: a line of at most one row
// step is its two ends, a steeper one changes column at step (major + 2) / 2; the same rule
// gives both.
void countLine(const ScreenLine& l)
{
    gathering.anyDirty = true;
    if (l.a == l.c) {
        countRun(l.a, std::min(l.b, l.d), std::max(l.b, l.d));
        return;
    }
    const int rise = l.d - l.b;
    const int sign = (rise > 0) - (rise < 0);
    const int change = (std::abs(rise) + 2) / 2;
    const int lastOfFirst = l.b + sign * (change - 1), firstOfSecond = l.b + sign * change;
    countRun(l.a, std::min(l.b, lastOfFirst), std::max(l.b, lastOfFirst));
    countRun(l.c, std::min(firstOfSecond, l.d), std::max(firstOfSecond, l.d));
}

// countLine for a piece of a run, the columns' counts given (the spare column's for a column
// off the screen), without branches on the rows: where rays zig-zag they are not foreseeable.
// Inlined: it is the inner loop's body.
[[gnu::always_inline]] inline void countNarrowLine(uint32_t* first, uint32_t* second, bool vertical, int b, int d)
{
    if (vertical) {
        first[std::clamp(std::min(b, d), 0, rows)] += 1;
        first[std::clamp(std::max(b, d) + 1, 0, rows)] -= 1;
        return;
    }
    const int rise = d - b;
    const int sign = (rise > 0) - (rise < 0);
    const int change = (std::abs(rise) + 2) / 2;
    const int lastOfFirst = b + sign * (change - 1), firstOfSecond = b + sign * change;
    first[std::clamp(std::min(b, lastOfFirst), 0, rows)] += 1;
    first[std::clamp(std::max(b, lastOfFirst) + 1, 0, rows)] -= 1;
    second[std::clamp(std::min(firstOfSecond, d), 0, rows)] += 1;
    second[std::clamp(std::max(firstOfSecond, d) + 1, 0, rows)] -= 1;
}

// The counts of screen column x, the spare column's for one off the screen; marked as used.
uint32_t* countsOfColumn(int x)
{
    const int column = x >= 0 && x < columns ? x : spareColumn;
    gathering.dirty[column] = true;
    gathering.anyDirty = true;
    return gathering.grid.data() + static_cast<std::size_t>(column) * columnStride;
}

// The vertical pieces of every ray within one column, piece after piece, kept as a few numbers
// and counted into the column when the runs end. A piece from row b to row d is, as far as odd
// and even go, the rows from b up to d left open plus the pixel of its lower end (the larger
// row): along a ray's run the open parts join into one from its first row to its last, and the
// lower-end pixels of all rays are toggled in one word of bits over 64 rows of the column.
// Drawn normally, a run's pixels are those from its smallest row to its largest (every piece
// starts where the one before ended), which holds the lower-end pixels too.
struct ColumnRuns {
    uint32_t* counts = nullptr;  // the column, nullptr when no runs are kept
    int count = 0;
    int first[maxVectors], last[maxVectors], low[maxVectors], high[maxVectors];
    int base = 0;       // the row of the word's lowest bit
    uint64_t odd = 0;   // the lower-end pixels taken an odd number of times
};

ColumnRuns columnRuns;

// One toggle of the column's count at row r, cut to the screen as countRun cuts.
[[gnu::always_inline]] inline void addAt(uint32_t* counts, int r, uint32_t amount)
{
    counts[std::clamp(r, 0, rows)] += amount;
}

// The pixel of row r once more in the column (the rows r ... r).
[[gnu::always_inline]] inline void addPixel(uint32_t* counts, int r)
{
    addAt(counts, r, 1u);
    addAt(counts, r + 1, 0u - 1u);
}

// The lower-end pixels of the word into the column's counts; the word empty.
void countOddPixels()
{
    ColumnRuns& runs = columnRuns;
    for (uint64_t bits = runs.odd; bits != 0; bits &= bits - 1)
        addPixel(runs.counts, runs.base + std::countr_zero(bits));
    runs.odd = 0;
}

// The runs kept, into their column's counts.
void countColumnRuns()
{
    ColumnRuns& runs = columnRuns;
    if (!runs.counts)
        return;
    countOddPixels();
    const bool exclusiveOr = getWriteMode() == WriteMode::Xor;
    for (int k = 0; k < runs.count; ++k) {
        if (exclusiveOr) {
            addAt(runs.counts, runs.first[k], 1u);
            addAt(runs.counts, runs.last[k], 0u - 1u);
        } else {
            addAt(runs.counts, runs.low[k], 1u);
            addAt(runs.counts, runs.high[k] + 1, 0u - 1u);
        }
    }
    runs.counts = nullptr;
}

// The vertical pieces of the bundle's count rays in the column of `counts`, from rows row1 to
// rows row2 (as countNarrowLine would count each).
void addColumnPieces(uint32_t* counts, int count, const int* __restrict row1, const int* __restrict row2)
{
    ColumnRuns& runs = columnRuns;
    int* __restrict last = runs.last;
    int* __restrict low = runs.low;
    int* __restrict high = runs.high;
    bool goesOn = runs.counts == counts && runs.count == count;
    if (goesOn) {
        int apart = 0;
        for (int k = 0; k < count; ++k)
            apart |= row1[k] ^ last[k];
        goesOn = apart == 0;
    }
    if (!goesOn) {
        countColumnRuns();
        runs.counts = counts;
        runs.count = count;
        for (int k = 0; k < count; ++k)
            runs.first[k] = last[k] = low[k] = high[k] = row1[k];
    }
    // The word's rows: where the lower ends are, a margin on either side.
    const int base = runs.base;
    unsigned outside = 0;
    uint64_t toggled = 0;
    for (int k = 0; k < count; ++k) {
        const int b = row1[k], d = row2[k];
        const int lower = std::max(b, d);
        low[k] = std::min(low[k], std::min(b, d));
        high[k] = std::max(high[k], lower);
        last[k] = d;
        const unsigned at = static_cast<unsigned>(lower - base);
        outside |= at >= 64u;
        toggled ^= uint64_t{1} << (at & 63u);
    }
    if (!outside) {  // the common case
        runs.odd ^= toggled;
        return;
    }
    countOddPixels();
    int least = std::numeric_limits<int>::max();
    for (int k = 0; k < count; ++k)
        least = std::min(least, std::max(row1[k], row2[k]));
    runs.base = least - 16;
    for (int k = 0; k < count; ++k) {
        const unsigned at = static_cast<unsigned>(std::max(row1[k], row2[k]) - runs.base);
        if (at < 64u)
            runs.odd ^= uint64_t{1} << at;
        else
            addPixel(counts, runs.base + static_cast<int>(at));
    }
}

// The held piece of a ray now that the next is known: into the grid when it is part of a run.
void release(RayRecord& r, bool nextNarrow)
{
    if (!r.holding)
        return;
    r.holding = false;
    if (nextNarrow)
        countLine(r.held);
    else
        keep(r, r.held);
}

void addLine(RayRecord& r, const ScreenLine& l)
{
    const bool narrow = std::abs(l.c - l.a) <= 1;
    release(r, narrow);
    if (narrow && r.lastNarrow) {
        countLine(l);  // in a run: nothing left to decide
    } else if (narrow) {
        r.held = l;
        r.holding = true;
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

// One piece of ray r from screen column sx1 to sx2 (reals, the same for every ray of a piece)
// and from screen row sy1 to sy2, as drawLine draws it.
void addPiece(RayRecord& r, double sx1, double sx2, double sy1, double sy2)
{
    ScreenLine l;
    if (screenLineEnds(sx1, sy1, sx2, sy2, l.a, l.b, l.c, l.d))
        addLine(r, l);
    else
        addNothing(r);
}

// The screen rows (reals) of count heights, the rows they round to where that is the rounding
// that drawLine makes (|row| at most 10^9; 0 elsewhere), and where each row lies.
void screenRows(const double* heights, int count, double* y, int* rounded, RowMasks& masks)
{
    const int rays = count;
    // Whole vectors of lanes (the bundle's arrays and these have room for them), so that the
    // lanes past the last are numbers too.
    count = (count + bundleLanes::width - 1) / bundleLanes::width * bundleLanes::width;
    pictureYs(heights, count, y);
    const AffineMap& m = screenMap();
    double near[maxVectors];
    for (int k = 0; k < count; ++k) {
        y[k] = y[k] * m.fy2 + m.offset2;
        near[k] = std::fabs(y[k]) <= 1.0e9 ? y[k] : 0.0;
    }
    for (int k = 0; k < count; ++k)
        rounded[k] = roundToPixel(near[k]);
    const double bottom = getMaxY() + 0.5;
    for (int k = 0; k < count; ++k)
        masks.flags[k] = (std::fabs(y[k]) <= 1.0e9 ? rowWithin : 0) | (y[k] < -0.5 ? rowAbove : 0) |
                         (y[k] > bottom ? rowBelow : 0);
    std::fill(masks.flags + rays, masks.flags + maxVectors, rowWithin);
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
        uint32_t* column = gathering.grid.data() + static_cast<std::size_t>(x) * columnStride;
        uint32_t count = 0;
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
    if (gathering.dirty[spareColumn]) {
        std::fill_n(gathering.grid.data() + static_cast<std::size_t>(spareColumn) * columnStride, columnStride, 0u);
        gathering.dirty[spareColumn] = false;
    }
    gathering.anyDirty = false;
}

void clearGathering()
{
    for (RayRecord& r : gathering.rays) {
        r.lines.clear();
        r.holding = false;
        r.lastNarrow = false;
    }
    gathering.lineCount = 0;
    gathering.colourUsed = false;
    gathering.quiet = true;
    gathering.lastRows = -1;
    gathering.allInRun = false;
    columnRuns.counts = nullptr;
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
    if (gathering.grid.empty())
        gathering.grid.assign(static_cast<std::size_t>(columns + 1) * columnStride, 0u);
}

void addRayPieces(const BundlePiece& p)
{
    bool any = !p.drawn;
    for (int k = 0; k < p.count && !any; ++k)
        any = p.drawn[k];
    if (!any) {
        gathering.lastRows = -1;
        gathering.allInRun = false;
        return;
    }
    double sx1 = 0.0, sx2 = 0.0;
    const bool shows = pieceColumns(p.x1, p.x2, sx1, sx2);
    if (!shows) {
        gathering.lastRows = -1;
        gathering.allInRun = false;
    }
    if (!shows && gathering.quiet)
        return;
    // Every ray of the bundle has this piece and it shows nothing: all are quiet after it.
    gathering.quiet = !shows && !p.drawn;
    if (!shows) {
        for (int k = 0; k < p.count; ++k)
            if (!p.drawn || p.drawn[k])
                addNothing(gathering.rays[p.ray[k]]);
        return;
    }
    // The rows of both ends of every ray at once (the start's are the last piece's end's when
    // it ends where this begins), the columns once for all.
    const int last = gathering.lastRows;
    Gathering::Rows& next = gathering.rows[last == 0 ? 1 : 0];
    const Gathering::Rows* start = nullptr;
    double y1Here[maxVectors];  // written by screenRows where they are read
    int row1Here[maxVectors];
    RowMasks masks1Here;
    if (last >= 0 && gathering.rows[last].heights == p.before && gathering.rows[last].count == p.count) {
        start = &gathering.rows[last];
    } else {
        screenRows(p.before, p.count, y1Here, row1Here, masks1Here);
    }
    const double* y1 = start ? start->y : y1Here;
    const int* row1 = start ? start->row : row1Here;
    if (std::equal(p.before, p.before + p.count, p.after)) {  // through a thin lens
        std::copy(y1, y1 + maxVectors, next.y);
        std::copy(row1, row1 + maxVectors, next.row);
        next.masks = start ? start->masks : masks1Here;
    } else {
        screenRows(p.after, p.count, next.y, next.row, next.masks);
    }
    next.heights = p.after;
    next.count = p.count;
    gathering.lastRows = last == 0 ? 1 : 0;
    const double* y2 = next.y;
    const int* row2 = next.row;
    const bool near = std::fabs(sx1) <= 1.0e6 && std::fabs(sx2) <= 1.0e6;
    const int c1 = near ? roundToPixel(sx1) : 0, c2 = near ? roundToPixel(sx2) : 0;
    const bool narrow = std::abs(c2 - c1) <= 1;
    uint32_t* const first = narrow ? countsOfColumn(c1) : nullptr;
    uint32_t* const second = narrow ? countsOfColumn(c2) : nullptr;
    const double bottom = getMaxY() + 0.5;
    if (near && narrow && !p.drawn && gathering.allInRun) {
        // Every ray goes on with its run: when no end is far off or beyond an edge with the
        // other, all that is left is counting.
        const RowMasks& m1 = start ? start->masks : masks1Here;
        const RowMasks& m2 = next.masks;
        int64_t off = 0;
        for (int k = 0; k < maxVectors; ++k)
            off |= (m1.flags[k] & m2.flags[k]) ^ rowWithin;
        if (off == 0) {
            if (c1 == c2) {
                addColumnPieces(first, p.count, row1, row2);
                return;
            }
            for (int k = 0; k < p.count; ++k)
                countNarrowLine(first, second, false, row1[k], row2[k]);
            return;
        }
    }
    bool allInRun = !p.drawn;
    for (int k = 0; k < p.count; ++k) {
        if (p.drawn && !p.drawn[k])
            continue;
        RayRecord& r = gathering.rays[p.ray[k]];
        // screenLineEnds, with the rounding done above where it is the same.
        if (!near || !(std::fabs(y1[k]) <= 1.0e9 && std::fabs(y2[k]) <= 1.0e9)) {
            addPiece(r, sx1, sx2, y1[k], y2[k]);
        } else if ((y1[k] < -0.5 && y2[k] < -0.5) || (y1[k] > bottom && y2[k] > bottom)) {
            addNothing(r);
        } else if (narrow && r.lastNarrow) {
            release(r, true);  // in a run, as addLine counts it
            countNarrowLine(first, second, c1 == c2, row1[k], row2[k]);
        } else {
            addLine(r, ScreenLine{c1, row1[k], c2, row2[k]});
        }
        allInRun &= r.lastNarrow && !r.holding;
    }
    gathering.allInRun = allInRun;
}

void addRayPiece(int ray, const RayVector& v, const RayVector& w, double x1, double x2)
{
    RayRecord& r = gathering.rays[ray];
    gathering.quiet = false;
    gathering.lastRows = -1;
    gathering.allInRun = false;
    double sx1 = 0.0, sx2 = 0.0;
    if (pieceColumns(x1, x2, sx1, sx2))
        addPiece(r, sx1, sx2, screenRowOf(v.height), screenRowOf(w.height));
    else
        addNothing(r);
}

bool rayPiecesOverflowed() { return gathering.overflowed; }

bool endRayPieces()
{
    for (RayRecord& r : gathering.rays)
        release(r, false);
    countColumnRuns();
    if (gathering.overflowed) {
        // Nothing was drawn; the grid is emptied without drawing.
        for (int x = 0; x <= columns; ++x)
            if (gathering.dirty[x]) {
                std::fill_n(gathering.grid.data() + static_cast<std::size_t>(x) * columnStride, columnStride, 0u);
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
