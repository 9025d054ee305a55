#include "graphics/picture.h"

#include "files/exportnames.h"
#include "platform/backend.h"
#include "platform/cp437.h"
#include "platform/filesystem.h"
#include "platform/framebuffer.h"
#include "platform/graph.h"
#include "platform/iostatus.h"
#include "platform/resets.h"
#include "ui/screen.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <span>

#include <cstdio>
#include <string_view>
#include <vector>

namespace {

// One figure in screen pixels as it reached the screen: a line, a pixel or a text, whose
// characters lie in a byte buffer beside (`text`, `length`). Plain data, so that recording one
// is a copy into a buffer that is kept from picture to picture.
struct Figure {
    enum Type : uint8_t { Line, Pixel, Text };
    static constexpr uint32_t none = UINT32_MAX;
    Type type = Line;
    uint8_t colour = 0;
    uint8_t scale = 1;
    bool vertical = false;
    bool exclusiveOr = false;  // drawn in exclusive-or
    bool alive = true;         // still stands (kept figures)
    bool twice = false;        // figures waiting: stands for an even run of equal ones in exclusive-or
    int32_t curve = 0;         // the smooth curve a line is a step of; 0: a line of its own
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    uint32_t text = 0, length = 0;
    uint32_t shape = none;  // kept figures: the number of their shape
    uint32_t older = none;  // kept figures: the next older standing figure of the same shape
};

// The figures of one shape (the same figure in the same place, of any colour): the newest that
// stands, its older ones chained from it, and the one kept last, standing or not (none: the
// number is free); the count of the figure drawn last in this shape.
struct Shape {
    uint64_t hash = 0;
    uint32_t newest = Figure::none;
    uint32_t latest = Figure::none;
    uint64_t lastDrawn = 0;
};

// A picture of more standing figures than this is not kept whole (very many rays in view); its
// SVG is refused rather than written incomplete.
constexpr std::size_t maxFigures = 250'000;
// Figures drawn are only written down as they come; they are settled against the picture (what
// they take away, what they add) when it is read or when this many are waiting. A picture that
// is never exported costs one copy per figure: more wait than a picture keeps, so that a whole
// picture of a long bench waits whole, and only a long live move, which takes away what it
// draws step after step, is settled on the way.
constexpr std::size_t settleBatch = 1 << 18;
static_assert(settleBatch > maxFigures);
constexpr std::size_t minShapeSlots = 1024;
// The shapes of this many figures settled last are remembered by their count.
constexpr std::size_t recentFigures = 1 << 16;

struct PictureState {
    std::vector<Figure> drawn;  // waiting to be settled, in the order drawn
    std::string drawnText;
    std::vector<Figure> kept;  // settled, in the order drawn; taken away ones are not alive
    std::string keptText;
    std::vector<Shape> shapes;    // by number, which stays while the shape has figures
    std::vector<uint32_t> free;   // shape numbers to use again
    std::vector<uint64_t> slots;  // shapes by hash, open addressing, a power of two (slotOf)
    std::size_t dead = 0;
    // The figures settled are counted; `recent` holds the shapes of the last of them by their
    // count. A live move draws its rays again as it drew them last time, so the figure that
    // followed the one seen last time is the first guess for the next, which finds most shapes
    // without a search; a guess is compared with the shape before it counts.
    uint64_t settled = 0;
    uint64_t followed = 0;  // the count whose successor is the next guess
    std::vector<uint32_t> recent;
    std::size_t notedSinceClear = 0;  // figures written down since the screen was cleared
    int curve = 0;  // the open curve's number, 0 when none is open
    int curves = 0;
    bool complete = true;
    bool lookups = true;  // figures known to stand are left out before they are written down
    bool lookingUp = false;  // lookups on, and many figures since the screen was cleared
};

PictureState state;


std::string_view textOf(const Figure& f, const std::string& bytes)
{
    return std::string_view(bytes).substr(f.text, f.length);
}

uint64_t mixed(uint64_t h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    return h ^ (h >> 33);
}

uint64_t pair(int32_t a, int32_t b)
{
    return static_cast<uint64_t>(static_cast<uint32_t>(a)) << 32 | static_cast<uint32_t>(b);
}

uint64_t shapeHash(const Figure& f, std::string_view text)
{
    uint64_t h = mixed(f.type | uint64_t{f.scale} << 8 | uint64_t{f.vertical} << 16);
    h = mixed(h ^ pair(f.x1, f.y1));
    h = mixed(h ^ pair(f.x2, f.y2));
    if (f.type == Figure::Text)
        h = mixed(h ^ std::hash<std::string_view>{}(text));
    return h;
}

bool sameShape(const Figure& a, std::string_view aText, const Figure& b, std::string_view bText)
{
    return a.type == b.type && a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2 && a.scale == b.scale &&
           a.vertical == b.vertical && (a.type != Figure::Text || aText == bText);
}

// A slot holds a shape's number and the upper half of its hash, so that a search passes the
// slots of other shapes without reading their shapes (a cache miss each in a large picture).
constexpr uint64_t emptySlot = ~uint64_t{0};

uint64_t slotOf(uint64_t hash, uint32_t shape) { return (hash >> 32) << 32 | shape; }

// Where a figure's shape is: its number, or none and the hash and free slot it would take.
struct ShapePlace {
    uint32_t shape = Figure::none;
    uint64_t hash = 0;
    std::size_t slot = 0;
};

ShapePlace findShape(const Figure& f, std::string_view text)
{
    const uint64_t next = state.followed + 1;
    if (next < state.settled && state.settled - next < recentFigures) {
        const uint32_t number = state.recent[next % recentFigures];
        if (number < state.shapes.size() && state.shapes[number].latest != Figure::none) {
            const Figure& known = state.kept[state.shapes[number].latest];
            if (sameShape(known, textOf(known, state.keptText), f, text)) {
                state.followed = next;
                return {number, 0, 0};
            }
        }
    }
    if (state.slots.empty())
        state.slots.assign(minShapeSlots, emptySlot);
    const uint64_t hash = shapeHash(f, text);
    const std::size_t mask = state.slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const uint64_t slot = state.slots[i];
        if (slot == emptySlot)
            return {Figure::none, hash, i};
        if (slot >> 32 != hash >> 32)
            continue;
        const auto number = static_cast<uint32_t>(slot);
        const Shape& s = state.shapes[number];
        if (s.hash == hash) {
            const Figure& known = state.kept[s.latest];
            if (sameShape(known, textOf(known, state.keptText), f, text)) {
                state.followed = s.lastDrawn;
                return {number, hash, i};
            }
        }
    }
}

