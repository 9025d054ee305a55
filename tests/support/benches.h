// Test support for benches built in code: an element of any kind with its catalogue matrices,
// linked by placement (failing the test when it does not fit), and the light source.
#pragma once

#include "bench/catalogue.h"
#include "bench/model.h"
#include "bench/placement.h"

#include <gtest/gtest.h>

#include <optional>

namespace benches {

inline Element* put(int16_t kind, const std::optional<ElementMatrices>& m, double position, double thickness = 0.0)
{
    EXPECT_TRUE(m.has_value());
    Element* e = newElementRecord();
    setKindFields(*e, kind);
    e->matrixForward = m->forward;
    e->matrixBackward = m->backward;
    e->position = position;
    e->thickness = thickness;
    e->halfAperture = 25.0;
    EXPECT_TRUE(linkElement(e));
    return e;
}

inline Element* lens(double position, double f) { return put(ThinLens, thinLensMatrices(f), position); }
// R in the dialog's convention: positive when the centre of curvature lies to the right.
inline Element* mirror(double position, double r) { return put(SphericalMirror, sphericalMirrorMatrices(r), position); }
inline Element* planeMirror(double position) { return put(PlaneMirror, identityMatrices(), position); }
inline Element* screen(double position) { return put(Screen, identityMatrices(), position); }

inline void source(double position, int direction)
{
    setLightSourcePosition(position);
    setLightDirection(direction);
}

}  // namespace benches
