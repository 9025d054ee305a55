#include "platform/graph.h"

#include "platform/font.h"
#include "platform/framebuffer.h"
#include "platform/resets.h"
#include "platform/textscreen.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

struct GraphState {
    bool open = false;
    int result = GraphError::Ok;
    int driver = GraphDriver::Vga;  // the driver of the last start, for the messages
    int colour = 15;
    int writeMode = WriteMode::Copy;
    int justifyHorizontal = TextJustify::Left;
    int justifyVertical = TextJustify::Top;
    int direction = TextFont::Horizontal;
    int size = 1;
    std::string fontFile;           // the font file of the messages (see initGraph)
    std::string driverDirectory;
    // The texts drawn since the screen was cleared that may still stand, oldest first.
    std::vector<GraphText> texts;
    // How many of them have their place (corner and direction) in each bucket: a text drawn
    // where none stands (most labels of a picture) needs no search for one it supersedes.
    std::vector<uint16_t> placeCounts;
    int cursorX = -1, cursorY = 0;
};

// Rows low ... high of one screen column known to hold one colour, as vertical lines drawn
// normally left them, while the framebuffer's version is still knownVersion: a vertical
// line within the run in that colour changes no pixel and is not walked again (the many lens
// outlines that share a column on a long bench). What the library draws elsewhere, or in the
// run's own colour, keeps the run; anything else that touches the framebuffer moves its
// version and ends the run.
struct ColumnRun {
    bool known = false;
    int x = 0, low = 0, high = -1, colour = 0;
};

constexpr int placeCells = 16;

// The place of the last horizontal text drawn normally at size 1 on the screen's rows: for
// each of its first cells the glyph pixels known to hold the text's colour (row r in byte r,
// as the font has them), while the framebuffer's version is still knownVersion. A long bench
// writes ~150 labels at each label place, most of their glyphs alike: a glyph whose pixels
// all hold the colour already changes nothing and is not written again. What the library
// draws elsewhere, or normally in the place's colour, keeps the place; anything else that
// touches the framebuffer moves its version and ends it.
struct GlyphPlace {
    bool known = false;
    long long left = 0, top = 0;
    int colour = 0;
    int cells = 0;          // cells 0 ... cells - 1 may hold known pixels
    long long right = -1;   // their last column (left + 8 * cells - 1)
    uint64_t lit[placeCells] = {};
};

constexpr std::size_t maxColumnDots = 64;

// The last column of pixels put at once, known to hold its colour while the framebuffer's
// version is still knownVersion: a long bench puts the same aperture dots into one column for
// every lens there (~150), and the same dots again change no pixel. What the library draws
// apart from the dots' rows, or normally in their colour, keeps them.
struct ColumnDots {
    bool known = false;
    int x = 0, colour = 0, low = 0, high = -1;
    std::size_t count = 0;
    int rows[maxColumnDots] = {};
};

GraphState state;
ColumnRun run;
GlyphPlace place;
ColumnDots dots;
// The framebuffer's version when the run, the place and the dots were last known to stand (one
// number for all: a drawing looks it up once).
uint64_t knownVersion = 0;
bool keepGlyphPlaces = true;
bool keepColumnDots = true;
// Keeping the run costs a few comparisons per line, more than it saves in a picture of a few
// thousand lines: it is kept from this many lines after the screen was last cleared.
constexpr uint64_t linesBeforeRuns = 1 << 14;
uint64_t linesSinceClear = 0;
const GraphSink* sink = nullptr;

constexpr int maxX = framebufferWidth - 1;
constexpr int maxY = framebufferHeight - 1;
constexpr int maxColour = 15;
constexpr int glyphSize = 8;
constexpr int maxTextSize = 10;
// Texts kept at most; the oldest go first (a picture has a few dozen labels).
constexpr std::size_t maxTexts = 512;

// The default EGA/VGA palette.
constexpr uint8_t defaultPalette[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

const char* driverFileName(int driver)
{
    switch (driver) {
    case GraphDriver::Cga:
    case GraphDriver::Mcga: return "CGA.BGI";
    case GraphDriver::Ibm8514: return "IBM8514.BGI";
    case GraphDriver::HercMono: return "HERC.BGI";
    case GraphDriver::Att400: return "ATT.BGI";
    case GraphDriver::Pc3270: return "PC3270.BGI";
    default: return "EGAVGA.BGI";
    }
}

const char* fontFileName(int font)
{
    switch (font) {
    case TextFont::Triplex: return "TRIP.CHR";
    case TextFont::Small: return "LITT.CHR";
    case TextFont::SansSerif: return "SANS.CHR";
    case TextFont::Gothic: return "GOTH.CHR";
    default: return "";
    }
}

// The failure a test or a user asked for through BRELUX_GRAPHICS_FAIL: a negative code, else 0.
int requestedFailure()
{
    const char* text = std::getenv("BRELUX_GRAPHICS_FAIL");
    if (text == nullptr || *text == '\0')
        return 0;
    char* end = nullptr;
    errno = 0;
    long code = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || code >= 0 || code < -32768)
        return 0;
    return static_cast<int>(code);
}