// The slot table made anew over `slots` slots (a power of two); hashes are kept, so none is
// computed again.
void placeShapes(std::size_t slots)
{
    state.slots.assign(slots, emptySlot);
    for (std::size_t n = 0; n < state.shapes.size(); ++n) {
        if (state.shapes[n].latest == Figure::none)
            continue;
        std::size_t i = state.shapes[n].hash & (slots - 1);
        while (state.slots[i] != emptySlot)
            i = (i + 1) & (slots - 1);
        state.slots[i] = slotOf(state.shapes[n].hash, static_cast<uint32_t>(n));
    }
}

// The kept figures without those taken away; the shapes that have no standing figure left
// give their numbers free. Chains keep their order (newest first), shapes their numbers.
void compact()
{
    std::vector<uint32_t> moved(state.kept.size(), Figure::none);
    std::vector<Figure> kept;
    kept.reserve(state.kept.size() - state.dead);
    std::string text;
    for (std::size_t k = 0; k < state.kept.size(); ++k) {
        Figure f = state.kept[k];
        if (!f.alive)
            continue;
        if (f.type == Figure::Text) {
            const std::string_view characters = textOf(f, state.keptText);
            f.text = static_cast<uint32_t>(text.size());
            text.append(characters);
        }
        moved[k] = static_cast<uint32_t>(kept.size());
        kept.push_back(f);
    }
    for (Figure& f : kept)
        if (f.older != Figure::none)
            f.older = moved[f.older];  // a chain holds standing figures only
    std::size_t live = 0;
    for (std::size_t n = 0; n < state.shapes.size(); ++n) {
        Shape& s = state.shapes[n];
        if (s.latest == Figure::none)
            continue;
        if (s.newest == Figure::none) {
            s.latest = Figure::none;
            state.free.push_back(static_cast<uint32_t>(n));
            continue;
        }
        s.newest = s.latest = moved[s.newest];
        ++live;
    }
    state.kept = std::move(kept);
    state.keptText = std::move(text);
    state.dead = 0;
    std::size_t slots = minShapeSlots;
    while (slots < 2 * live)
        slots *= 2;
    placeShapes(slots);
}

