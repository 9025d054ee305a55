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

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__EMSCRIPTEN__)
#include <immintrin.h>
#define BRELUX_PIECES_AVX2 1
#endif

namespace {

// Per ray of the bundle, where its row is: 1 within 10^9 of the screen, 2 above its top (less
// than -0.5), 4 below its bottom; 1 for the lanes past the last ray. A piece both of whose ends
// are 1 after "and" has no end far off and does not lie beyond an edge.
constexpr int64_t rowWithin = 1, rowAbove = 2, rowBelow = 4;
struct RowMasks {
    int64_t flags[maxVectors];  // set only where plain is false
    bool plain = false;         // every flag is rowWithin: each row within the screen's rows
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

// NOLINTNEXTLINE(bugprone-reserved-identifier): clang-tidy sees the implicit copy's loop over the arrays
struct Gathering {
    int colour = 0;
    bool colourUsed = false;
    bool overflowed = false;
    std::size_t lineCount = 0;
    double low = 0.0, high = 0.0;  // the bench x range that can show on the screen
    // The last piece's end: bench x and its screen column (real).
    struct Column {
        bool known = false;
        double x = 0.0, screen = 0.0;
    } column;
    RayRecord rays[maxVectors];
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
    // The piece that the one before counted with its own (through a plane of no thickness that
    // keeps the heights, in the same column): when it comes, only its rows are noted.
    const BundlePiece* counted = nullptr;
};

Gathering gathering;
std::vector<uint32_t> grid;  // the counts, (columns + 1) * columnStride of them once in use

// What the last endRayPieces drew, in order, and whether it chose the colour.
struct LastDrawing {
    std::vector<ScreenLine> lines;
    bool choseColour = false;
    int colour = 0;
};

LastDrawing lastDrawing;

// What keepRayPieces kept: the gathering, the grid's columns in use (the others are not read)
// and the runs of the column (below).
struct KeptGathering {
    bool valid = false;
    Gathering gathering;
    std::vector<uint32_t> grid;
};

KeptGathering kept;

bool sameBits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

void drawScreenLine(const ScreenLine& l)
{
    line(l.a, l.b, l.c, l.d);
    lastDrawing.lines.push_back(l);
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
    uint32_t* counts = grid.data() + static_cast<std::size_t>(column) * columnStride;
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
    return grid.data() + static_cast<std::size_t>(column) * columnStride;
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
    int base = 0;      // the row of the word's lowest bit
    uint64_t odd = 0;  // the lower-end pixels taken an odd number of times
    // The rows (of gathering.rows) that the last piece counted ended at, while nothing else was
    // gathered since: a piece starting from them goes on with every run.
    const void* endedAt = nullptr;
};

ColumnRuns columnRuns;
ColumnRuns keptColumnRuns;

// The work per ray of the pieces of a run, on whole vectors of lanes: the screen rows of the
// heights, and the runs going on. Plain code for every processor, and the same steps four lanes
// at a time where the processor has AVX2 (chosen when first used, as the tracer chooses).

// What a drawing's screen rows and columns come from, fixed while its pieces are gathered. A
// row is y := pictureY(h), then y * fy2 + offset2; the kernels work out pictureY by the
// symbols' heightMapping, as pictureYs does, or take it from the caller (Given). A column is pictureX(x) * fx1 + offset1.
enum class HeightRule { Given, ByInverse, ByDivision };
struct ScreenScale {
    HeightRule rule = HeightRule::Given;
    double axis = 0.0, factor = 1.0;  // pictureY(h) = axis - h * factor, or axis - h / factor
    double fy2 = 1.0, offset2 = 0.0;
    double bottom = 0.0;  // rows beyond it lie below the screen
    double fx1 = 1.0, offset1 = 0.0;
    double right = 0.0;  // columns beyond it lie right of the screen
};

// Where each of the screen rows y lies. Every row is within 10^9 and neither above nor below
// the screen (masks.plain) exactly where each lies from -0.5 to bottom, the screen's rows lying
// well within 10^9: the kernels test that alone, and flag the rows only where it fails.
void flagRows(const double* y, int count, double bottom, RowMasks& masks)
{
    int64_t apart = 0;
    for (int k = 0; k < count; ++k) {
        masks.flags[k] =
            (std::fabs(y[k]) <= 1.0e9 ? rowWithin : 0) | (y[k] < -0.5 ? rowAbove : 0) | (y[k] > bottom ? rowBelow : 0);
        apart |= masks.flags[k] ^ rowWithin;
    }
    masks.plain = apart == 0;
}

// The screen rows y of heights h (`count` a multiple of 4; h is y for Given), the rounded rows
// where |y| <= 10^9 (0 elsewhere), and where each lies.
template <HeightRule Rule>
void rowsOnPlainLanes(const double* h, int count, const ScreenScale& s, double* y, int* rounded, RowMasks& masks)
{
    double near[maxVectors];
    for (int k = 0; k < count; ++k) {
        const double picture =
            Rule == HeightRule::Given ? h[k] : Rule == HeightRule::ByInverse ? s.axis - h[k] * s.factor : s.axis - h[k] / s.factor;
        y[k] = picture * s.fy2 + s.offset2;
        near[k] = std::fabs(y[k]) <= 1.0e9 ? y[k] : 0.0;
    }
    for (int k = 0; k < count; ++k)
        rounded[k] = roundToPixel(near[k]);
    bool inside = true;
    for (int k = 0; k < count; ++k)
        inside &= y[k] >= -0.5 && y[k] <= s.bottom;
    if (inside)
        masks.plain = true;
    else
        flagRows(y, count, s.bottom, masks);
}

// The bits of rows[k] counted from row `base` into `toggled`, for pieces from a row to itself
// (their runs stay as they are); false when a row lies outside the 64 rows.
bool pixelsOnPlainLanes(int count, const int* rows, int base, uint64_t& toggled)
{
    unsigned outside = 0;
    uint64_t bits = 0;
    for (int k = 0; k < count; ++k) {
        const unsigned at = static_cast<unsigned>(rows[k] - base);
        outside |= at >= 64u;
        bits ^= uint64_t{1} << (at & 63u);
    }
    toggled = bits;
    return outside == 0;
}

// True when rows a and b agree in lanes 0 ... count - 1.
bool sameRowsOnPlainLanes(const int* a, const int* b, int count)
{
    int apart = 0;
    for (int k = 0; k < count; ++k)
        apart |= a[k] ^ b[k];
    return apart == 0;
}

// The pieces from rows row1 to rows row2 of lanes 0 ... count - 1 into the runs (last, low and
// high), and the bits of their lower ends, counted from row `base`, into `toggled`; false when
// a lower end lies outside the 64 rows (toggled is then of no use).
// With AlsoEnds each piece is followed by one from its end to the same rows (through a plane of
// no thickness that keeps the heights): the bits of the ends are toggled too.
template <bool AlsoEnds>
bool runsOnPlainLanes(int count, const int* __restrict row1, const int* __restrict row2, int* __restrict last,
                      int* __restrict low, int* __restrict high, int base, uint64_t& toggled)
{
    unsigned outside = 0;
    uint64_t bits = 0;
    for (int k = 0; k < count; ++k) {
        const int b = row1[k], d = row2[k];
        const int lower = std::max(b, d);
        low[k] = std::min(low[k], std::min(b, d));
        high[k] = std::max(high[k], lower);
        last[k] = d;
        const unsigned at = static_cast<unsigned>(lower - base);
        outside |= at >= 64u;
        bits ^= uint64_t{1} << (at & 63u);
        if (AlsoEnds) {
            const unsigned end = static_cast<unsigned>(d - base);
            outside |= end >= 64u;
            bits ^= uint64_t{1} << (end & 63u);
        }
    }
    toggled = bits;
    return outside == 0;
}

#ifdef BRELUX_PIECES_AVX2
// The lanes k ... k + 3 that are below count, as all ones.
[[gnu::target("avx2")]] inline __m128i lanesUsed(int count, int k)
{
    return _mm_cmpgt_epi32(_mm_set1_epi32(count - k), _mm_setr_epi32(0, 1, 2, 3));
}

// The four words of bits toggled into one.
[[gnu::target("avx2")]] inline uint64_t wordOfBits(__m256i bits)
{
    const __m128i pair = _mm_xor_si128(_mm256_castsi256_si128(bits), _mm256_extracti128_si256(bits, 1));
    return static_cast<uint64_t>(_mm_cvtsi128_si64(pair)) ^ static_cast<uint64_t>(_mm_extract_epi64(pair, 1));
}

// Rounding as roundToPixel rounds: the sum with 1.5 * 2^52 and back is exact, the truncation of
// the whole number that is left is that number.
template <HeightRule Rule>
[[gnu::target("avx2")]] void rowsOnQuads(const double* h, int count, const ScreenScale& s, double* y, int* rounded,
                                         RowMasks& masks)
{
    const __m256d axis = _mm256_set1_pd(s.axis), scale = _mm256_set1_pd(s.factor);
    const __m256d factor = _mm256_set1_pd(s.fy2), offset = _mm256_set1_pd(s.offset2);
    const __m256d limit = _mm256_set1_pd(1.0e9), top = _mm256_set1_pd(-0.5), below = _mm256_set1_pd(s.bottom);
    const __m256d shift = _mm256_set1_pd(6755399441055744.0);
    const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffff));
    __m256d inside = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    for (int k = 0; k < count; k += 4) {
        const __m256d height = _mm256_loadu_pd(h + k);
        const __m256d picture = Rule == HeightRule::Given     ? height
                                : Rule == HeightRule::ByInverse ? _mm256_sub_pd(axis, _mm256_mul_pd(height, scale))
                                                                : _mm256_sub_pd(axis, _mm256_div_pd(height, scale));
        const __m256d v = _mm256_add_pd(_mm256_mul_pd(picture, factor), offset);
        _mm256_storeu_pd(y + k, v);
        const __m256d within = _mm256_cmp_pd(_mm256_and_pd(v, magnitude), limit, _CMP_LE_OQ);
        const __m256d near = _mm256_and_pd(v, within);
        const __m256d whole = _mm256_sub_pd(_mm256_add_pd(near, shift), shift);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(rounded + k), _mm256_cvttpd_epi32(whole));
        inside = _mm256_and_pd(inside, _mm256_and_pd(_mm256_cmp_pd(v, top, _CMP_GE_OQ), _mm256_cmp_pd(v, below, _CMP_LE_OQ)));
    }
    if (_mm256_movemask_pd(inside) == 0xf)
        masks.plain = true;
    else
        flagRows(y, count, s.bottom, masks);
}