void setDefaults()
{
    state.colour = maxColour;
    state.writeMode = WriteMode::Copy;
    state.justifyHorizontal = TextJustify::Left;
    state.justifyVertical = TextJustify::Top;
    state.direction = TextFont::Horizontal;
    state.size = 1;
}

bool onScreen(long long x, long long y) { return x >= 0 && x <= maxX && y >= 0 && y <= maxY; }

void plot(long long x, long long y, int colour, bool exclusiveOr)
{
    if (!onScreen(x, y))
        return;
    uint8_t& pixel = framebufferPixels()[y * framebufferWidth + x];
    pixel = exclusiveOr ? static_cast<uint8_t>((pixel ^ colour) & maxColour) : static_cast<uint8_t>(colour);
}

// What was known to stand before a drawing.
struct Standing {
    bool run = false, place = false, dots = false;
};

Standing standingNow()
{
    const bool current = knownVersion == framebufferVersion();
    return Standing{current && run.known, current && place.known, current && dots.known};
}

// Pixels (boxLeft, boxTop) ... (boxRight, boxBottom) held `held`: do they still after a drawing
// that changed pixels within (left, top) ... (right, bottom) to `colour` (exclusive-or: by it)?
bool stillHeld(long long boxLeft, long long boxTop, long long boxRight, long long boxBottom, int held, long long left,
               long long top, long long right, long long bottom, int colour, bool exclusiveOr)
{
    const bool apart = right < boxLeft || left > boxRight || bottom < boxTop || top > boxBottom;
    return apart || (!exclusiveOr && colour == held);
}

// The next three: after a drawing that changed pixels within the box (left, top) ... (right,
// bottom) to `colour` (exclusive-or: by it), the run or the place stays when it stood before and
// none of its pixels can have changed; the caller notes the version (knownVersion).
void keepRunPast(long long left, long long top, long long right, long long bottom, int colour, bool exclusiveOr,
                 bool stoodBefore)
{
    run.known = stoodBefore &&
                stillHeld(run.x, run.low, run.x, run.high, run.colour, left, top, right, bottom, colour, exclusiveOr);
}

void keepPlacePast(long long left, long long top, long long right, long long bottom, int colour, bool exclusiveOr,
                   bool stoodBefore)
{
    place.known = stoodBefore && stillHeld(place.left, place.top, place.right, place.top + 7, place.colour, left,
                                           top, right, bottom, colour, exclusiveOr);
}

void keepDotsPast(long long left, long long top, long long right, long long bottom, int colour, bool exclusiveOr,
                  bool stoodBefore)
{
    dots.known = stoodBefore && stillHeld(dots.x, dots.low, dots.x, dots.high, dots.colour, left, top, right, bottom,
                                          colour, exclusiveOr);
}

// After a drawing that touched the framebuffer but changed no pixel: what stood stands.
void keepAllPast(Standing before)
{
    run.known = before.run;
    place.known = before.place;
    dots.known = before.dots;
    knownVersion = framebufferVersion();
}

// All three, for a drawing that touched the framebuffer.
void keepKnownPast(long long left, long long top, long long right, long long bottom, int colour, bool exclusiveOr,
                   Standing before)
{
    keepRunPast(left, top, right, bottom, colour, exclusiveOr, before.run);
    keepPlacePast(left, top, right, bottom, colour, exclusiveOr, before.place);
    keepDotsPast(left, top, right, bottom, colour, exclusiveOr, before.dots);
    knownVersion = framebufferVersion();
}

// The steps i in 0..length at which start + sign*i lies in 0..limit (first > last: none).
void visibleSteps(long long start, int sign, long long length, long long limit, long long& first,
                  long long& last)
{
    if (sign > 0) {
        first = std::max(0LL, -start);
        last = std::min(length, limit - start);
    } else {
        first = std::max(0LL, start - limit);
        last = std::min(length, start);
    }
}