// Takes away the newest standing figure of the shape in `colour` (any colour for 0); false when
// there is none.
bool takeAway(uint32_t shape, int colour)
{
    uint32_t* link = &state.shapes[shape].newest;
    while (*link != Figure::none) {
        Figure& f = state.kept[*link];
        if (colour == 0 || f.colour == colour) {
            f.alive = false;
            *link = f.older;
            if (++state.dead > state.kept.size() / 2 && state.dead > 1024)
                compact();
            return true;
        }
        link = &f.older;
    }
    return false;
}

bool stands(uint32_t shape, int colour)
{
    for (uint32_t k = state.shapes[shape].newest; k != Figure::none; k = state.kept[k].older)
        if (state.kept[k].colour == colour)
            return true;
    return false;
}

// One figure drawn, settled against the picture. One in exclusive-or takes an equal one away
// (drawn twice it is gone); one in the background colour takes away what it covers exactly
// (the newest first), and otherwise leaves no trace; one drawn again as it stands adds nothing
// (a ray held between mirrors retraces its path).
// Returns the figure's shape number, none when the shape is not in the picture.
uint32_t settleShape(const Figure& f, std::string_view text)
{
    const ShapePlace place = findShape(f, text);
    const bool known = place.shape != Figure::none;
    if (f.exclusiveOr || f.colour == 0) {
        if ((known && takeAway(place.shape, f.colour)) || f.colour == 0)
            return place.shape;
    } else if (known && stands(place.shape, f.colour)) {
        return place.shape;
    }
    if (state.kept.size() - state.dead >= maxFigures) {
        state.complete = false;
        return place.shape;
    }
    const auto k = static_cast<uint32_t>(state.kept.size());
    Figure& added = state.kept.emplace_back(f);
    added.alive = true;
    added.twice = false;
    if (f.type == Figure::Text) {
        added.text = static_cast<uint32_t>(state.keptText.size());
        state.keptText.append(text);
    }
    uint32_t shape = place.shape;
    if (!known) {
        if (state.free.empty()) {
            shape = static_cast<uint32_t>(state.shapes.size());
            state.shapes.emplace_back();
        } else {
            shape = state.free.back();
            state.free.pop_back();
        }
        state.shapes[shape] = Shape{place.hash, Figure::none, Figure::none, 0};
        state.slots[place.slot] = slotOf(place.hash, shape);
    }
    Shape& s = state.shapes[shape];
    added.shape = shape;
    added.older = s.newest;
    s.newest = s.latest = k;
    // Grown only now: the index holds the shapes that have a figure.
    if (!known && 2 * (state.shapes.size() - state.free.size()) > state.slots.size())
        placeShapes(2 * state.slots.size());
    return shape;
}

void settle(const Figure& f, std::string_view text)
{
    const uint32_t shape = settleShape(f, text);
    if (state.recent.empty())
        state.recent.assign(recentFigures, Figure::none);
    state.recent[state.settled % recentFigures] = shape;
    if (shape != Figure::none)
        state.shapes[shape].lastDrawn = state.settled;
    ++state.settled;
}

// Settles the figures waiting. Once a figure found no room the picture is refused whatever
// follows, so nothing more is looked at until the screen is cleared.
void settleDrawn()
{
    for (const Figure& f : state.drawn) {
        if (!state.complete)
            break;
        settle(f, textOf(f, state.drawnText));
        if (f.twice && state.complete)
            settle(f, {});
    }
    state.drawn.clear();
    state.drawnText.clear();
}

// Lines and pixels known to stand in the picture, drawn normally and not in the background
// colour: drawn so again they would add nothing (settleShape), so they are not even written
// down. Only a figure drawn in exclusive-or or in the background colour can take a standing one
// away, so each of those, and clearing, starts a new epoch that forgets them all.
// On the screen they are known by place: each pixel has a cell with the colours of the pixels
// set there and the newest vertical line from there downwards and upwards (a lens symbol's arc
// runs both ways through the same rows), so that the many symbols of a long bench that fall on
// the same pixels of a column find theirs without ever evicting each other. The cells lie column
// by column, as the symbols come. Off the screen a small table by the figure's hash, the newest
// taking the place.
struct KnownCell {
    uint32_t epoch = 0;
    uint16_t pixels = 0;                   // bit c: a pixel in colour c
    uint8_t downColour = 0, upColour = 0;  // 0: no line known
    int32_t downEnd = 0, upEnd = 0;        // the other end of the line to y >= this row, to y < it
};