[[gnu::target("avx2")]] bool pixelsOnQuads(int count, const int* rows, int base, uint64_t& toggled)
{
    const __m128i from = _mm_set1_epi32(base), past = _mm_set1_epi32(64);
    const __m256i one = _mm256_set1_epi64x(1);
    __m128i outside = _mm_setzero_si128();
    __m256i bits = _mm256_setzero_si256();
    for (int k = 0; k < count; k += 4) {
        const __m128i used = lanesUsed(count, k);
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows + k));
        const __m128i at = _mm_blendv_epi8(past, _mm_sub_epi32(r, from), used);
        outside = _mm_or_si128(outside, _mm_and_si128(_mm_srli_epi32(at, 6), used));
        bits = _mm256_xor_si256(bits, _mm256_sllv_epi64(one, _mm256_cvtepu32_epi64(at)));
    }
    toggled = wordOfBits(bits);
    return _mm_testz_si128(outside, outside) != 0;
}

[[gnu::target("avx2")]] bool sameRowsOnQuads(const int* a, const int* b, int count)
{
    __m128i apart = _mm_setzero_si128();
    for (int k = 0; k < count; k += 4) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k));
        apart = _mm_or_si128(apart, _mm_and_si128(_mm_xor_si128(x, y), lanesUsed(count, k)));
    }
    return _mm_testz_si128(apart, apart) != 0;
}