// The walk of drawLine below for a line whose ends both lie on the screen (so does every pixel
// between them): the framebuffer address steps along, without a bounds test per pixel.
template <bool exclusiveOr>
void drawLineOnScreen(long long x1, long long y1, long long major, long long minor, long long majorStride,
                      long long minorStride, int colour)
{
    uint8_t* pixel = framebufferPixels() + y1 * framebufferWidth + x1;
    const uint8_t value = static_cast<uint8_t>(colour);
    long long remainder = major - 1;
    for (long long i = 0; i <= major; ++i) {
        if constexpr (exclusiveOr)
            *pixel = static_cast<uint8_t>((*pixel ^ value) & maxColour);
        else
            *pixel = value;
        pixel += majorStride;
        remainder += 2 * minor;
        if (remainder >= 2 * major) {
            remainder -= 2 * major;
            pixel += minorStride;
        }
    }
}

// Bresenham along the major axis: at step i the minor offset is i*minor/major rounded, a half
// down, exactly as the incremental form with "step when the error is above zero". The closed
// form lets the walk start at the first visible step, so far-off end points cost nothing.
void drawLine(long long x1, long long y1, long long x2, long long y2, int colour, bool exclusiveOr)
{
    if (onScreen(x1, y1) && onScreen(x2, y2)) {
        const long long dx = x2 - x1, dy = y2 - y1;
        const long long adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
        const long long stepX = dx < 0 ? -1 : 1, stepY = dy < 0 ? -framebufferWidth : framebufferWidth;
        const bool xMajor = adx >= ady;
        const long long major = xMajor ? adx : ady, minor = xMajor ? ady : adx;
        const long long majorStride = xMajor ? stepX : stepY, minorStride = xMajor ? stepY : stepX;
        if (exclusiveOr)
            drawLineOnScreen<true>(x1, y1, major, minor, majorStride, minorStride, colour);
        else
            drawLineOnScreen<false>(x1, y1, major, minor, majorStride, minorStride, colour);
        return;
    }
    long long dx = x2 - x1, dy = y2 - y1;
    int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    dx = dx < 0 ? -dx : dx;
    dy = dy < 0 ? -dy : dy;
    if (dx == 0 && dy == 0) {
        plot(x1, y1, colour, exclusiveOr);
        return;
    }
    bool xMajor = dx >= dy;
    long long major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
    long long majorStart = xMajor ? x1 : y1, minorStart = xMajor ? y1 : x1;
    int majorSign = xMajor ? sx : sy, minorSign = xMajor ? sy : sx;
    long long first = 0, last = -1;
    visibleSteps(majorStart, majorSign, major, xMajor ? maxX : maxY, first, last);
    if (first > last)
        return;
    // minor offset at step i = floor((2*i*minor + major - 1) / (2*major)); at step 0 (a line
    // that starts on the screen, the usual case) no division is needed.
    long long offset = 0, remainder = major - 1;
    if (first > 0) {
        __int128 numerator = static_cast<__int128>(2) * first * minor + major - 1;
        offset = static_cast<long long>(numerator / (2 * major));
        remainder = static_cast<long long>(numerator % (2 * major));
    }
    for (long long i = first; i <= last; ++i) {
        long long a = majorStart + majorSign * i;
        long long b = minorStart + minorSign * offset;
        if (xMajor)
            plot(a, b, colour, exclusiveOr);
        else
            plot(b, a, colour, exclusiveOr);
        remainder += 2 * minor;
        if (remainder >= 2 * major) {
            remainder -= 2 * major;
            ++offset;
        }
    }
}

// Fills one enlarged glyph pixel.
void fillBlock(long long left, long long top, int size, int colour, bool exclusiveOr)
{
    for (int dy = 0; dy < size; ++dy)
        for (int dx = 0; dx < size; ++dx)
            plot(left + dx, top + dy, colour, exclusiveOr);
}

// The start of a run of `extent` pixels placed at `at` by a justification.
long long justified(long long at, long long extent, int justification, bool nearIsStart)
{
    if (justification == TextJustify::Center)
        return at - extent / 2;
    bool atStart = nearIsStart ? justification == TextJustify::Left : justification == TextJustify::Top;
    return atStart ? at : at - extent + 1;
}

constexpr std::size_t placeBuckets = 1 << 14;

std::size_t placeBucket(const GraphText& t)
{
    uint64_t key = static_cast<uint64_t>(static_cast<uint32_t>(t.left)) << 32 | static_cast<uint32_t>(t.top);
    key = (key ^ (t.vertical ? 0x9e3779b97f4a7c15ull : 0)) * 0xff51afd7ed558ccdull;
    return static_cast<std::size_t>(key >> 50);  // the top 14 bits
}

// The buckets counted again after texts were taken out of the list.
void recountPlaces()
{
    state.placeCounts.assign(placeBuckets, 0);
    for (const GraphText& t : state.texts)
        ++state.placeCounts[placeBucket(t)];
}

void forgetTexts()
{
    state.texts.clear();
    state.placeCounts.clear();
    state.cursorX = -1;
}