struct KnownFigure {
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    uint32_t kind = 0;  // type and colour
    uint32_t epoch = 0;
};

// Small enough to stay in the first-level cache: few figures lie off the screen.
constexpr std::size_t knownFigureSlots = 1 << 10;
// Looked up from this many figures after the screen was last cleared.
constexpr std::size_t figuresBeforeLookups = 1 << 14;

struct KnownFigures {
    uint32_t epoch = 1;
    std::vector<KnownCell> cells;  // by pixel, column by column
    std::vector<KnownFigure> slots;
};

KnownFigures known;

void forgetKnownFigures()
{
    if (++known.epoch == 0) {  // after 2^32 epochs: no cell or slot may keep an old one
        std::fill(known.cells.begin(), known.cells.end(), KnownCell{});
        std::fill(known.slots.begin(), known.slots.end(), KnownFigure{});
        known.epoch = 1;
    }
}

// Lookups begin once the picture has many figures, with the cells in place.
void updateLookups()
{
    state.lookingUp = state.lookups && state.notedSinceClear >= figuresBeforeLookups;
    if (state.lookingUp && known.cells.empty())
        known.cells.resize(std::size_t{framebufferWidth} * framebufferHeight);
}

// The cell of an on-screen pixel, fresh for this epoch; null off the screen. The lookups are
// inlined into the sinks: a long bench's symbols make millions of them per picture, most of
// which find their figure.
[[gnu::always_inline]] inline KnownCell* knownCell(int x, int y)
{
    if (static_cast<unsigned>(x) >= unsigned{framebufferWidth} ||
        static_cast<unsigned>(y) >= unsigned{framebufferHeight})
        return nullptr;
    KnownCell& cell = known.cells[static_cast<std::size_t>(x) * framebufferHeight + static_cast<std::size_t>(y)];
    if (cell.epoch != known.epoch)
        cell = KnownCell{known.epoch};
    return &cell;
}

// True when the figure stands already; otherwise it is remembered as the one that will.
[[gnu::noinline]] bool knownOffScreen(Figure::Type type, int x1, int y1, int x2, int y2, int colour)
{
    if (known.slots.empty())
        known.slots.resize(knownFigureSlots);
    const uint32_t kind = static_cast<uint32_t>(type) << 8 | static_cast<uint32_t>(colour);
    const uint64_t key = (pair(x1, y1) * 0x9e3779b97f4a7c15ull) ^ pair(x2, y2) ^ (uint64_t{kind} << 20);
    KnownFigure& slot = known.slots[(key * 0xff51afd7ed558ccdull) >> 54];  // the top 10 bits
    if (slot.epoch == known.epoch && slot.x1 == x1 && slot.y1 == y1 && slot.x2 == x2 && slot.y2 == y2 &&
        slot.kind == kind)
        return true;
    slot.x1 = x1, slot.y1 = y1, slot.x2 = x2, slot.y2 = y2;
    slot.kind = kind;
    slot.epoch = known.epoch;
    return false;
}

[[gnu::always_inline]] inline bool knownPixel(int x, int y, int colour)
{
    KnownCell* cell = knownCell(x, y);
    if (cell == nullptr)
        return knownOffScreen(Figure::Pixel, x, y, x, y, colour);
    const auto bit = static_cast<uint16_t>(1u << colour);
    if (cell->pixels & bit)
        return true;
    cell->pixels |= bit;
    return false;
}

[[gnu::always_inline]] inline bool knownVerticalLine(int x, int y1, int y2, int colour)
{
    KnownCell* cell = knownCell(x, y1);
    if (cell == nullptr)
        return knownOffScreen(Figure::Line, x, y1, x, y2, colour);
    uint8_t& lineColour = y2 >= y1 ? cell->downColour : cell->upColour;
    int32_t& end = y2 >= y1 ? cell->downEnd : cell->upEnd;
    if (lineColour == colour && end == y2)
        return true;
    lineColour = static_cast<uint8_t>(colour);
    end = y2;
    return false;
}