// Lanes k ... k + 3 of runsOnQuads. With Tail, the lanes past count (of the last vector) write
// their runs too, into lanes nobody reads, and toggle no bit: their place is set to 64, which
// the shift takes out.
template <bool AlsoEnds, bool Tail>
[[gnu::target("avx2"), gnu::always_inline]] inline void runsOfQuad(int k, int count, const int* __restrict row1,
                                                                   const int* __restrict row2, int* __restrict last,
                                                                   int* __restrict low, int* __restrict high,
                                                                   __m128i from, __m128i& outside, __m256i& bits)
{
    const __m128i past = _mm_set1_epi32(64);
    const __m256i one = _mm256_set1_epi64x(1);
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row1 + k));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row2 + k));
    const __m128i lower = _mm_max_epi32(b, d);
    __m128i* const lowAt = reinterpret_cast<__m128i*>(low + k);
    __m128i* const highAt = reinterpret_cast<__m128i*>(high + k);
    _mm_storeu_si128(lowAt, _mm_min_epi32(_mm_loadu_si128(lowAt), _mm_min_epi32(b, d)));
    _mm_storeu_si128(highAt, _mm_max_epi32(_mm_loadu_si128(highAt), lower));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(last + k), d);
    const __m128i used = Tail ? lanesUsed(count, k) : _mm_set1_epi32(-1);
    const __m128i at = Tail ? _mm_blendv_epi8(past, _mm_sub_epi32(lower, from), used) : _mm_sub_epi32(lower, from);
    // Outside the word: at >= 64 as an unsigned number, the same as at >> 6 not 0.
    const __m128i atOutside = _mm_srli_epi32(at, 6);
    outside = _mm_or_si128(outside, Tail ? _mm_and_si128(atOutside, used) : atOutside);
    bits = _mm256_xor_si256(bits, _mm256_sllv_epi64(one, _mm256_cvtepu32_epi64(at)));
    if (AlsoEnds) {
        const __m128i end = Tail ? _mm_blendv_epi8(past, _mm_sub_epi32(d, from), used) : _mm_sub_epi32(d, from);
        const __m128i endOutside = _mm_srli_epi32(end, 6);
        outside = _mm_or_si128(outside, Tail ? _mm_and_si128(endOutside, used) : endOutside);
        bits = _mm256_xor_si256(bits, _mm256_sllv_epi64(one, _mm256_cvtepu32_epi64(end)));
    }
}