// Does glyph `k` of the text still stand: every pixel of it on the screen lit (in any colour:
// a ray may cross a label)? A glyph without pixels (a blank) does.
bool glyphStands(const GraphText& t, std::size_t k)
{
    const uint8_t* glyph = graphicsGlyph(static_cast<uint8_t>(t.text[k]));
    const long long cell = static_cast<long long>(glyphSize) * t.size;
    const long long run = cell * static_cast<long long>(t.text.size());
    const uint8_t* pixels = framebufferPixels();
    for (int r = 0; r < glyphSize; ++r)
        for (int c = 0; c < glyphSize; ++c) {
            if ((glyph[r] & (0x80 >> c)) == 0)
                continue;
            long long x, y;
            if (t.vertical) {
                x = t.left + r * t.size;
                y = t.top + run - 1 - static_cast<long long>(k) * cell - c * t.size - (t.size - 1);
            } else {
                x = t.left + static_cast<long long>(k) * cell + c * t.size;
                y = t.top + r * t.size;
            }
            if (!onScreen(x, y))
                continue;
            const uint8_t pixel = pixels[y * framebufferWidth + x];
            if (pixel == 0)
                return false;
        }
    return true;
}

// The text with the glyphs that no longer stand as 0; nothing when none stands.
std::optional<GraphText> standingPart(const GraphText& drawn)
{
    GraphText shown = drawn;
    bool any = false;
    for (std::size_t k = 0; k < shown.text.size(); ++k) {
        if (shown.text[k] == ' ')
            continue;
        if (glyphStands(drawn, k))
            any = true;
        else
            shown.text[k] = '\0';
    }
    if (!any)
        return std::nullopt;
    return shown;
}

// Notes a text just drawn: one drawn at the same place before is superseded. Texts wholly erased
// are forgotten only when the list is full, and then a quarter of the oldest goes too if it is
// still full: checking every kept text's pixels at every draw made a picture of many labels
// quadratic. Readers see only what still stands (graphTexts), so nothing else changes.
void noteText(const GraphText& placed, bool exclusiveOr)
{
    const bool erasure = placed.colour == 0 && !exclusiveOr;  // drawn in the background colour
    if (!erasure && !state.texts.empty()) {
        // Most often the newest text stands at the same place: the new one takes its entry, as
        // if it were taken out and the new one added.
        GraphText& newest = state.texts.back();
        if (newest.left == placed.left && newest.top == placed.top && newest.vertical == placed.vertical) {
            newest.size = placed.size;
            newest.colour = placed.colour;
            newest.text.assign(placed.text);
            return;
        }
    }
    if (state.placeCounts.empty())
        state.placeCounts.assign(placeBuckets, 0);
    // At most one text is kept per place (each supersedes the one before), most often the
    // newest: the labels of neighbouring elements that round to one pixel.
    uint16_t& here = state.placeCounts[placeBucket(placed)];
    if (here != 0) {
        const auto old = std::find_if(state.texts.rbegin(), state.texts.rend(), [&](const GraphText& t) {
            return t.left == placed.left && t.top == placed.top && t.vertical == placed.vertical;
        });
        if (old != state.texts.rend()) {
            state.texts.erase(std::next(old).base());
            --here;
        }
    }
    if (erasure)
        return;
    if (state.texts.size() >= maxTexts) {
        std::erase_if(state.texts, [](const GraphText& old) { return !standingPart(old); });
        if (state.texts.size() >= maxTexts)
            state.texts.erase(state.texts.begin(), state.texts.begin() + maxTexts / 4);
        recountPlaces();
    }
    state.texts.push_back(placed);
    ++state.placeCounts[placeBucket(placed)];
}

const ResetRegistration registration{ResetLayer::Platform, "graph", resetGraphLibrary};

} // namespace

void detectGraph(int& driver, int& mode)
{
    driver = GraphDriver::Vga;
    mode = GraphModeNumber::VgaHi;
}

void initGraph(int& driver, int& mode, std::string_view driverDirectory)
{
    state.driverDirectory = std::string(driverDirectory);
    if (driver == GraphDriver::Detect)
        detectGraph(driver, mode);
    state.driver = driver;
    // The mode's own text comes from the graphics font: a font failure of the start is its file.
    state.fontFile = graphicsFontPath();
    if (int failure = requestedFailure(); failure != 0) {
        state.result = failure;
        return;
    }
    if (driver != GraphDriver::Vga && driver != GraphDriver::Ega) {
        state.result = GraphError::NotDetected;
        return;
    }
    // The framebuffer shows 640x350 only: EGA high resolution and the VGA's medium mode.
    if (mode != GraphModeNumber::VgaMed) {
        state.result = GraphError::InvalidMode;
        return;
    }
    state.open = true;
    setDefaults();
    clearFramebuffer();
    linesSinceClear = 0;
    forgetTexts();
    if (sink && sink->cleared)
        sink->cleared();
    setGraphicsScreenShown(true);
    state.result = GraphError::Ok;
}