// A line or pixel drawn again right after itself (a ray through many elements within one pixel)
// is folded into the one waiting: drawn normally it adds nothing, and a run of equal ones in
// exclusive-or does what two of them do when its length is even and what one does when odd.
// True when folded.
bool repeatsLast(Figure::Type type, int x1, int y1, int x2, int y2, int colour, bool exclusiveOr, int curve)
{
    if (state.drawn.empty() || colour == 0)
        return false;
    Figure& last = state.drawn.back();
    if (last.type != type || last.x1 != x1 || last.y1 != y1 || last.x2 != x2 || last.y2 != y2 ||
        last.colour != colour || last.exclusiveOr != exclusiveOr || last.curve != curve)
        return false;
    if (exclusiveOr)
        last.twice = !last.twice;
    return true;
}

// A figure waiting, written in place (a figure built elsewhere and copied costs a stall on
// every copy); the caller fills it in and calls noted(). Inlined: a small picture writes down
// nearly every figure it draws.
[[gnu::always_inline]] inline Figure& noteFigure(Figure::Type type, int colour, bool exclusiveOr)
{
    if (++state.notedSinceClear == figuresBeforeLookups)
        updateLookups();
    Figure& f = state.drawn.emplace_back();
    f.type = type;
    f.colour = static_cast<uint8_t>(colour);
    f.exclusiveOr = exclusiveOr;
    return f;
}

void noted()
{
    if (state.drawn.size() >= settleBatch)
        settleDrawn();
}

// Whether a figure about to be written down can be left out because an equal one stands; a
// figure that can take others away forgets what was known. Only pixels and vertical lines are
// looked up, the figures that the many symbols of a long bench repeat in one column, and only
// in a picture of many figures: in others the lookups would cost more than they save.
[[gnu::always_inline]] inline bool alreadyStands(Figure::Type type, int x1, int y1, int x2, int y2, int colour,
                                                 bool exclusiveOr)
{
    if (exclusiveOr || colour == 0) {
        forgetKnownFigures();
        return false;
    }
    if (x1 != x2 || !state.lookingUp)
        return false;
    return type == Figure::Pixel ? knownPixel(x1, y1, colour) : knownVerticalLine(x1, y1, y2, colour);
}

// Writing a figure down is kept out of the sinks, so that those left out cost a lookup only.
[[gnu::noinline]] void noteLine(int x1, int y1, int x2, int y2, int colour, bool exclusiveOr)
{
    if (repeatsLast(Figure::Line, x1, y1, x2, y2, colour, exclusiveOr, state.curve))
        return;
    Figure& f = noteFigure(Figure::Line, colour, exclusiveOr);
    f.x1 = x1, f.y1 = y1, f.x2 = x2, f.y2 = y2;
    f.curve = state.curve;
    noted();
}

[[gnu::noinline]] void notePixel(int x, int y, int colour)
{
    if (repeatsLast(Figure::Pixel, x, y, x, y, colour, false, 0))
        return;
    Figure& f = noteFigure(Figure::Pixel, colour, false);
    f.x1 = f.x2 = x;
    f.y1 = f.y2 = y;
    noted();
}

void sinkLine(int x1, int y1, int x2, int y2, int colour, bool exclusiveOr)
{
    if (state.complete && !alreadyStands(Figure::Line, x1, y1, x2, y2, colour, exclusiveOr))
        noteLine(x1, y1, x2, y2, colour, exclusiveOr);
}

void sinkPixel(int x, int y, int colour)
{
    if (state.complete && !alreadyStands(Figure::Pixel, x, y, x, y, colour, false))
        notePixel(x, y, colour);
}

// Texts that start beyond this many pixels off the screen show nothing of themselves.
constexpr long long farOff = 1'000'000'000;

void sinkText(long long left, long long top, std::string_view text, int colour, int scale, bool vertical,
              bool exclusiveOr)
{
    if (!state.complete || left < -farOff || left > farOff || top < -farOff || top > farOff)
        return;
    if (exclusiveOr || colour == 0)
        forgetKnownFigures();
    Figure& f = noteFigure(Figure::Text, colour, exclusiveOr);
    f.x1 = f.x2 = static_cast<int32_t>(left);
    f.y1 = f.y2 = static_cast<int32_t>(top);
    f.scale = static_cast<uint8_t>(scale);
    f.vertical = vertical;
    f.text = static_cast<uint32_t>(state.drawnText.size());
    f.length = static_cast<uint32_t>(text.size());
    state.drawnText.append(text);
    noted();
}

void sinkCleared()
{
    forgetKnownFigures();
    state.notedSinceClear = 0;
    state.lookingUp = false;
    state.drawn.clear();
    state.drawnText.clear();
    state.kept.clear();
    state.keptText.clear();
    state.shapes.clear();
    state.slots.clear();
    state.free.clear();
    state.dead = 0;
    state.followed = state.settled;
    state.complete = true;
}