template <bool AlsoEnds>
[[gnu::target("avx2")]] bool runsOnQuads(int count, const int* __restrict row1, const int* __restrict row2,
                                         int* __restrict last, int* __restrict low, int* __restrict high, int base,
                                         uint64_t& toggled)
{
    const __m128i from = _mm_set1_epi32(base);
    __m128i outside = _mm_setzero_si128();
    __m256i bits = _mm256_setzero_si256();
    int k = 0;
    for (; k + 4 <= count; k += 4)
        runsOfQuad<AlsoEnds, false>(k, count, row1, row2, last, low, high, from, outside, bits);
    if (k < count)
        runsOfQuad<AlsoEnds, true>(k, count, row1, row2, last, low, high, from, outside, bits);
    toggled = wordOfBits(bits);
    return _mm_testz_si128(outside, outside) != 0;
}
#endif

using RowsKernel = void (*)(const double*, int, const ScreenScale&, double*, int*, RowMasks&);
struct PieceKernels {
    RowsKernel rows[3];  // by HeightRule
    bool (*sameRows)(const int*, const int*, int);
    bool (*runs)(int, const int*, const int*, int*, int*, int*, int, uint64_t&);
    bool (*runsThenEnds)(int, const int*, const int*, int*, int*, int*, int, uint64_t&);
    bool (*pixels)(int, const int*, int, uint64_t&);
};

constexpr PieceKernels plainKernels{{rowsOnPlainLanes<HeightRule::Given>, rowsOnPlainLanes<HeightRule::ByInverse>,
                                     rowsOnPlainLanes<HeightRule::ByDivision>},
                                    sameRowsOnPlainLanes, runsOnPlainLanes<false>,
                                    runsOnPlainLanes<true>, pixelsOnPlainLanes};

PieceKernels chooseKernels()
{
#ifdef BRELUX_PIECES_AVX2
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        return PieceKernels{
            {rowsOnQuads<HeightRule::Given>, rowsOnQuads<HeightRule::ByInverse>, rowsOnQuads<HeightRule::ByDivision>},
            sameRowsOnQuads, runsOnQuads<false>, runsOnQuads<true>, pixelsOnQuads};
#endif
    return plainKernels;
}

