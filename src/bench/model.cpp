#include "bench/model.h"

#include <new>

namespace {

Bench theBench;
SceneSettings theScene;
VectorTable theInitialVectors{};
VectorTable theEndVectors{};
int16_t theVectorCount = 1;
bool thePlotterMode = false;
uint64_t theBenchRevision = 0;

std::size_t recordLimit = 0;
std::size_t liveRecords = 0;

} // namespace

Bench& bench() { return theBench; }
SceneSettings& scene() { return theScene; }
VectorTable& initialVectors() { return theInitialVectors; }
VectorTable& endVectors() { return theEndVectors; }
int16_t& vectorCount() { return theVectorCount; }
bool& plotterMode() { return thePlotterMode; }

uint64_t benchRevision() { return theBenchRevision; }

void noteBenchChange() { ++theBenchRevision; }

void resetModel()
{
    theBench = Bench{};
    noteBenchChange();  // never back to 0: a copy made before the reset must not look current
    theScene = SceneSettings{};
    theInitialVectors = VectorTable{};
    theEndVectors = VectorTable{};
    theVectorCount = 1;
    thePlotterMode = false;
}

bool elementMemoryAvailable()
{
    return recordLimit == 0 || liveRecords < recordLimit;
}

Element* newElementRecord()
{
    if (!elementMemoryAvailable())
        return nullptr;
    Element* element = new (std::nothrow) Element;
    if (element)
        ++liveRecords;
    return element;
}

void releaseElementRecord(Element* element)
{
    if (!element)
        return;
    delete element;
    --liveRecords;
}

void setElementRecordLimit(std::size_t limit) { recordLimit = limit; }
std::size_t liveElementRecords() { return liveRecords; }