constexpr GraphSink pictureSink{sinkLine, sinkPixel, sinkText, sinkCleared};

// For printing: white for the background, the darker twin of each bright colour, black for
// white and dark grey for light grey.
int lightColour(int colour)
{
    if (colour == 15)
        return 0;
    if (colour == 7)
        return 8;
    if (colour >= 9 && colour <= 14)
        return colour - 8;
    return colour;
}

std::string colourText(int colour, bool light)
{
    uint32_t rgb = light && colour == 0 ? 0xFFFFFF : paletteColour(light ? lightColour(colour) : colour);
    char text[8];
    std::snprintf(text, sizeof text, "#%06X", rgb & 0xFFFFFFu);
    return text;
}

std::string escaped(std::string_view text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// Pixel (x, y) covers the unit square from (x, y): lines run between pixel centres.
std::string at(long long v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%lld.5", v);
    return text;
}

void appendText(std::string& out, const Figure& p, bool light)
{
    const long long cell = 8LL * p.scale;
    const std::string_view text = textOf(p, state.keptText);
    const long long length = cell * static_cast<long long>(text.size());
    std::string content = utf8(text);
    out += "<text x=\"" + std::to_string(p.x1) + "\" y=\"" + std::to_string(p.y1 + 7 * p.scale) + "\" font-size=\"" +
           std::to_string(10 * p.scale) + "\" textLength=\"" + std::to_string(length) +
           "\" lengthAdjust=\"spacingAndGlyphs\" fill=\"" + colourText(p.colour, light) + "\"";
    if (p.vertical)
        out += " transform=\"rotate(-90 " + std::to_string(p.x1) + " " + std::to_string(p.y1 + length) + ")\"";
    out += ">" + escaped(content) + "</text>\n";
}

// A short German reason for a failed write.
std::string writeFailure(int error)
{
    switch (error) {
    case ENOSPC:
    case EFBIG:
    case EDQUOT: return cp437("kein Platz auf dem Datenträger");
    case EACCES:
    case EPERM:
    case EROFS: return "keine Berechtigung";
    default: return std::strerror(error);
    }
}

bool writeBytes(const std::string& name, std::span<const uint8_t> bytes, std::string& error)
{
    if (writeFileSafely(hostPath(name), bytes)) {
        takeIoStatus();
        return true;
    }
    error = name + " nicht geschrieben: " + writeFailure(takeIoStatus());
    return false;
}

bool writeText(const std::string& name, const std::string& text, std::string& error)
{
    return writeBytes(name, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), error);
}

// The height of a picture shown `width` pixels wide.
int heightFor(int width)
{
    const long long height =
        (static_cast<long long>(width) * framebufferHeight + framebufferWidth / 2) / framebufferWidth;
    return static_cast<int>(height < 1 ? 1 : height);
}

// The rows of the notice line.
constexpr int noticeRows = 10;

}  // namespace

void startPictureRecording() { setGraphSink(&pictureSink); }

void setStandingFigureLookups(bool on)
{
    state.lookups = on;
    updateLookups();
}

void beginPictureCurve() { state.curve = ++state.curves; }
void endPictureCurve() { state.curve = 0; }

bool pictureRecordComplete()
{
    settleDrawn();
    return state.complete;
}

