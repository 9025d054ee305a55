#include "graphics/raytrace.h"

#include "bench/lightpath.h"
#include "bench/tracing.h"
#include "graphics/scene.h"
#include "platform/keyboard.h"
#include "plotter/commands.h"

namespace {

bool lastPlotFailed = false;

} // namespace

void traceRays(bool withScene, int rayColour)
{
    if (withScene)
        drawScene();
    const SceneSettings& settings = scene();
    const Element* first = firstElementInPath();
    auto stop = [withScene] { return withScene && keyPressed(); };
    auto segment = [rayColour](const RayVector& before, const RayVector& after, double x1, double x2) {
        drawRaySegment(before, after, x1, x2, rayColour);
    };
    for (int i = 0; i < vectorCount(); ++i) {
        const RayVector& initial = initialVectors()[i];
        RayVector v{initial.height, degreesToRadians(initial.angle)};
        RayVector end = traceRay(v, first, settings.lightSourcePosition, settings.lightDirection, stop, segment);
        endVectors()[i] = RayVector{end.height, radiansToDegrees(end.angle)};
    }
    if (plotterMode()) {
        endPlot();
        // The error is not lost: the plot command tells the user that the plot is incomplete.
        lastPlotFailed = collectPlotterError() != 0;
    }
}

bool plotDrawingFailed() { return lastPlotFailed; }