int graphResult()
{
    int code = state.result;
    state.result = GraphError::Ok;
    return code;
}

std::string graphErrorMsg(int code)
{
    switch (code) {
    case 0: return "No error";
    case -1: return "(BGI) graphics not installed";
    case -2: return "Graphics hardware not detected";
    case -3: return std::string("Device driver file not found (") + driverFileName(state.driver) + ")";
    case -4: return std::string("Invalid device driver file (") + driverFileName(state.driver) + ")";
    case -5: return "Not enough memory to load driver";
    case -6: return "Out of memory in scan fill";
    case -7: return "Out of memory in flood fill";
    case -8: return "Font file not found (" + state.fontFile + ")";
    case -9: return "Not enough memory to load font";
    case -10: return "Invalid graphics mode for selected driver";
    case -11: return "Graphics error";
    case -12: return "Graphics I/O error";
    case -13: return "Invalid font file (" + state.fontFile + ")";
    case -14: return "Invalid font number";
    case -18: return "Invalid version";
    default: return "Graphics error (" + std::to_string(code) + ")";
    }
}

int getMaxX() { return maxX; }
int getMaxY() { return maxY; }

Palette getPalette()
{
    Palette palette;
    palette.size = 16;
    std::copy(std::begin(defaultPalette), std::end(defaultPalette), palette.colours);
    return palette;
}

int getMaxColor() { return maxColour; }

void clearDevice()
{
    clearFramebuffer();
    linesSinceClear = 0;
    forgetTexts();
    if (sink && sink->cleared)
        sink->cleared();
}

void closeGraph()
{
    if (!state.open)
        return;
    state.open = false;
    setGraphicsScreenShown(false);
    forgetTexts();
    // Going back to text mode blanks the text screen; the window and colour stay.
    int left = windowLeft(), top = windowTop(), right = windowRight(), bottom = windowBottom();
    uint8_t attribute = textAttribute();
    setTextWindow(1, 1, screenColumns, screenRows);
    setTextAttribute(0x07);
    clearWindow();
    setTextWindow(left, top, right, bottom);
    setTextAttribute(attribute);
}

void setColor(int colour) { state.colour = colour & maxColour; }
int getColor() { return state.colour; }

void putPixel(int x, int y, int colour)
{
    if (!state.open)
        return;
    const Standing before = standingNow();
    plot(x, y, colour & maxColour, false);
    if (sink && sink->pixel)
        sink->pixel(x, y, colour & maxColour);
    framebufferTouched();
    keepKnownPast(x, y, x, y, colour & maxColour, false, before);
}

namespace {

// A vertical line drawn normally, past the first lines after a clear, that does not lie within
// the run in its colour (drawAndReport tells those apart): the rows it sets start a run, or
// lengthen the one they meet.
void drawVerticalLine(int x, int y1, int y2, int colour)
{
    const Standing before = standingNow();
    const int top = std::min(y1, y2), bottom = std::max(y1, y2);
    const bool runHere = before.run && x == run.x && colour == run.colour;
    drawLine(x, y1, x, y2, colour, false);
    framebufferTouched();
    knownVersion = framebufferVersion();
    keepPlacePast(x, top, x, bottom, colour, false, before.place);
    keepDotsPast(x, top, x, bottom, colour, false, before.dots);
    const int low = std::max(top, 0), high = std::min(bottom, maxY);
    if (x < 0 || x > maxX || low > high) {
        keepRunPast(x, top, x, bottom, colour, false, before.run);
        return;
    }
    if (runHere && low <= run.high + 1 && high >= run.low - 1) {
        run.low = std::min(run.low, low);
        run.high = std::max(run.high, high);
    } else {
        run.known = true;
        run.x = x;
        run.low = low;
        run.high = high;
        run.colour = colour;
    }
}

// Draws a line past the first lines after a clear and notes what it leaves standing (out of
// line: drawAndReport's way past it then needs no registers saved).
[[gnu::noinline]] void drawAndKeep(int x1, int y1, int x2, int y2, int colour, bool exclusiveOr)
{
    if (x1 != x2 || exclusiveOr) {
        const Standing before = standingNow();
        drawLine(x1, y1, x2, y2, colour, exclusiveOr);
        framebufferTouched();
        keepKnownPast(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2), colour, exclusiveOr,
                      before);
    } else {
        drawVerticalLine(x1, y1, y2, colour);
    }
}

