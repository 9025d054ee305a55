#include "graphics/raytrace.h"

#include "bench/lightpath.h"
#include "bench/placement.h"
#include "bench/tracing.h"
#include "graphics/beamenvelope.h"
#include "graphics/drawing.h"
#include "graphics/paraxialmarks.h"
#include "graphics/raypieces.h"
#include "graphics/scene.h"
#include "platform/graph.h"
#include "platform/keyboard.h"
#include "platform/resets.h"
#include "plotter/commands.h"
#include "ui/extras.h"
#include "ui/screen.h"

#include <bit>
#include <cstdint>

namespace {

bool lastPlotFailed = false;

// What the rays' last drawing without the scene depended on, and the end vectors it stored.
// Erasing the rays of a live move is that drawing once more in exclusive-or, before the move
// changes the bench: when nothing it depends on has changed, the lines it drew are drawn again
// without tracing.
struct RaysDrawn {
    bool valid = false;
    uint64_t revision = 0;
    std::size_t elements = 0;
    SceneSettings scene;
    AffineMap map;
    int count = 0;
    RayVector initial[maxVectors];
    RayVector ends[maxVectors];
    bool toEdge = false;
    int colour = 0;
    int colourCount = 0;
    int writeMode = 0;
};

RaysDrawn raysDrawn;

// In a live move the rays meet the same elements in the same way up to the moved element's
// first passage: the bundle and the pieces gathered as they stood there are kept (with what
// that drawing depended on), so that the drawing after the next move of the same element in
// its place goes on from there instead of tracing that part again. Kept only where that part
// is long enough to be worth the copy.
struct KeptPart {
    bool valid = false;
    RaysDrawn inputs;  // of the drawing it was kept in (the end vectors left empty)
    const Element* element = nullptr;
    std::size_t first = noElement;
    BundleState bundle;
};

KeptPart keptPart;
constexpr int64_t passagesWorthKeeping = 4096;

// A picture's tracing looks for a waiting key before this many elements at a time.
constexpr int keyTestInterval = 32;

const ResetRegistration registration{ResetLayer::Graphics, "raytrace", [] {
                                         lastPlotFailed = false;
                                         raysDrawn = RaysDrawn{};
                                         keptPart = KeptPart{};
                                     }};

// The bits, not the values: -0 against 0 counts as a change.
bool sameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

bool sameBits(const RayVector& a, const RayVector& b)
{
    return sameBits(a.height, b.height) && sameBits(a.angle, b.angle);
}

bool sameBits(const AffineMap& a, const AffineMap& b)
{
    return sameBits(a.offset1, b.offset1) && sameBits(a.fx1, b.fx1) && sameBits(a.fy1, b.fy1) &&
           sameBits(a.offset2, b.offset2) && sameBits(a.fx2, b.fx2) && sameBits(a.fy2, b.fy2);
}

// The inputs of a drawing of the rays now (the end vectors left empty).
RaysDrawn raysToDraw(int rayColour)
{
    RaysDrawn now;
    now.valid = true;
    now.revision = benchRevision();
    now.elements = currentLightPath().flags.size();
    now.scene = scene();
    now.map = screenMap();
    now.count = vectorCount();
    for (int i = 0; i < now.count; ++i)
        now.initial[i] = initialVectors()[i];
    now.toEdge = extraOn(Extra::RaysToEdge);
    now.colour = rayColour;
    now.colourCount = colourCount();
    now.writeMode = getWriteMode();
    return now;
}

// The same drawing but perhaps for the bench's revision.
bool sameDrawingOfABench(const RaysDrawn& a, const RaysDrawn& b)
{
    if (!a.valid || !b.valid || a.elements != b.elements || a.count != b.count || a.toEdge != b.toEdge ||
        a.colour != b.colour || a.colourCount != b.colourCount || a.writeMode != b.writeMode)
        return false;
    const SceneSettings& s = a.scene;
    const SceneSettings& t = b.scene;
    if (!sameBits(s.lightSourcePosition, t.lightSourcePosition) || s.lightDirection != t.lightDirection ||
        !sameBits(s.yScale, t.yScale) || !sameBits(s.leftMargin, t.leftMargin) ||
        !sameBits(s.rightMargin, t.rightMargin) || !sameBits(s.xScale, t.xScale) || !sameBits(a.map, b.map))
        return false;
    for (int i = 0; i < a.count; ++i)
        if (!sameBits(a.initial[i], b.initial[i]))
            return false;
    return true;
}

bool sameDrawing(const RaysDrawn& a, const RaysDrawn& b)
{
    return a.revision == b.revision && sameDrawingOfABench(a, b);
}

// The edge of the picture a ray leaving the path freely runs to.
double exitEdge(const RayExit& exit)
{
    const SceneSettings& settings = scene();
    return exit.direction > 0 ? settings.rightMargin : settings.leftMargin;
}

// The ray from its end on through free space to that edge; false when it has no piece there.
// The end vector stays the one at the last element.
bool rayToEdge(const RayVector& end, const RayExit& exit, RayVector& atEdge)
{
    const double distance = (exitEdge(exit) - exit.plane) * exit.direction;
    applyMatrix(freeSpaceMatrix(distance), end, atEdge);
    return distance > 0.0 && rayFinite(atEdge);
}

}  // namespace

