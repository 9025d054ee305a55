/*
 * Reports the shared bench in three forms: a JSON tree, a CSV table of rays and plain text. The
 * JSON and CSV forms read the bench model directly and send each start vector through traceOne, so
 * both give the same end vectors and stops. In the JSON, a value that cannot be given is often
 * null with a reason beside it. The text form runs the program's own page commands on the headless
 * backend and collects their screens in theCapturedPages, which capturePage fills and reportText
 * empties first. No function here takes a bench, so it must be loaded before a report is asked
 * for.
 */
#include "app/report.h"

#include "app/endvectors.h"
#include "app/matrices.h"
#include "app/paraxialpage.h"
#include "bench/gaussbeam.h"
#include "bench/lightpath.h"
#include "bench/model.h"
#include "bench/paraxial.h"
#include "bench/placement.h"
#include "bench/tracing.h"
#include "files/benchjson.h"
#include "graphics/raytrace.h"
#include "platform/backend.h"
#include "platform/cp437.h"
#include "platform/headless/headless.h"
#include "platform/textscreen.h"
#include "ui/screen.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

using json = nlohmann::ordered_json;

// Where one ray ended: its end vector (degrees), the plane it ended at, and the element whose
// aperture stopped it (0: none).
struct RayEnd {
    RayVector end;
    // The far end of the last piece drawn; it stays at the light source when no piece was drawn.
    double endPosition = 0.0;
    std::size_t stopElement = 0;
    // Tells the entry plane from the exit plane, and has a meaning only when stopElement is not 0;
    // traceOne sets it back to false for a ray that was not stopped.
    bool atEntry = false;
};

// Passage `k` (1 = the first element met) of the shared bench's light path.
std::optional<PathPassage> passageNumber(int64_t k)
{
    // Walks the path from its start again on each call; the callback returns true to go on and
    // false to stop. The result stays empty when the path has fewer than k passages.
    std::optional<PathPassage> found;
    int64_t count = 0;
    walkLightPath([&](const PathPassage& p) {
        if (++count < k)
            return true;
        found = p;
        return false;
    });
    return found;
}

// The negated comparison makes a height that is not a number count as beyond, which a plain >
// would not. A height equal to the half aperture still passes: with 10, a height of 10 is inside
// and 10.5 is beyond. Without a passage the answer is false.
bool beyond(const std::optional<PathPassage>& p, double height) { return p && !(std::fabs(height) <= p->halfAperture); }

// Traces the ray as the drawing does, counting the element passages begun and the straight
// pieces drawn: a piece is drawn up to each entry plane and through each element, so their
// counts tell whether the ray stopped at an entry plane, an exit plane or not at all.
RayEnd traceOne(const RayVector& initial)
{
    const SceneSettings& s = scene();
    const LightPath& path = currentLightPath();
    const std::size_t first = firstInPath(path, s.lightSourcePosition, s.lightDirection);
    int64_t begun = 0, pieces = 0;
    RayEnd result;
    result.endPosition = s.lightSourcePosition;
    // Start vectors hold degrees while the trace works in radians, so the angle is converted here
    // and back again for the result.
    RayVector v{initial.height, degreesToRadians(initial.angle)};
    RayVector end = traceRay(
        v, path, first, s.lightSourcePosition, s.lightDirection,
        [&] {
            ++begun;
            return false;
        },
        [&](const RayVector&, const RayVector&, double, double x2) {
            ++pieces;
            // Overwritten by each piece, so the end of the last one remains.
            result.endPosition = x2;
        });
    result.end = RayVector{end.height, radiansToDegrees(end.angle)};
    // At the entry plane of the element begun last: only the piece up to it was drawn. At an
    // exit plane: of the element begun last (the path's last), or of the one before when the
    // next was begun but not entered.
    std::optional<PathPassage> stop;
    // With three passages begun, 5 pieces mean a stop at the third entry plane (2*3-1), 6 a stop
    // at the third exit plane (2*3), and 4 a stop at the second exit plane with the third begun
    // but not entered (2*3-2). A count of 7 matches none of them. The lower bounds on begun keep
    // passageNumber from being asked for passage 0.
    result.atEntry = pieces == 2 * begun - 1;
    const bool atExit = (begun >= 1 && pieces == 2 * begun) || (begun >= 2 && pieces == 2 * begun - 2);
    if (result.atEntry || atExit)
        stop = passageNumber(pieces == 2 * begun - 2 ? begun - 1 : begun);
    // The counts only name a candidate plane. The ray is reported as stopped only if its final
    // height also lies outside that element's aperture; otherwise atEntry, which the counts may
    // have set, is taken back.
    if (!beyond(stop, end.height)) {
        result.atEntry = false;
        return result;
    }
    result.stopElement = numberOfElement(stop->element);
    return result;
}