// The line drawn, then told to the sink. Most lines of a long bench are vertical lines within
// the run in their colour, which change no pixel: they are told apart first, without a call.
void drawAndReport(int x1, int y1, int x2, int y2, bool reported)
{
    if (!state.open)
        return;
    const bool exclusiveOr = state.writeMode == WriteMode::Xor;
    const int colour = state.colour;
    const auto inRun = [&] {
        return x1 == x2 && !exclusiveOr && run.known && knownVersion == framebufferVersion() && x1 == run.x &&
               colour == run.colour && std::min(y1, y2) >= run.low && std::max(y1, y2) <= run.high;
    };
    if (linesSinceClear < linesBeforeRuns) {
        ++linesSinceClear;
        drawLine(x1, y1, x2, y2, colour, exclusiveOr);
        framebufferTouched();
    } else if (inRun()) {
        framebufferTouched();
        knownVersion = framebufferVersion();  // no pixel changed: what stood stands
    } else {
        drawAndKeep(x1, y1, x2, y2, colour, exclusiveOr);
    }
    if (reported && sink && sink->line)
        sink->line(x1, y1, x2, y2, colour, exclusiveOr);
}

// The pixels of putPixelsInColumn in a column on the screen, each told to the sink when there
// is one; the lowest and highest row are noted on the way.
template <bool toSink>
void writeColumnPixels(int x, const int* ys, std::size_t count, int colour, int& lowest, int& highest)
{
    uint8_t* column = framebufferPixels() + x;
    const uint8_t value = static_cast<uint8_t>(colour);
    const auto pixelSink = toSink ? sink->pixel : nullptr;
    for (std::size_t k = 0; k < count; ++k) {
        const int y = ys[k];
        if (y >= 0 && y <= maxY)
            column[static_cast<std::ptrdiff_t>(y) * framebufferWidth] = value;
        if constexpr (toSink)
            pixelSink(x, y, colour);
        lowest = std::min(lowest, y);
        highest = std::max(highest, y);
    }
}

// Does one of the rows lie in low ... high?
bool rowWithin(const int* ys, std::size_t count, int low, int high)
{
    return std::any_of(ys, ys + count, [&](int y) { return y >= low && y <= high; });
}

} // namespace

void putPixelsInColumn(int x, const int* ys, std::size_t count, int colour)
{
    if (!state.open || count == 0)
        return;
    colour &= maxColour;
    const Standing before = standingNow();
    const bool toSink = sink && sink->pixel;
    // Off the screen, or the same dots as the last column's still standing: no pixel changes.
    if (x < 0 || x > maxX ||
        (before.dots && keepColumnDots && x == dots.x && colour == dots.colour && count == dots.count &&
         std::equal(ys, ys + count, dots.rows))) {
        if (toSink)
            for (std::size_t k = 0; k < count; ++k)
                sink->pixel(x, ys[k], colour);
        framebufferTouched();
        keepAllPast(before);
        return;
    }
    int lowest = std::numeric_limits<int>::max(), highest = std::numeric_limits<int>::min();
    if (toSink)
        writeColumnPixels<true>(x, ys, count, colour, lowest, highest);
    else
        writeColumnPixels<false>(x, ys, count, colour, lowest, highest);
    // Only a pixel in the run or the glyph place, and in another colour, ends it.
    const bool hitsRun = before.run && x == run.x && colour != run.colour && lowest <= run.high &&
                         highest >= run.low && rowWithin(ys, count, run.low, run.high);
    const int placeTop = static_cast<int>(place.top);
    const bool hitsPlace = before.place && colour != place.colour && x >= place.left && x <= place.right &&
                           lowest <= placeTop + 7 && highest >= placeTop &&
                           rowWithin(ys, count, placeTop, placeTop + 7);
    framebufferTouched();
    run.known = before.run && !hitsRun;
    place.known = before.place && !hitsPlace;
    dots.known = count <= maxColumnDots;
    if (dots.known) {
        dots.x = x;
        dots.colour = colour;
        dots.low = lowest;
        dots.high = highest;
        dots.count = count;
        std::copy(ys, ys + count, dots.rows);
    }
    knownVersion = framebufferVersion();
}

void line(int x1, int y1, int x2, int y2) { drawAndReport(x1, y1, x2, y2, true); }

void unreportedLine(int x1, int y1, int x2, int y2) { drawAndReport(x1, y1, x2, y2, false); }

void reportLine(int x1, int y1, int x2, int y2)
{
    if (state.open && sink && sink->line)
        sink->line(x1, y1, x2, y2, state.colour, state.writeMode == WriteMode::Xor);
}

