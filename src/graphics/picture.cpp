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
#include <unordered_map>
#include <vector>

namespace {

// One primitive in screen pixels; a text's characters are kept in the state's text table.
struct Primitive {
    enum Type : uint8_t { Line, Pixel, Text };
    Type type = Line;
    bool alive = true;
    uint8_t colour = 0;
    bool vertical = false;
    uint8_t scale = 1;
    int32_t curve = 0;  // the smooth curve a line is a step of; 0: a line of its own
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    uint32_t text = 0;  // index into the text table
};

// A picture of more primitives than this is not kept whole (very many rays in view, some 30
// bytes and a hash node each); its SVG is refused rather than written incomplete.
constexpr std::size_t maxPrimitives = 250'000;

struct PictureState {
    std::vector<Primitive> primitives;
    std::vector<std::string> texts;
    std::unordered_multimap<uint64_t, std::size_t> live;  // alive primitives by their shape
    std::size_t dead = 0;
    int curve = 0;  // the open curve's number, 0 when none is open
    int curves = 0;
    bool complete = true;
};

PictureState state;

uint64_t shapeKey(const Primitive& p)
{
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](uint64_t v) {
        h ^= v;
        h *= 1099511628211ull;
    };
    mix(p.type);
    mix(static_cast<uint64_t>(p.x1));
    mix(static_cast<uint64_t>(p.y1));
    mix(static_cast<uint64_t>(p.x2));
    mix(static_cast<uint64_t>(p.y2));
    if (p.type == Primitive::Text)
        mix(std::hash<std::string>{}(state.texts[p.text]));
    return h;
}

// The same figure in the same place, of any colour.
bool sameShape(const Primitive& a, const Primitive& b)
{
    return a.type == b.type && a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2 && a.scale == b.scale &&
           a.vertical == b.vertical && (a.type != Primitive::Text || state.texts[a.text] == state.texts[b.text]);
}

void rebuildIndex()
{
    std::vector<Primitive> kept;
    kept.reserve(state.primitives.size() - state.dead);
    for (const Primitive& p : state.primitives)
        if (p.alive)
            kept.push_back(p);
    state.primitives = std::move(kept);
    state.dead = 0;
    state.live.clear();
    for (std::size_t i = 0; i < state.primitives.size(); ++i)
        state.live.emplace(shapeKey(state.primitives[i]), i);
}

// The alive primitive of the same shape (and colour, unless p is in the background colour).
std::unordered_multimap<uint64_t, std::size_t>::iterator findAlive(const Primitive& p)
{
    const bool anyColour = p.colour == 0;
    auto [first, last] = state.live.equal_range(shapeKey(p));
    for (auto it = first; it != last; ++it) {
        const Primitive& earlier = state.primitives[it->second];
        if (sameShape(earlier, p) && (anyColour || earlier.colour == p.colour))
            return it;
    }
    return state.live.end();
}

// Takes away the alive primitive of the same shape (and colour, unless p is in the background
// colour); false when there is none.
bool takeAway(const Primitive& p)
{
    auto it = findAlive(p);
    if (it == state.live.end())
        return false;
    state.primitives[it->second].alive = false;
    state.live.erase(it);
    if (++state.dead > state.primitives.size() / 2 && state.dead > 1024)
        rebuildIndex();
    return true;
}

// A primitive in exclusive-or takes an equal one away (drawn twice it is gone); one in the
// background colour takes away what it covers exactly, and otherwise leaves no trace; one drawn
// again as it stands adds nothing (a ray held between mirrors retraces its path). False when
// it was not kept.
bool record(const Primitive& p, bool exclusiveOr)
{
    if (exclusiveOr || p.colour == 0) {
        if (takeAway(p) || p.colour == 0)
            return false;
    } else if (findAlive(p) != state.live.end()) {
        return false;
    }
    if (state.primitives.size() - state.dead >= maxPrimitives) {
        state.complete = false;
        return false;
    }
    state.live.emplace(shapeKey(p), state.primitives.size());
    state.primitives.push_back(p);
    return true;
}

void sinkLine(int x1, int y1, int x2, int y2, int colour, bool exclusiveOr)
{
    Primitive p;
    p.type = Primitive::Line;
    p.colour = static_cast<uint8_t>(colour);
    p.x1 = x1, p.y1 = y1, p.x2 = x2, p.y2 = y2;
    p.curve = state.curve;
    record(p, exclusiveOr);
}

void sinkPixel(int x, int y, int colour)
{
    Primitive p;
    p.type = Primitive::Pixel;
    p.colour = static_cast<uint8_t>(colour);
    p.x1 = p.x2 = x;
    p.y1 = p.y2 = y;
    record(p, false);
}

// Texts that start beyond this many pixels off the screen show nothing of themselves.
constexpr long long farOff = 1'000'000'000;

void sinkText(long long left, long long top, std::string_view text, int colour, int scale, bool vertical)
{
    if (left < -farOff || left > farOff || top < -farOff || top > farOff)
        return;
    Primitive p;
    p.type = Primitive::Text;
    p.colour = static_cast<uint8_t>(colour);
    p.x1 = p.x2 = static_cast<int32_t>(left);
    p.y1 = p.y2 = static_cast<int32_t>(top);
    p.scale = static_cast<uint8_t>(scale);
    p.vertical = vertical;
    p.text = static_cast<uint32_t>(state.texts.size());
    state.texts.emplace_back(text);
    if (!record(p, false))
        state.texts.pop_back();
}

void sinkCleared()
{
    state.primitives.clear();
    state.texts.clear();
    state.live.clear();
    state.dead = 0;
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

void appendText(std::string& out, const Primitive& p, bool light)
{
    const long long cell = 8LL * p.scale;
    const std::string& text = state.texts[p.text];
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

void beginPictureCurve() { state.curve = ++state.curves; }
void endPictureCurve() { state.curve = 0; }

bool pictureRecordComplete() { return state.complete; }

std::string pictureSvg(bool light, int width)
{
    if (width <= 0)
        width = framebufferWidth;
    std::string out;
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) + "\" height=\"" +
           std::to_string(heightFor(width)) + "\" viewBox=\"0 0 " + std::to_string(framebufferWidth) + " " +
           std::to_string(framebufferHeight) + "\">\n";
    out += "<rect width=\"100%\" height=\"100%\" fill=\"" + colourText(0, light) + "\"/>\n";
    out += "<g fill=\"none\" stroke-width=\"1\" stroke-linecap=\"square\" stroke-linejoin=\"miter\" "
           "font-family=\"monospace\">\n";
    const std::vector<Primitive>& all = state.primitives;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Primitive& p = all[i];
        if (!p.alive)
            continue;
        if (p.type == Primitive::Pixel) {
            out += "<rect x=\"" + std::to_string(p.x1) + "\" y=\"" + std::to_string(p.y1) +
                   "\" width=\"1\" height=\"1\" fill=\"" + colourText(p.colour, light) + "\"/>\n";
        } else if (p.type == Primitive::Text) {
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
                const Primitive& q = all[j];
                if (!q.alive)
                    continue;
                if (q.type != Primitive::Line || q.curve != p.curve || q.colour != p.colour)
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
    if (!state.complete) {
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
    startPictureRecording();
}

namespace {

const ResetRegistration registration{ResetLayer::Graphics, "picture", resetPicture};

}  // namespace