// The JSON library turns a braced list into an object when each item is a pair that starts with a
// string, so both names must stay the first of their pair.
json vectorJson(const RayVector& v) { return {{"height", jsonNumber(v.height)}, {"angleDeg", jsonNumber(v.angle)}}; }

// A number, or null and NAMEReason when it is not finite.
void putNumber(json& object, const std::string& name, double value, const char* reason)
{
    // The key is written in either case, so a reader finds it even when the value is null.
    object[name] = jsonNumber(value);
    if (!std::isfinite(value))
        object[name + "Reason"] = reason;
}

// A value that may be missing, or null and NAMEReason.
void putMissing(json& object, const std::string& name, const char* reason)
{
    object[name] = nullptr;
    object[name + "Reason"] = reason;
}

// Both numbers are checked separately, so one can be null with its reason while the other is
// given.
json axisPointJson(const AxisPoint& p)
{
    json point = json::object();
    putNumber(point, "distance", p.distance, "not finite");
    putNumber(point, "position", p.position, "not finite");
    return point;
}

// These words become part of the JSON output, so changing one changes what readers of the report
// have to match. The switch has no default, which lets a compiler warn when an enumerator is added
// without a name.
const char* outcomeName(PathOutcome outcome)
{
    switch (outcome) {
    case PathOutcome::Ends: return "ends";
    case PathOutcome::Endless: return "endless";
    case PathOutcome::Overflow: return "overflow";
    }
    return "";
}

const char* stabilityJsonName(Stability stability)
{
    switch (stability) {
    case Stability::Stable: return "stable";
    case Stability::Marginal: return "marginal";
    case Stability::Unstable: return "unstable";
    }
    return "";
}