void setTextJustify(int horizontal, int vertical)
{
    if (horizontal < 0 || horizontal > 2 || vertical < 0 || vertical > 2) {
        state.result = GraphError::Error;
        return;
    }
    state.justifyHorizontal = horizontal;
    state.justifyVertical = vertical;
}

void setTextStyle(int font, int direction, int size)
{
    if (font != TextFont::Default) {
        if (font < 0 || font > TextFont::Gothic) {
            state.result = GraphError::InvalidFontNum;
        } else {
            state.fontFile = fontFileName(font);
            state.result = GraphError::FontNotFound;
        }
    }
    state.direction = direction == TextFont::Vertical ? TextFont::Vertical : TextFont::Horizontal;
    state.size = std::clamp(size, 1, maxTextSize);
}

namespace {

// A glyph row (its leftmost pixel the high bit) as eight bytes in memory order, 0xFF for each
// lit pixel: the row's pixels are then changed with one 8-byte read and write.
struct GlyphRowMasks {
    uint64_t mask[256];
};

constexpr GlyphRowMasks makeGlyphRowMasks()
{
    GlyphRowMasks masks{};
    for (int bits = 0; bits < 256; ++bits) {
        uint8_t bytes[glyphSize] = {};
        for (int c = 0; c < glyphSize; ++c)
            bytes[c] = (bits & (0x80 >> c)) != 0 ? 0xFF : 0x00;
        masks.mask[bits] = std::bit_cast<uint64_t>(bytes);
    }
    return masks;
}

constexpr GlyphRowMasks glyphRowMasks = makeGlyphRowMasks();

void writeGlyphPixels(long long left, long long top, const uint8_t* glyph, int s, bool vertical, long long k,
                      long long run, bool exclusiveOr);

// A horizontal text of size 1 whose rows lie on the screen: each glyph row of a cell wholly on
// the screen is written as the eight pixels it covers, straight in the framebuffer (unlit
// pixels keep what they hold); a cell across a side edge pixel by pixel; one beyond it not.
void writeGlyphRows(long long left, long long top, std::string_view text, bool exclusiveOr, bool placeStood)
{
    constexpr uint64_t everyByte = 0x0101010101010101ull;
    const uint64_t value = everyByte * static_cast<uint8_t>(state.colour);
    const uint64_t colourBits = everyByte * maxColour;
    uint8_t* origin = framebufferPixels() + top * framebufferWidth;
    // Drawn normally the text becomes the glyph place, keeping what the place knew when it is
    // the same one.
    const bool placed = !exclusiveOr && keepGlyphPlaces;
    if (placed && !(placeStood && place.left == left && place.top == top && place.colour == state.colour)) {
        place.left = left;
        place.top = top;
        place.colour = state.colour;
        place.cells = 0;
        place.right = left - 1;
        std::fill(std::begin(place.lit), std::end(place.lit), 0);
    }
    for (std::size_t k = 0; k < text.size(); ++k) {
        const long long cellLeft = left + static_cast<long long>(k) * glyphSize;
        if (cellLeft > maxX)
            break;
        if (cellLeft + glyphSize - 1 < 0)
            continue;
        const uint8_t* glyph = graphicsGlyph(static_cast<uint8_t>(text[k]));
        if (cellLeft < 0 || cellLeft + glyphSize - 1 > maxX) {
            writeGlyphPixels(left, top, glyph, 1, false, static_cast<long long>(k), 0, exclusiveOr);
            continue;
        }
        if (placed && k < placeCells) {
            uint64_t bits;
            std::memcpy(&bits, glyph, sizeof bits);
            uint64_t& known = place.lit[k];
            if ((bits & ~known) == 0)
                continue;  // every pixel of the glyph holds the colour already
            known |= bits;
            if (static_cast<int>(k) >= place.cells) {
                place.cells = static_cast<int>(k) + 1;
                place.right = cellLeft + glyphSize - 1;
            }
        }
        uint8_t* cellOrigin = origin + cellLeft;
        for (int r = 0; r < glyphSize; ++r) {
            const uint64_t lit = glyphRowMasks.mask[glyph[r]];
            if (lit == 0)
                continue;
            uint8_t* row = cellOrigin + r * framebufferWidth;
            uint64_t pixels;
            std::memcpy(&pixels, row, sizeof pixels);
            const uint64_t drawn = exclusiveOr ? (pixels ^ value) & colourBits : value;
            pixels = (pixels & ~lit) | (drawn & lit);
            std::memcpy(row, &pixels, sizeof pixels);
        }
    }
}

// Glyph k of a text whose cell run starts at (left, top), scaled by s, each lit pixel one block
// clipped to the screen (`run`: the text's length in pixels, for the vertical direction).
void writeGlyphPixels(long long left, long long top, const uint8_t* glyph, int s, bool vertical, long long k,
                      long long run, bool exclusiveOr)
{
    const long long cell = static_cast<long long>(glyphSize) * s;
    for (int r = 0; r < glyphSize; ++r) {
        for (int c = 0; c < glyphSize; ++c) {
            if ((glyph[r] & (0x80 >> c)) == 0)
                continue;
            if (vertical) {
                // Turned a quarter left: the text reads upwards, glyph rows run left to right.
                long long charBottom = top + run - 1 - k * cell;
                fillBlock(left + r * s, charBottom - c * s - (s - 1), s, state.colour, exclusiveOr);
            } else {
                fillBlock(left + k * cell + c * s, top + r * s, s, state.colour, exclusiveOr);
            }
        }
    }
}

// The text's glyph pixels set to the colour, or exclusive-ored with what is there.
void writeGlyphs(int x, int y, std::string_view text, bool exclusiveOr)
{
    if (!state.open || text.empty())
        return;
    const Standing before = standingNow();
    const int s = state.size;
    const long long cell = static_cast<long long>(glyphSize) * s;
    const long long run = cell * static_cast<long long>(text.size());
    bool vertical = state.direction == TextFont::Vertical;
    long long left = justified(x, vertical ? cell : run, state.justifyHorizontal, true);
    long long top = justified(y, vertical ? run : cell, state.justifyVertical, false);
    const long long width = vertical ? cell : run, height = vertical ? run : cell;
    const bool onRows = !vertical && s == 1 && top >= 0 && top + height - 1 <= maxY;
    if (onRows) {
        writeGlyphRows(left, top, text, exclusiveOr, before.place);
    } else {
        for (std::size_t k = 0; k < text.size(); ++k)
            writeGlyphPixels(left, top, graphicsGlyph(static_cast<uint8_t>(text[k])), s, vertical,
                             static_cast<long long>(k), run, exclusiveOr);
    }
    if (std::abs(left) < 4 * framebufferWidth && std::abs(top) < 4 * framebufferHeight)
        noteText(GraphText{static_cast<int>(left), static_cast<int>(top), s, vertical,
                           static_cast<uint8_t>(state.colour), std::string(text)},
                 exclusiveOr);
    if (sink && sink->text)
        sink->text(left, top, text, state.colour, s, vertical, exclusiveOr);
    framebufferTouched();
    keepRunPast(left, top, left + width - 1, top + height - 1, state.colour, exclusiveOr, before.run);
    keepDotsPast(left, top, left + width - 1, top + height - 1, state.colour, exclusiveOr, before.dots);
    if (onRows && !exclusiveOr && keepGlyphPlaces)
        place.known = true;
    else
        keepPlacePast(left, top, left + width - 1, top + height - 1, state.colour, exclusiveOr, before.place);
    knownVersion = framebufferVersion();
}

} // namespace