// The kernels of this processor, the plain ones where the tests ask for two lanes at a time.
const PieceKernels& kernels()
{
    static const PieceKernels chosen = chooseKernels();
    return rayLanePairsOnly() ? plainKernels : chosen;
}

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
    runs.endedAt = nullptr;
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
// rows row2 (as countNarrowLine would count each); `after` true when row1 are where the last
// pieces counted ended. row1 and row2 may be the same rows. With thenEnds, then the pieces from
// row2 to row2 (through a plane that keeps the heights).
void addColumnPieces(uint32_t* counts, int count, const int* row1, const int* row2, bool after, bool thenEnds = false)
{
    ColumnRuns& runs = columnRuns;
    const PieceKernels& k = kernels();
    const bool goesOn = runs.counts == counts && runs.count == count && (after || k.sameRows(row1, runs.last, count));
    if (!goesOn) {
        countColumnRuns();
        runs.counts = counts;
        runs.count = count;
        for (int i = 0; i < count; ++i)
            runs.first[i] = runs.last[i] = runs.low[i] = runs.high[i] = row1[i];
    }
    // The word's rows: where the lower ends are, a margin on either side. A piece from rows to
    // the same rows leaves the runs as they are (they end there).
    uint64_t toggled = 0;
    if (thenEnds && row1 != row2) {
        if (k.runsThenEnds(count, row1, row2, runs.last, runs.low, runs.high, runs.base, toggled)) {
            runs.odd ^= toggled;  // the common case
            return;
        }
        // A row outside the word: one piece after the other (the runs are as the first leaves
        // them either way).
        addColumnPieces(counts, count, row1, row2, true);
        addColumnPieces(counts, count, row2, row2, true);
        return;
    }
    if (thenEnds)  // from rows to the same rows twice: no pixel toggled
        return;
    const bool inside = row1 == row2 ? k.pixels(count, row1, runs.base, toggled)
                                     : k.runs(count, row1, row2, runs.last, runs.low, runs.high, runs.base, toggled);
    if (inside) {  // the common case
        runs.odd ^= toggled;
        return;
    }
    countOddPixels();
    int least = std::numeric_limits<int>::max();
    for (int i = 0; i < count; ++i)
        least = std::min(least, std::max(row1[i], row2[i]));
    runs.base = least - 16;
    for (int i = 0; i < count; ++i) {
        const unsigned at = static_cast<unsigned>(std::max(row1[i], row2[i]) - runs.base);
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

// The screen's map of the drawing now, pictureY as pictureYs applies it where its parts are
// known (a finite height scale other than 0: the axis is then pictureY(0), 0 / yScale a zero).
ScreenScale screenScaleNow()
{
    ScreenScale s;
    const AffineMap& m = screenMap();
    s.fy2 = m.fy2;
    s.offset2 = m.offset2;
    s.bottom = getMaxY() + 0.5;
    s.fx1 = m.fx1;
    s.offset1 = m.offset1;
    s.right = getMaxX() + 0.5;
    const double yScale = scene().yScale;
    if (!(std::isfinite(yScale) && yScale != 0.0))
        return s;
    s.axis = pictureY(0.0);
    const HeightMapping mapping = heightMapping();
    s.rule = mapping.byInverse ? HeightRule::ByInverse : HeightRule::ByDivision;
    s.factor = mapping.factor;
    return s;
}

// The drawing's, set when a gathering begins.
ScreenScale screenScale;

// The screen rows (reals) of count heights, the rows they round to where that is the rounding
// that drawLine makes (|row| at most 10^9; 0 elsewhere), and where each row lies.
void screenRows(const double* heights, int count, double* y, int* rounded, RowMasks& masks)
{
    const int rays = count;
    // Whole vectors of four lanes (the bundle's arrays and these have room for them), so that
    // the lanes past the last are numbers too.
    static_assert(maxVectors % 4 == 0, "the rows are made by whole vectors of four");
    count = (count + 3) / 4 * 4;
    const ScreenScale& s = screenScale;
    const bool given = s.rule == HeightRule::Given;
    if (given)
        pictureYs(heights, count, y);
    kernels().rows[static_cast<int>(s.rule)](given ? y : heights, count, s, y, rounded, masks);
    if (rays < count && !masks.plain) {  // perhaps only for lanes past the last ray
        int64_t apart = 0;
        for (int k = 0; k < rays; ++k)
            apart |= masks.flags[k] ^ rowWithin;
        masks.plain = apart == 0;
    }
    std::fill(masks.flags + rays, masks.flags + maxVectors, rowWithin);
}

// Both screen columns beyond the same side edge, as beyondScreenSides tells for their picture x
// (the rays are gathered only on the screen, never while plotting).
bool outsideColumns(double sx1, double sx2)
{
    const double right = screenScale.right;
    return (sx1 < -0.5 && sx2 < -0.5) || (sx1 > right && sx2 > right);
}

// The screen columns of a piece from bench x1 to x2; false when no pixel of it can show (the
// piece draws nothing, and does not even choose its colour).
bool pieceColumns(double x1, double x2, double& sx1, double& sx2)
{
    if ((x1 < gathering.low && x2 < gathering.low) || (x1 > gathering.high && x2 > gathering.high))
        return false;
    // A piece begins where the one before it ended, and one through a thin lens ends there too.
    Gathering::Column& c = gathering.column;
    const double fx1 = screenScale.fx1, offset1 = screenScale.offset1;
    const double from = c.known && sameBits(x1, c.x) ? c.screen : pictureX(x1) * fx1 + offset1;
    const double to = sameBits(x2, x1) ? from : pictureX(x2) * fx1 + offset1;
    c = Gathering::Column{true, x2, to};
    if (outsideColumns(from, to))
        return false;
    gathering.colourUsed = true;
    sx1 = from;
    sx2 = to;
    return true;
}

// Whether a piece from plane x to plane x, x the end of the last piece shown, shows (as
// pieceColumns decides).
bool planeShows(double x)
{
    const double at = gathering.column.screen;
    return !(x < gathering.low) && !(x > gathering.high) && !outsideColumns(at, at);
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
        uint32_t* column = grid.data() + static_cast<std::size_t>(x) * columnStride;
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
        std::fill_n(grid.data() + static_cast<std::size_t>(spareColumn) * columnStride, columnStride, 0u);
        gathering.dirty[spareColumn] = false;
    }
    gathering.anyDirty = false;
}

// The columns in use (dirty) of one grid into another.
void copyColumnsInUse(const std::vector<uint32_t>& from, std::vector<uint32_t>& to, const bool* inUse)
{
    for (int x = 0; x <= columns; ++x)
        if (inUse[x])
            std::copy_n(from.data() + static_cast<std::size_t>(x) * columnStride, columnStride,
                        to.data() + static_cast<std::size_t>(x) * columnStride);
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
    gathering.column.known = false;
    gathering.counted = nullptr;
    columnRuns.counts = nullptr;
    columnRuns.endedAt = nullptr;
}

const ResetRegistration registration{ResetLayer::Graphics, "raypieces", [] {
                                         clearGathering();
                                         grid.clear();
                                         std::fill(std::begin(gathering.dirty), std::end(gathering.dirty), false);
                                         gathering.anyDirty = false;
                                         gathering.overflowed = false;
                                         lastDrawing.lines.clear();
                                         lastDrawing.choseColour = false;
                                         kept = KeptGathering{};
                                     }};

}  // namespace