// Each top-level key is present whatever the outcome: a result that does not exist goes through
// putMissing with the reason that fits the outcome. Only the mirror-pair values inside roundTrip
// are left out altogether when they do not apply.
json paraxialJson()
{
    const ParaxialData d = currentParaxialData();
    json p = json::object();
    p["outcome"] = outcomeName(d.outcome);
    p["passages"] = d.passages;
    p["reversals"] = d.reversals;
    p["sourcePlane"] = jsonNumber(d.sourcePlane);
    p["sourceDirection"] = d.sourceDirection;
    p["exitPlane"] = jsonNumber(d.exitPlane);
    p["exitDirection"] = d.exitDirection;
    p["lastElement"] = d.lastElement ? json(numberOfElement(d.lastElement)) : json(nullptr);

    const bool ends = d.outcome == PathOutcome::Ends;
    // For a path that ends this holds the overflow text, but it is then not written, because each
    // use below depends on ends being false.
    const char* notEnding = d.outcome == PathOutcome::Endless ? "the light path does not end"
                                                              : "the system matrix leaves the range of numbers";
    // On a path that ends, a focal length or cardinal point is missing for C = 0; otherwise the
    // outcome itself is the reason.
    const char* why = !ends ? notEnding : "afocal system (C = 0)";
    if (ends) {
        p["system"] = jsonMatrix(d.system);
        p["determinant"] = jsonNumber(d.determinant);
        p["afocal"] = d.afocal;
    } else {
        putMissing(p, "system", notEnding);
        putMissing(p, "determinant", notEnding);
        putMissing(p, "afocal", notEnding);
    }
    // Pointers to the optionals in d, which lives until the function returns. In the loop *point
    // is the optional that is tested and **point the axis point in it.
    const std::pair<const char*, const std::optional<AxisPoint>*> points[] = {
        {"backFocalPoint", &d.backFocalPoint},         {"frontFocalPoint", &d.frontFocalPoint},
        {"backPrincipalPlane", &d.backPrincipalPlane}, {"frontPrincipalPlane", &d.frontPrincipalPlane},
        {"backNodalPoint", &d.backNodalPoint},         {"frontNodalPoint", &d.frontNodalPoint},
    };
    for (const auto& [name, point] : points) {
        if (*point)
            p[name] = axisPointJson(**point);
        else
            putMissing(p, name, why);
    }
    if (d.efl)
        putNumber(p, "efl", *d.efl, "not finite");
    else
        putMissing(p, "efl", why);
    if (d.frontEfl)
        putNumber(p, "frontEfl", *d.frontEfl, "not finite");
    else
        putMissing(p, "frontEfl", why);

    // An image at infinity is still an image: the object is written with null numbers and their
    // reasons. The whole key is null only when there is no image at all.
    if (d.image) {
        json image = json::object();
        const char* infinite = "image at infinity (D = 0)";
        putNumber(image, "distance", d.image->point.distance, infinite);
        putNumber(image, "position", d.image->point.position, infinite);
        putNumber(image, "magnification", d.image->magnification, infinite);
        image["atExitPlane"] = d.image->atExitPlane;
        image["atInfinity"] = d.image->atInfinity;
        image["virtual"] = d.image->isVirtual;
        p["image"] = image;
    } else {
        putMissing(p, "image", ends ? "no image" : notEnding);
    }

    if (d.roundTrip) {
        const RoundTrip& r = *d.roundTrip;
        json trip = json::object();
        trip["A"] = jsonNumber(r.matrix.a);
        trip["B"] = jsonNumber(r.matrix.b);
        trip["C"] = jsonNumber(r.matrix.c);
        trip["D"] = jsonNumber(r.matrix.d);
        putNumber(trip, "halfTrace", r.halfTrace, "not finite");
        trip["stable"] = r.stable == Stability::Stable;
        trip["stability"] = stabilityJsonName(r.stable);
        trip["passages"] = r.passages;
        // An element pointer can be null here, so it is tested before its number is looked up.
        trip["startElement"] = r.start ? json(numberOfElement(r.start)) : json(nullptr);
        trip["otherElement"] = r.other ? json(numberOfElement(r.other)) : json(nullptr);
        trip["startPlane"] = jsonNumber(r.startPlane);
        trip["direction"] = r.direction;
        trip["mirrorPair"] = r.mirrorPair;
        // The length and the two g values are added only for a mirror pair; without one their keys
        // are absent, and mirrorPair tells the reader so.
        if (r.mirrorPair) {
            putNumber(trip, "length", r.length, "not finite");
            putNumber(trip, "g1", r.g1, "not finite");
            putNumber(trip, "g2", r.g2, "not finite");
        }
        p["roundTrip"] = trip;
    } else {
        putMissing(p, "roundTrip", "the light path ends");
    }
    return p;
}

