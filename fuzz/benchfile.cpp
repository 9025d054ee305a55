// Feeds arbitrary bytes to the bench file loader: first the pure decoder, then the loader
// that fills the program's model, with checks that the model is always usable afterwards.
#include "app/filecommands.h"
#include "app/reset.h"
#include "bench/model.h"
#include "bench/placement.h"
#include "files/benchfile.h"
#include "platform/backend.h"
#include "platform/headless/headless.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void checkScene()
{
    const SceneSettings& s = scene();
    check(std::isfinite(s.lightSourcePosition));
    check(s.lightDirection == 1 || s.lightDirection == -1);
    check(std::isfinite(s.yScale) && s.yScale > 0);
    check(std::isfinite(s.leftMargin) && std::isfinite(s.rightMargin) && s.leftMargin < s.rightMargin);
    check(std::isfinite(s.xScale) && s.xScale > 0);
    check(vectorCount() >= 1 && vectorCount() <= maxVectors);
}

void checkBench(std::size_t fileSize)
{
    std::size_t count = 0;
    const Element* previous = nullptr;
    for (const Element* e = bench().head; e; e = e->next, ++count) {
        check(e->prev == previous);
        check(e->name.size() <= maxNameLength && e->shortName.size() <= maxShortNameLength);
        check(e->directionFactor == 1 || e->directionFactor == -1);
        check(std::isfinite(e->position) && std::isfinite(e->thickness));
        if (previous)
            check(previous->position + previous->thickness < e->position);
        previous = e;
    }
    check(count <= fileSize / elementRecordSize);
    check(count == elementCount());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    std::span<const uint8_t> file(data, size);

    DecodedBench decoded = decodeBench(file);
    check(decoded.header.vectorCount <= maxVectors);
    check(decoded.elements.size() + decoded.damagedRecords <= size / elementRecordSize + 1);
    if (!decoded.empty && decoded.header.fault == HeaderFault::None)
        check(decoded.header.elementsOffset <= size);

    resetProgramState();
    useBackend(headlessBackend());
    startHeadless(HeadlessOptions{}, {});  // a wait for a key ends the run (ProgramExit)
    // Some inputs also meet the memory limit, which stops the reading with a key wait.
    setElementRecordLimit(size % 5 == 0 ? 2 : 0);
    bool loaded = false;
    try {
        loaded = loadBench(file, "FUZZ.ODT");
    } catch (const ProgramExit&) {
        loaded = true;
    }
    check(loaded == (decoded.empty || decoded.header.fault == HeaderFault::None));
    checkScene();
    checkBench(size);
    if (loaded && size % 5 != 0)
        check(elementCount() <= decoded.elements.size());
    releaseAllElements();
    setElementRecordLimit(0);
    check(liveElementRecords() == 0);
    return 0;
}
