#include "bench/model.h"

#include "platform/resets.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <new>
#include <utility>

namespace {

SceneSettings theScene;
VectorTable theInitialVectors{};
VectorTable theEndVectors{};
int16_t theVectorCount = 1;
bool thePlotterMode = false;

std::size_t recordLimit = 0;
std::size_t liveRecords = 0;
bool (*theReclaimer)() = nullptr;

bool underLimit() { return recordLimit == 0 || liveRecords < recordLimit; }

const ResetRegistration registration{ResetLayer::Bench, "model", resetModel};

} // namespace

MarginSpan marginSpan(double left, double right)
{
    if (left == right)
        return MarginSpan::Equal;
    if (right < left)
        std::swap(left, right);
    const double xScale = xScaleFor(left, right);
    if (!std::isfinite(left) || !std::isfinite(right) || !std::isfinite(xScale) || !(xScale > 0.0))
        return MarginSpan::TooWide;
    return MarginSpan::Usable;
}

const SceneSettings& scene() { return theScene; }

void setLightSourcePosition(double position) { theScene.lightSourcePosition = position; }

void setLightDirection(int direction) { theScene.lightDirection = static_cast<int16_t>(direction < 0 ? -1 : 1); }

bool setYScale(double yScale)
{
    if (!(yScale > 0.0))
        return false;
    theScene.yScale = yScale;
    return true;
}

MarginSpan setMargins(double left, double right)
{
    const MarginSpan span = marginSpan(left, right);
    if (span != MarginSpan::Usable)
        return span;
    if (right < left)
        std::swap(left, right);
    theScene.leftMargin = left;
    theScene.rightMargin = right;
    theScene.xScale = xScaleFor(left, right);
    return span;
}

const VectorTable& initialVectors() { return theInitialVectors; }
const VectorTable& endVectors() { return theEndVectors; }

void setInitialVector(int index, const RayVector& vector)
{
    assert(index >= 0 && index < maxVectors);
    theInitialVectors[static_cast<std::size_t>(index)] = vector;
}

void setInitialVectors(const VectorTable& vectors) { theInitialVectors = vectors; }

void setEndVector(int index, const RayVector& vector)
{
    assert(index >= 0 && index < maxVectors);
    theEndVectors[static_cast<std::size_t>(index)] = vector;
}

int16_t vectorCount() { return theVectorCount; }

void setVectorCount(int count) { theVectorCount = static_cast<int16_t>(std::clamp(count, 1, maxVectors)); }

bool plotterMode() { return thePlotterMode; }
void setPlotterMode(bool on) { thePlotterMode = on; }

void resetModel()
{
    theScene = SceneSettings{};
    theInitialVectors = VectorTable{};
    theEndVectors = VectorTable{};
    theVectorCount = 1;
    thePlotterMode = false;
}

bool elementMemoryAvailable()
{
    while (!underLimit())
        if (!theReclaimer || !theReclaimer())
            return false;
    return true;
}

Element* newElementRecord()
{
    if (!elementMemoryAvailable())
        return nullptr;
    Element* element = new (std::nothrow) Element;
    while (!element && theReclaimer && theReclaimer())
        element = new (std::nothrow) Element;
    if (element)
        ++liveRecords;
    return element;
}

void setRecordReclaimer(bool (*reclaim)()) { theReclaimer = reclaim; }

void releaseElementRecord(Element* element)
{
    if (!element)
        return;
    delete element;
    --liveRecords;
}

void setElementRecordLimit(std::size_t limit) { recordLimit = limit; }
std::size_t liveElementRecords() { return liveRecords; }