// Seventeen significant digits bring back exactly the same double when read again, so 0.1 appears
// as 0.10000000000000001. A value that is not finite leaves the field empty, and the longest
// result, about 24 characters, fits the buffer.
std::string csvNumber(double value)
{
    if (!std::isfinite(value))
        return "";
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// Runs a screen on the headless backend with a key for every wait, and keeps the text screen
// as it stood at each wait: the pages the user would have read.
std::vector<std::string> theCapturedPages;

void capturePage(std::size_t) { theCapturedPages.push_back(textScreenUtf8()); }

// Appends to theCapturedPages, so several commands can be captured one after the other. The number
// of keys limits the number of waits the command can pass; too many keys do no harm, while too few
// cut off its later pages.
void capturePages(void (*command)(), std::size_t keys)
{
    std::vector<ScriptEvent> script(keys);
    for (ScriptEvent& e : script)
        e.code = ' ';
    startHeadless(HeadlessOptions{}, script);
    setHeadlessObserver(capturePage);
    try {
        fullScreenWindow();
        clearScreen();
        command();
    } catch (const ProgramExit&) {
        // More pages than keys: what was shown so far is kept.
    }
    // Reached after a normal return and after ProgramExit alike, so later waits no longer add
    // pages.
    setHeadlessObserver(nullptr);
}

// A page without its trailing blank lines and without the "Weiter mit Tastendruck" row.
std::string pageText(const std::string& screen)
{
    // Blank lines are held in pending and written only once a line with text follows: "A", two
    // blank lines, "B" and one blank line come out without the last one. What is still pending at
    // the end is dropped, and so is text after the last line break.
    std::string out, line;
    std::string pending;
    for (char c : screen) {
        if (c != '\n') {
            line += c;
            continue;
        }
        // A search that may match only at position 0, which makes it a prefix test; an indented
        // prompt would be kept.
        if (line.rfind("Weiter mit Tastendruck", 0) != 0) {
            if (line.empty()) {
                pending += '\n';
            } else {
                out += pending + line + '\n';
                pending.clear();
            }
        }
        line.clear();
    }
    return out;
}

// Gives the two steps the shape of a single command, as capturePages takes a function without
// arguments. The rays are traced before the table is written.
void showVectorTable()
{
    traceRays(RayDrawing::RaysOnly, 7);  // in text mode: the end vectors without a picture
    writeEndVectorTable();
}

const char* beamOutcomeName(BeamOutcome outcome)
{
    switch (outcome) {
    case BeamOutcome::Defined: return "defined";
    case BeamOutcome::NoElement: return "noElement";
    case BeamOutcome::NoEigenmode: return "noEigenmode";
    case BeamOutcome::Undefined: return "undefined";
    case BeamOutcome::Overflow: return "overflow";
    }
    return "";
}

const char* eigenmodeKindName(EigenmodeKind kind)
{
    switch (kind) {
    case EigenmodeKind::Exists: return "exists";
    case EigenmodeKind::Unstable: return "unstable";
    case EigenmodeKind::Marginal: return "marginal";
    case EigenmodeKind::Identity: return "identity";
    }
    return "";
}

json beamStateJson(const BeamState& s)
{
    json state = json::object();
    putNumber(state, "radius", s.radius, "not finite");
    // A plane wavefront has an infinite radius of curvature, so a value that is not finite is a
    // regular result here and gets its own reason.
    putNumber(state, "curvature", s.curvature, "plane wavefront");
    putNumber(state, "index", s.index, "not finite");
    state["qReal"] = jsonNumber(s.q.real());
    state["qImag"] = jsonNumber(s.q.imag());
    return state;
}

json waistJson(const BeamWaist& w)
{
    json waist = json::object();
    waist["distance"] = jsonNumber(w.distance);
    waist["position"] = jsonNumber(w.position);
    waist["radius"] = jsonNumber(w.radius);
    waist["rayleighLength"] = jsonNumber(w.rayleighLength);
    waist["index"] = jsonNumber(w.index);
    return waist;
}

json gaussianBeamJson()
{
    const GaussianBeam b = currentGaussianBeam();
    json g = json::object();
    g["wavelength"] = jsonNumber(b.settings.wavelength);
    g["input"] = {{"waistRadius", jsonNumber(b.settings.waistRadius)},
                  {"waistDistance", jsonNumber(b.settings.waistDistance)},
                  {"eigenmode", b.settings.eigenmode}};
    g["m2"] = 1;
    g["outcome"] = beamOutcomeName(b.outcome);
    g["failedAt"] = b.failedAt ? json(numberOfElement(b.failedAt)) : json(nullptr);
    g["endless"] = b.endless;
    g["fromEigenmode"] = b.fromEigenmode;
    // With an eigenmode as the start, the passages do not come from the entered input beam, so its
    // state is not given as their source.
    if (b.fromEigenmode)
        putMissing(g, "source", "the passages follow the eigenmode");
    else
        g["source"] = beamStateJson(b.input);
    json passages = json::array();
    for (const BeamPassage& p : b.passages) {
        json passage = json::object();
        passage["element"] = numberOfElement(p.element);
        passage["direction"] = p.direction;
        passage["distance"] = jsonNumber(p.distance);
        passage["entryPlane"] = jsonNumber(p.entryPlane);
        passage["exitPlane"] = jsonNumber(p.exitPlane);
        passage["entry"] = beamStateJson(p.entry);
        passage["exit"] = beamStateJson(p.exit);
        passages.push_back(passage);
    }
    g["passages"] = passages;
    if (b.outgoingWaist)
        g["outgoingWaist"] = waistJson(*b.outgoingWaist);
    else
        putMissing(g, "outgoingWaist", b.endless ? "the light path is endless" : "no beam behind the last element");
    // Without a round trip there is nothing more to add, so the function returns here and m below
    // always refers to an existing value.
    if (!b.resonator) {
        putMissing(g, "resonator", b.endless ? "no round trip" : "the light path ends");
        return g;
    }
    const ResonatorMode& m = *b.resonator;
    json r = json::object();
    r["kind"] = eigenmodeKindName(m.kind);
    r["halfTrace"] = jsonNumber(m.trip.halfTrace);
    // Waists, mirror spots and the Gouy phase are written only when the eigenmode exists; for the
    // other kinds the object holds just the kind and the half trace.
    if (m.kind == EigenmodeKind::Exists) {
        json waists = json::array();
        for (const BeamWaist& w : m.waists)
            waists.push_back(waistJson(w));
        r["waists"] = waists;
        json mirrors = json::array();
        for (const MirrorSpot& spot : m.mirrors)
            mirrors.push_back({{"element", numberOfElement(spot.element)},
                               {"plane", jsonNumber(spot.plane)},
                               {"radius", jsonNumber(spot.radius)}});
        r["mirrors"] = mirrors;
        r["gouyPhase"] = jsonNumber(m.gouyPhase);
    }
    g["resonator"] = r;
    return g;
}

}  // namespace