void outTextXY(int x, int y, std::string_view text) { writeGlyphs(x, y, text, false); }

void xorTextXY(int x, int y, std::string_view text) { writeGlyphs(x, y, text, true); }

void setWriteMode(int mode)
{
    if (mode == WriteMode::Copy || mode == WriteMode::Xor)
        state.writeMode = mode;
}

int getWriteMode() { return state.writeMode; }
void setGraphSink(const GraphSink* newSink) { sink = newSink; }
void setGlyphPlaceKeeping(bool on) { keepGlyphPlaces = on; }
void setColumnDotKeeping(bool on) { keepColumnDots = on; }

std::vector<GraphText> graphTexts()
{
    std::vector<GraphText> standing;
    // Texts wholly erased since the last look are forgotten here, so that pixels lit later by
    // something else cannot bring them back.
    std::erase_if(state.texts, [&](const GraphText& drawn) {
        std::optional<GraphText> part = standingPart(drawn);
        if (part)
            standing.push_back(std::move(*part));
        return !part;
    });
    recountPlaces();
    return standing;
}

void setGraphCursor(int x, int y)
{
    state.cursorX = x;
    state.cursorY = y;
}

bool graphCursor(int& x, int& y)
{
    if (!state.open || state.cursorX < 0)
        return false;
    x = state.cursorX;
    y = state.cursorY;
    return true;
}

bool graphOpen() { return state.open; }
const std::string& graphDriverDirectory() { return state.driverDirectory; }

void resetGraphLibrary()
{
    if (state.open)
        setGraphicsScreenShown(false);
    state = GraphState{};
    run = ColumnRun{};
    place = GlyphPlace{};
    dots = ColumnDots{};
    knownVersion = 0;
    keepGlyphPlaces = true;
    keepColumnDots = true;
    linesSinceClear = 0;
}
