#include "graphics/raytrace.h"

#include "bench/lightpath.h"
#include "bench/tracing.h"
#include "graphics/beamenvelope.h"
#include "graphics/paraxialmarks.h"
#include "graphics/scene.h"
#include "platform/keyboard.h"
#include "platform/resets.h"
#include "ui/extras.h"
#include "plotter/commands.h"

namespace {

bool lastPlotFailed = false;

const ResetRegistration registration{ResetLayer::Graphics, "raytrace", [] { lastPlotFailed = false; }};

} // namespace

void traceRays(RayDrawing drawing, int rayColour)
{
    const bool withScene = drawing == RayDrawing::WithScene;
    if (withScene)
        drawScene();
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
            // On through free space to the edge of the picture it leaves by; the end vector
            // stays the one at the last element.
            const double edge = exit.direction > 0 ? settings.rightMargin : settings.leftMargin;
            const double distance = (edge - exit.plane) * exit.direction;
            RayVector atEdge;
            applyMatrix(freeSpaceMatrix(distance), end, atEdge);
            if (distance > 0.0 && rayFinite(atEdge))
                segment(end, atEdge, exit.plane, edge);
        }
    }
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