namespace {

// The rays one at a time, each piece drawn as it comes (plotting: the plotter gets the pieces
// ray by ray, in the order computed).
void traceOneByOne(bool withScene, int rayColour)
{
    const SceneSettings& settings = scene();
    const LightPath& path = currentLightPath();
    const std::size_t first = firstInPath(path, settings.lightSourcePosition, settings.lightDirection);
    auto stop = [withScene] { return withScene && keyPressed(); };
    // Pieces with both ends beyond one side of the screen are most of a long bench's: they are
    // dropped here, before the drawing layer's own (exact) test.
    double low, high;
    visibleBenchRange(low, high);
    auto segment = [rayColour, low, high](const RayVector& before, const RayVector& after, double x1, double x2) {
        if ((x1 < low && x2 < low) || (x1 > high && x2 > high))
            return;
        drawRaySegment(before, after, x1, x2, rayColour);
    };
    for (int i = 0; i < vectorCount(); ++i) {
        const RayVector& initial = initialVectors()[i];
        RayVector v{initial.height, degreesToRadians(initial.angle)};
        RayExit exit;
        RayVector end =
            traceRay(v, path, first, settings.lightSourcePosition, settings.lightDirection, stop, segment, exit);
        setEndVector(i, RayVector{end.height, radiansToDegrees(end.angle)});
        if (exit.free && extraOn(Extra::RaysToEdge)) {
            RayVector atEdge;
            if (rayToEdge(end, exit, atEdge))
                segment(end, atEdge, exit.plane, exitEdge(exit));
        }
    }
}

// All rays together, one element after the other, their lines gathered and drawn at the end
// (the same pixels, and the same lines in the same order for whatever watches the screen).
// False when the gathering gave up: nothing was drawn and no end vector stored.
bool traceTogether(bool withScene, int rayColour)
{
    RaysDrawn now = raysToDraw(rayColour);
    if (!withScene && sameDrawing(now, raysDrawn)) {
        drawRayPiecesAgain();
        for (int i = 0; i < now.count; ++i)
            setEndVector(i, raysDrawn.ends[i]);
        return true;
    }
    const bool drawnBefore = raysDrawn.valid;
    const uint64_t revisionBefore = raysDrawn.revision;
    raysDrawn.valid = false;
    const SceneSettings& settings = scene();
    const LightPath& path = currentLightPath();
    const std::size_t first = firstInPath(path, settings.lightSourcePosition, settings.lightDirection);
    const int count = vectorCount();
    RayVector initial[maxVectors], ends[maxVectors];
    RayExit exits[maxVectors];
    for (int i = 0; i < count; ++i)
        initial[i] = RayVector{initialVectors()[i].height, degreesToRadians(initialVectors()[i].angle)};
    // Only the moved element's position differs from the drawing the part was kept in: the
    // passages before its first one are those of that drawing, element for element.
    const bool goOn = !withScene && keptPart.valid && sameDrawingOfABench(now, keptPart.inputs) &&
                      keptPart.first == first && movedInPlaceSince(keptPart.inputs.revision) == keptPart.element;
    // The element a move changed since the last drawing is likely to move again.
    const Element* moving = nullptr;
    if (goOn)
        moving = keptPart.element;
    else if (!withScene && drawnBefore)
        moving = movedInPlaceSince(revisionBefore);
    if (!withScene)
        keptPart.valid = false;  // until this drawing is done
    bool kept = false;
    auto keep = [&](const BundleState& here) {
        if (here.passages < passagesWorthKeeping)
            return;
        keepRayPieces();
        keptPart.bundle = here;
        kept = true;
    };
    if (goOn)
        resumeRayPieces(rayColour);
    else
        beginRayPieces(rayColour);
    traceRayBundleFrom(
        goOn ? keptPart.bundle
             : startRayBundle(initial, count, first, settings.lightSourcePosition, settings.lightDirection),
        path,
        [withScene, untilKeyTest = 0]() mutable {
            if (rayPiecesOverflowed())
                return true;
            // Reading the clock for every element would cost more than some passages: a key is
            // looked for before the first element and then every keyTestInterval elements.
            if (!withScene || untilKeyTest-- > 0)
                return false;
            untilKeyTest = keyTestInterval - 1;
            return keyPressed();
        },
        [](const BundlePiece& p) { addRayPieces(p); }, goOn ? nullptr : moving, keep, ends, exits);
    for (int i = 0; i < count; ++i) {
        RayVector atEdge;
        if (exits[i].free && extraOn(Extra::RaysToEdge) && rayToEdge(ends[i], exits[i], atEdge))
            addRayPiece(i, ends[i], atEdge, exits[i].plane, exitEdge(exits[i]));
    }
    if (!endRayPieces())
        return false;
    for (int i = 0; i < count; ++i) {
        now.ends[i] = RayVector{ends[i].height, radiansToDegrees(ends[i].angle)};
        setEndVector(i, now.ends[i]);
    }
    // A drawing with the scene may have stopped early for a key; only one without is kept.
    if (!withScene)
        raysDrawn = now;
    if (goOn || kept) {
        keptPart.valid = true;
        keptPart.inputs = now;
        keptPart.element = moving;
        keptPart.first = first;
    }
    return true;
}

}  // namespace

void traceRays(RayDrawing drawing, int rayColour)
{
    const bool withScene = drawing == RayDrawing::WithScene;
    if (withScene)
        drawScene();
    // On the screen the rays go together; the plotter gets them one after the other.
    if (plotterMode() || plotOutputActive() || textMode() || !traceTogether(withScene, rayColour))
        traceOneByOne(withScene, rayColour);
    // Over the rays, and before a plot ends, so that the plotter gets them too.
    if (withScene) {
        drawBeamEnvelope();
        drawParaxialMarks();
    }
    if (plotterMode()) {
        endPlot();
        // The error is not lost: the plot command tells the user that the plot is incomplete.
        lastPlotFailed = collectPlotterError() != 0;
    }
}

bool plotDrawingFailed() { return lastPlotFailed; }