// The ordered JSON type keeps keys in the order they are inserted, so the order of the statements
// here is the order in the output.
nlohmann::ordered_json reportJson()
{
    json root = json::object();
    root["bench"] = sceneJson(scene());
    root["vectors"] = vectorsJson(initialVectors(), vectorCount());
    root["elements"] = elementsJson(bench());

    const SystemProduct product = systemProduct(false);
    json system = json::object();
    system["A"] = jsonNumber(product.matrix.a);
    system["B"] = jsonNumber(product.matrix.b);
    system["C"] = jsonNumber(product.matrix.c);
    system["D"] = jsonNumber(product.matrix.d);
    system["passages"] = product.passages;
    // An overflowed product does not count as ended, even if the walk along the path did end.
    system["ends"] = product.end == PathEnd::Ended && !product.overflow;
    const std::string notice = systemProductNotice(product);
    // The notice is converted because the JSON library refuses by default to write strings that
    // are not valid UTF-8. An empty notice becomes null.
    system["notice"] = notice.empty() ? json(nullptr) : json(utf8(notice));
    root["systemMatrix"] = system;

    json rays = json::array();
    for (int i = 0; i < vectorCount(); ++i) {
        const RayVector& start = initialVectors()[i];
        const RayEnd end = traceOne(start);
        json ray = json::object();
        ray["number"] = i + 1;
        ray["start"] = vectorJson(start);
        ray["end"] = vectorJson(end.end);
        ray["stoppedAt"] = end.stopElement == 0
                               ? json(nullptr)
                               : json{{"element", end.stopElement}, {"plane", end.atEntry ? "entry" : "exit"}};
        ray["endPosition"] = jsonNumber(end.endPosition);
        rays.push_back(ray);
    }
    root["rays"] = rays;
    root["paraxial"] = paraxialJson();
    root["gaussianBeam"] = gaussianBeamJson();
    return root;
}

// Rays are numbered from 1 and angles are in degrees. Vector 1 with height 2 and angle 0.5,
// stopped at the exit plane of element 3, starts its row with "1,2,0.5," and ends it with ",exit
// 3"; the last field is empty for a ray that was not stopped. No field can contain text with a
// comma, so nothing is quoted.
std::string reportCsv()
{
    std::string out = "number,startHeight,startAngleDeg,endHeight,endAngleDeg,stopped\n";
    for (int i = 0; i < vectorCount(); ++i) {
        const RayVector& start = initialVectors()[i];
        const RayEnd end = traceOne(start);
        std::string stopped;
        if (end.stopElement != 0)
            stopped = (end.atEntry ? "entry " : "exit ") + std::to_string(end.stopElement);
        out += std::to_string(i + 1) + "," + csvNumber(start.height) + "," + csvNumber(start.angle) + "," +
               csvNumber(end.end.height) + "," + csvNumber(end.end.angle) + "," + stopped + "\n";
    }
    return out;
}

// The order of the captures is the order of the sections in the text. For the element matrices, 7
// elements give 7 / 3 + 2 = 4 keys while three to a page need at most 3 pages, so the integer
// division never leaves too few.
std::string reportText()
{
    // capturePages only appends, so without this a second report would repeat the pages of the
    // first.
    theCapturedPages.clear();
    // A page of element matrices holds at least three elements.
    capturePages(showElementMatrices, elementCount() / 3 + 2);
    capturePages(computeSystemMatrix, 1);
    capturePages(showParaxialPage, 1);
    capturePages(showVectorTable, 1);
    std::string out;
    for (const std::string& page : theCapturedPages) {
        // A page with text ends in a line break, so one more makes a single blank line between
        // pages, and none comes before the first.
        if (!out.empty())
            out += '\n';
        out += pageText(page);
    }
    return out;
}
