#include "graphics/beamenvelope.h"

#include "bench/gaussbeam.h"
#include "bench/model.h"
#include "graphics/drawing.h"
#include "graphics/symbols.h"
#include "platform/graph.h"
#include "platform/resets.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

constexpr int envelopeColour = 11;  // light cyan: no ray, mark or symbol uses it
constexpr double stepWidth = 3.0;   // picture units between the points of a curve
constexpr int mostSteps = 1000;     // of one stretch

// One straight step of a curve, in picture units. `joined`: it starts where the step before it
// ended, so that pixel is drawn twice.
struct Step {
    double x1, y1, x2, y2;
    bool joined;
};

bool envelopeOn = false;
std::vector<Step> drawnSteps;

// The envelope ±w over a stretch of free space behind `state` at bench `plane`, in `direction`,
// `length` long (may be infinite), as far as it lies between the margins.
void addStretch(std::vector<Step>& upper, std::vector<Step>& lower, const BeamState& state, double plane, int direction,
                double length, double wavelength)
{
    const SceneSettings& s = scene();
    double from, to;  // distances from the plane
    if (direction > 0) {
        from = s.leftMargin - plane;
        to = s.rightMargin - plane;
    } else {
        from = plane - s.rightMargin;
        to = plane - s.leftMargin;
    }
    from = std::max(from, 0.0);
    to = std::min(to, length);
    if (!(from < to))
        return;
    const double span = std::fabs(pictureX(plane + direction * to) - pictureX(plane + direction * from));
    const int steps = std::clamp(static_cast<int>(std::ceil(span / stepWidth)), 1, mostSteps);
    double x0 = 0.0, w0 = 0.0;
    for (int i = 0; i <= steps; ++i) {
        const double z = i == steps ? to : from + (to - from) * i / steps;
        const double x = pictureX(plane + direction * z);
        const double w = beamAfter(state, z, wavelength).radius;
        if (i > 0) {
            upper.push_back({x0, pictureY(w0), x, pictureY(w), i > 1});
            lower.push_back({x0, pictureY(-w0), x, pictureY(-w), i > 1});
        }
        x0 = x;
        w0 = w;
    }
}

// Inside a thick element the beam is not followed: a straight step from its entry to its exit.
void addInside(std::vector<Step>& upper, std::vector<Step>& lower, const BeamPassage& p)
{
    if (p.entryPlane == p.exitPlane)
        return;
    const SceneSettings& s = scene();
    const double low = std::min(p.entryPlane, p.exitPlane), high = std::max(p.entryPlane, p.exitPlane);
    if (high < s.leftMargin || low > s.rightMargin)
        return;
    const double x1 = pictureX(p.entryPlane), x2 = pictureX(p.exitPlane);
    upper.push_back({x1, pictureY(p.entry.radius), x2, pictureY(p.exit.radius), false});
    lower.push_back({x1, pictureY(-p.entry.radius), x2, pictureY(-p.exit.radius), false});
}

std::vector<Step> stepsOfTheBench()
{
    std::vector<Step> upper, lower;
    const GaussianBeam b = currentGaussianBeam();
    const double lambda = b.settings.wavelength;
    std::size_t count = b.passages.size();
    BeamState state = b.input;
    double plane = b.sourcePlane;
    int direction = b.sourceDirection;
    if (b.fromEigenmode) {
        const ResonatorMode& m = *b.resonator;
        state = m.start;
        plane = m.trip.startPlane;
        direction = m.trip.direction;
        // Out to the other reversing element: the way back covers the same stretches.
        for (std::size_t k = 0; k < count; ++k)
            if (b.passages[k].element == m.mirrors[1].element &&
                b.passages[k].directionAfter != b.passages[k].direction) {
                count = k + 1;
                break;
            }
    }
    for (std::size_t k = 0; k < count; ++k) {
        const BeamPassage& p = b.passages[k];
        addStretch(upper, lower, state, plane, direction, p.distance, lambda);
        addInside(upper, lower, p);
        state = p.exit;
        plane = p.exitPlane;
        direction = p.directionAfter;
    }
    if (b.outgoingWaist)
        addStretch(upper, lower, state, plane, direction, HUGE_VAL, lambda);

    // Where both curves fall on the same pixels (a waist thinner than a pixel), only the upper
    // one is drawn: a second one would take it away again.
    auto pixels = [](const Step& step) {
        double x1 = step.x1, y1 = step.y1, x2 = step.x2, y2 = step.y2;
        worldToScreen(x1, y1);
        worldToScreen(x2, y2);
        return std::array{roundHalfEven(x1), roundHalfEven(y1), roundHalfEven(x2), roundHalfEven(y2)};
    };
    std::vector<Step> steps = upper;
    bool previousDrawn = false;
    for (std::size_t i = 0; i < lower.size(); ++i) {
        Step step = lower[i];
        const bool drawn = plotterMode() || pixels(step) != pixels(upper[i]);
        step.joined = step.joined && previousDrawn;
        if (drawn)
            steps.push_back(step);
        previousDrawn = drawn;
    }
    return steps;
}

void drawSteps(const std::vector<Step>& steps)
{
    const int mode = getWriteMode();
    const bool exclusiveOr = !plotterMode();
    setWriteMode(exclusiveOr ? WriteMode::Xor : WriteMode::Copy);
    for (const Step& s : steps) {
        drawLine(s.x1, s.y1, s.x2, s.y2, envelopeColour);
        // The pixel a step shares with the one before was drawn twice, so it is drawn once more.
        if (exclusiveOr && s.joined)
            drawLine(s.x1, s.y1, s.x1, s.y1, envelopeColour);
    }
    setWriteMode(mode);
}

const ResetRegistration registration{ResetLayer::Graphics, "beamenvelope", resetBeamEnvelope};

}  // namespace

bool beamEnvelopeOn() { return envelopeOn; }

void setBeamEnvelopeOn(bool on) { envelopeOn = on; }

void drawBeamEnvelope()
{
    drawnSteps.clear();
    if (!envelopeOn)
        return;
    drawnSteps = stepsOfTheBench();
    drawSteps(drawnSteps);
}

void eraseBeamEnvelope()
{
    drawSteps(drawnSteps);
    drawnSteps.clear();
}

void resetBeamEnvelope()
{
    envelopeOn = false;
    drawnSteps.clear();
}