void beginRayPieces(int colour)
{
    clearGathering();
    gathering.colour = colour;
    gathering.overflowed = false;
    visibleBenchRange(gathering.low, gathering.high);
    screenScale = screenScaleNow();
    if (grid.empty())
        grid.assign(static_cast<std::size_t>(columns + 1) * columnStride, 0u);
}

void addRayPieces(const BundlePiece& p)
{
    if (&p == gathering.counted) {
        // As the fast path below leaves it for this piece: its rows are those of the last.
        gathering.counted = nullptr;
        Gathering::Rows& rows = gathering.rows[gathering.lastRows];
        rows.heights = p.after;
        columnRuns.endedAt = &rows;
        return;
    }
    gathering.counted = nullptr;
    // Where the last piece counted ended, if it was the piece just before.
    const void* const endedAt = columnRuns.endedAt;
    columnRuns.endedAt = nullptr;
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
    const RowMasks& masks1 = start ? start->masks : masks1Here;
    // Through a thin lens the heights stay as they were (the same bits give the same rows): the
    // rows of the start serve for the end, in their place when they are kept.
    const bool sameHeights = p.sameHeights;
    Gathering::Rows& next = sameHeights && start ? gathering.rows[last] : gathering.rows[last == 0 ? 1 : 0];
    if (sameHeights && !start) {
        std::copy(y1, y1 + maxVectors, next.y);
        std::copy(row1, row1 + maxVectors, next.row);
        next.masks = masks1;
    } else if (!sameHeights) {
        screenRows(p.after, p.count, next.y, next.row, next.masks);
    }
    next.heights = p.after;
    next.count = p.count;
    gathering.lastRows = static_cast<int>(&next - gathering.rows);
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
        const RowMasks& m1 = masks1;
        const RowMasks& m2 = next.masks;
        int64_t off = 0;
        if (!m1.plain || !m2.plain)
            for (int k = 0; k < maxVectors; ++k)
                off |= ((m1.plain ? rowWithin : m1.flags[k]) & (m2.plain ? rowWithin : m2.flags[k])) ^ rowWithin;
        if (off == 0) {
            if (c1 == c2) {
                // The piece through the element next, when it ends where it begins and takes
                // this way too (shown, within the screen's rows), is counted with this one.
                const BundlePiece* then = p.next;
                const bool withNext = then && !then->drawn && then->sameHeights && then->before == p.after &&
                                      then->count == p.count && sameBits(then->x1, p.x2) && sameBits(then->x2, p.x2) &&
                                      next.masks.plain && planeShows(p.x2);
                addColumnPieces(first, p.count, row1, row2, start && start == endedAt, withNext);
                columnRuns.endedAt = &next;
                if (withNext)
                    gathering.counted = then;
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
    columnRuns.endedAt = nullptr;
    gathering.counted = nullptr;
    gathering.allInRun = false;
    double sx1 = 0.0, sx2 = 0.0;
    if (pieceColumns(x1, x2, sx1, sx2))
        addPiece(r, sx1, sx2, screenRowOf(v.height), screenRowOf(w.height));
    else
        addNothing(r);
}

bool rayPiecesOverflowed() { return gathering.overflowed; }

void keepRayPieces()
{
    kept.gathering = gathering;
    kept.grid.resize(grid.size());
    copyColumnsInUse(grid, kept.grid, gathering.dirty);
    keptColumnRuns = columnRuns;
    kept.valid = true;
}

void resumeRayPieces(int colour)
{
    beginRayPieces(colour);
    if (!kept.valid)
        return;
    gathering = kept.gathering;
    copyColumnsInUse(kept.grid, grid, gathering.dirty);
    columnRuns = keptColumnRuns;
    // The rows kept were those of the bundle's arrays of that tracing: worked out again.
    gathering.lastRows = -1;
    columnRuns.endedAt = nullptr;
    gathering.column.known = false;
    gathering.counted = nullptr;
}

bool endRayPieces()
{
    for (RayRecord& r : gathering.rays)
        release(r, false);
    countColumnRuns();
    if (gathering.overflowed) {
        // Nothing was drawn; the grid is emptied without drawing.
        for (int x = 0; x <= columns; ++x)
            if (gathering.dirty[x]) {
                std::fill_n(grid.data() + static_cast<std::size_t>(x) * columnStride, columnStride, 0u);
                gathering.dirty[x] = false;
            }
        gathering.anyDirty = false;
        clearGathering();
        return false;
    }
    lastDrawing.lines.clear();
    lastDrawing.choseColour = gathering.colourUsed;
    lastDrawing.colour = gathering.colour;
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
    if (lastDrawing.choseColour && lastDrawing.colour != currentColour())
        selectColour(lastDrawing.colour);
    for (const ScreenLine& l : lastDrawing.lines)
        line(l.a, l.b, l.c, l.d);
}