std::string pictureSvg(bool light, int width)
{
    if (width <= 0)
        width = framebufferWidth;
    settleDrawn();
    std::string out;
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) + "\" height=\"" +
           std::to_string(heightFor(width)) + "\" viewBox=\"0 0 " + std::to_string(framebufferWidth) + " " +
           std::to_string(framebufferHeight) + "\">\n";
    out += "<rect width=\"100%\" height=\"100%\" fill=\"" + colourText(0, light) + "\"/>\n";
    out += "<g fill=\"none\" stroke-width=\"1\" stroke-linecap=\"square\" stroke-linejoin=\"miter\" "
           "font-family=\"monospace\">\n";
    const std::vector<Figure>& all = state.kept;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Figure& p = all[i];
        if (!p.alive)
            continue;
        if (p.type == Figure::Pixel) {
            out += "<rect x=\"" + std::to_string(p.x1) + "\" y=\"" + std::to_string(p.y1) +
                   "\" width=\"1\" height=\"1\" fill=\"" + colourText(p.colour, light) + "\"/>\n";
        } else if (p.type == Figure::Text) {
            appendText(out, p, light);
        } else if (p.curve == 0) {
            out += "<line x1=\"" + at(p.x1) + "\" y1=\"" + at(p.y1) + "\" x2=\"" + at(p.x2) + "\" y2=\"" + at(p.y2) +
                   "\" stroke=\"" + colourText(p.colour, light) + "\"/>\n";
        } else {
            // The alive steps of one curve that follow each other make one path.
            std::string d = "M" + at(p.x1) + " " + at(p.y1) + " L" + at(p.x2) + " " + at(p.y2);
            long long lastX = p.x2, lastY = p.y2;
            std::size_t j = i + 1;
            for (; j < all.size(); ++j) {
                const Figure& q = all[j];
                if (!q.alive)
                    continue;
                if (q.type != Figure::Line || q.curve != p.curve || q.colour != p.colour)
                    break;
                if (q.x1 != lastX || q.y1 != lastY)
                    d += " M" + at(q.x1) + " " + at(q.y1);
                d += " L" + at(q.x2) + " " + at(q.y2);
                lastX = q.x2;
                lastY = q.y2;
            }
            out += "<path d=\"" + d + "\" stroke=\"" + colourText(p.colour, light) + "\"/>\n";
            i = j - 1;
        }
    }
    out += "</g>\n</svg>\n";
    return out;
}

RgbImage pictureImage(int width, bool light)
{
    RgbImage image;
    image.width = framebufferWidth;
    image.height = framebufferHeight;
    image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
    const uint8_t* pixels = framebufferPixels();
    for (int i = 0; i < image.width * image.height; ++i) {
        const int colour = pixels[i] & 15;
        const uint32_t rgb = !light        ? paletteColour(colour)
                             : colour == 0 ? 0xFFFFFF
                                           : paletteColour(lightColour(colour));
        image.rgb[3 * i] = static_cast<uint8_t>(rgb >> 16);
        image.rgb[3 * i + 1] = static_cast<uint8_t>(rgb >> 8);
        image.rgb[3 * i + 2] = static_cast<uint8_t>(rgb);
    }
    if (width <= 0 || width == framebufferWidth)
        return image;
    return scaleImage(image, width, heightFor(width));
}

bool writePictureFiles(const std::string& base, std::string& error)
{
    if (!pictureRecordComplete()) {
        error = cp437("Bild zu groß für SVG: ") + base + ".svg nicht geschrieben";
        return false;
    }
    const std::vector<uint8_t> png = encodePng(pictureImage(2 * framebufferWidth));
    if (png.empty()) {
        error = base + ".png nicht geschrieben";
        return false;
    }
    return writeText(base + ".svg", pictureSvg(false), error) && writeBytes(base + ".png", png, error) &&
           writeText(base + "-hell.svg", pictureSvg(true), error);
}

void showPictureNotice(const std::string& cp437Text, int colour)
{
    // The line's pixels are kept and put back; the notice itself is written and erased through
    // the library, so that the recorded picture does not keep it either.
    std::vector<uint8_t> band(framebufferPixels(), framebufferPixels() + noticeRows * framebufferWidth);
    const std::string text = cp437Text.substr(0, framebufferWidth / 8);
    const int previous = getColor();
    setTextJustify(TextJustify::Left, TextJustify::Top);
    setTextStyle(TextFont::Default, TextFont::Horizontal, 1);
    std::fill(framebufferPixels(), framebufferPixels() + noticeRows * framebufferWidth, uint8_t{0});
    framebufferTouched();
    setColor(colour);
    outTextXY(0, 1, text);
    pauseMilliseconds(noticePauseMs * 2);
    setColor(0);
    outTextXY(0, 1, text);
    std::copy(band.begin(), band.end(), framebufferPixels());
    framebufferTouched();
    setColor(previous);
}

void exportPictureWithNotice()
{
    const std::string base = exportBaseName(std::time(nullptr));
    std::string error;
    if (writePictureFiles(base, error))
        showPictureNotice("Bild gespeichert: " + base + ".svg, .png, -hell.svg", 11);
    else
        showPictureNotice(error, 12);
}

void resetPicture()
{
    sinkCleared();
    state.curve = 0;
    state.curves = 0;
    state.lookups = true;
    startPictureRecording();
}

namespace {

const ResetRegistration registration{ResetLayer::Graphics, "picture", resetPicture};

}  // namespace
