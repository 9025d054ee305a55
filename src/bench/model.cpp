#include "bench/model.h"

#include "platform/resets.h"

#include "platform/memory.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#define POISON_FREE_RECORDS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define POISON_FREE_RECORDS 1
#endif
#endif
#if POISON_FREE_RECORDS
#include <sanitizer/asan_interface.h>
#endif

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

// Element records come from pooled blocks: one allocation per few thousand records instead of
// one each, no allocator header per record, and records read one after another lie side by
// side. A released record goes on a free list threaded through its unused storage; when the
// last record is released, the blocks are given back. The blocks of a large bench are 4 MiB,
// aligned for the host's large pages where it has them: a bench of 10^6 records then costs the
// kernel a hundred page faults instead of forty thousand, and its records few TLB entries.
union RecordSlot {
    RecordSlot* nextFree;
    alignas(Element) unsigned char storage[sizeof(Element)];
};
constexpr std::size_t firstPoolBlock = 64;            // records in the first block
constexpr std::size_t largePage = std::size_t{2} << 20;
constexpr std::size_t largestPoolBlock = 2 * largePage;  // bytes; blocks double up to it

struct PoolBlock {
    void* memory;
    std::size_t bytes;
};
// Never destroyed: records still in use when the program ends stay reachable, as with records
// of their own.
std::vector<PoolBlock>& poolBlocks = *new std::vector<PoolBlock>;
RecordSlot* freeSlots = nullptr;
RecordSlot* unusedSlot = nullptr;  // the never used rest of the newest block
RecordSlot* unusedEnd = nullptr;

// A run of records announced by expectElementRecords: the blocks made for it ahead (taken in
// order once the newest block is used up), and the helper that faults their pages in. Fresh
// memory costs the host a page fault and a zeroed page for every page touched, the larger part
// of loading a large file; the helper takes that off the loader's way. Faulting in a page never
// changes its contents, so the helper and the records written into the same pages need no
// other agreement than the stop. The thread is never destroyed: a program that ends during a
// load (a notice's key wait) ends it with the process.
std::vector<PoolBlock>& readyBlocks = *new std::vector<PoolBlock>;
std::size_t nextReady = 0;
bool recordRun = false;
std::atomic<bool> stopFaulting{false};
constexpr std::size_t faultingHelpers = 3;  // the host zeroes pages on several processors at once
std::vector<std::thread>& faulting = *new std::vector<std::thread>;


std::size_t poolBlockBytes(std::size_t block)
{
    const std::size_t records = firstPoolBlock << std::min<std::size_t>(block, 16);
    const std::size_t bytes = records * sizeof(RecordSlot);
    // Small blocks in whole cache lines, large ones in whole large pages (aligned_alloc wants
    // a multiple of the alignment).
    if (bytes < largePage)
        return (bytes + 63) / 64 * 64;
    return std::min(largestPoolBlock, (bytes + largePage - 1) / largePage * largePage);
}

void* allocatePoolBlock(std::size_t bytes)
{
    void* memory = std::aligned_alloc(bytes >= largePage ? largePage : 64, bytes);
#ifdef MADV_HUGEPAGE
    if (memory && bytes >= largePage)
        madvise(memory, bytes, MADV_HUGEPAGE);
#endif
    return memory;
}

// The sanitizer build keeps telling a use of a released record: free slots are poisoned.
#if POISON_FREE_RECORDS
void poison(void* at, std::size_t bytes) { __asan_poison_memory_region(at, bytes); }
void unpoison(void* at, std::size_t bytes) { __asan_unpoison_memory_region(at, bytes); }
#else
void poison(void*, std::size_t) {}
void unpoison(void*, std::size_t) {}
#endif

RecordSlot* takeSlot()
{
    if (freeSlots) {
        RecordSlot* slot = freeSlots;
        unpoison(slot, sizeof(RecordSlot));
        freeSlots = slot->nextFree;
        return slot;
    }
    if (unusedSlot == unusedEnd && nextReady < readyBlocks.size()) {
        const PoolBlock& block = readyBlocks[nextReady++];
        unusedSlot = static_cast<RecordSlot*>(block.memory);
        unusedEnd = unusedSlot + block.bytes / sizeof(RecordSlot);
    }
    if (unusedSlot == unusedEnd) {
        const std::size_t bytes = poolBlockBytes(poolBlocks.size());
        if (poolBlocks.size() == poolBlocks.capacity()) {
            try {
                poolBlocks.reserve(2 * poolBlocks.size() + 8);
            } catch (const std::bad_alloc&) {
                return nullptr;
            }
        }
        void* memory = allocatePoolBlock(bytes);
        if (!memory)
            return nullptr;
        poolBlocks.push_back(PoolBlock{memory, bytes});
        poison(memory, bytes);
        unusedSlot = static_cast<RecordSlot*>(memory);
        unusedEnd = unusedSlot + bytes / sizeof(RecordSlot);
    }
    unpoison(unusedSlot, sizeof(RecordSlot));
    return unusedSlot++;
}

// Helper `helper` of `helpers` takes every helpers-th large page of the blocks, so that
// together they go from the front of the run to its end.
void faultIn(const std::vector<PoolBlock>& blocks, std::size_t helper, std::size_t helpers)
{
#ifdef MADV_POPULATE_WRITE
    std::size_t page = 0;
    for (const PoolBlock& block : blocks)
        for (std::size_t at = 0; at < block.bytes; at += largePage, ++page) {
            if (stopFaulting.load(std::memory_order_relaxed))
                return;
            if (page % helpers == helper)
                madvise(static_cast<char*>(block.memory) + at, std::min(largePage, block.bytes - at), MADV_POPULATE_WRITE);
        }
#else
    (void)blocks, (void)helper, (void)helpers;
#endif
}

void stopFaultingIn()
{
    stopFaulting.store(true, std::memory_order_relaxed);
    for (std::thread& helper : faulting)
        helper.join();
    faulting.clear();
    stopFaulting.store(false, std::memory_order_relaxed);
}

void givePoolBack()
{
    stopFaultingIn();
    readyBlocks.clear();
    nextReady = 0;
    for (const PoolBlock& block : poolBlocks) {
        unpoison(block.memory, block.bytes);
        std::free(block.memory);
    }
    poolBlocks.clear();
    poolBlocks.shrink_to_fit();
    freeSlots = unusedSlot = unusedEnd = nullptr;
}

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

Element* newElementRecord() { return newElementRecord(Element{}); }

Element* newElementRecord(const Element& from)
{
    if (!elementMemoryAvailable())
        return nullptr;
    RecordSlot* slot = takeSlot();
    while (!slot && theReclaimer && theReclaimer())
        slot = takeSlot();
    if (!slot)
        return nullptr;
    ++liveRecords;
    return new (slot->storage) Element(from);
}

void setRecordReclaimer(bool (*reclaim)()) { theReclaimer = reclaim; }

void releaseElementRecord(Element* element)
{
    if (!element)
        return;
    element->~Element();
    RecordSlot* slot = reinterpret_cast<RecordSlot*>(element);
    slot->nextFree = freeSlots;
    freeSlots = slot;
    poison(slot, sizeof(RecordSlot));
    if (--liveRecords == 0 && !recordRun)
        givePoolBack();
}

void expectElementRecords(std::size_t count)
{
    endOfExpectedRecords();
    if (recordLimit != 0)
        count = std::min(count, recordLimit > liveRecords ? recordLimit - liveRecords : 0);
    // Only where it pays (a few large blocks), and only where memory holds the records twice
    // over: a load that meets the end of memory is never started by blocks made ahead.
    const std::size_t bytes = count * sizeof(RecordSlot);
    if (bytes < 4 * largestPoolBlock || freeMemoryBytes() / 2 < bytes)
        return;
    recordRun = true;
    std::size_t room = static_cast<std::size_t>(unusedEnd - unusedSlot) * sizeof(RecordSlot);
    for (std::size_t b = nextReady; b < readyBlocks.size(); ++b)
        room += readyBlocks[b].bytes;
    try {
        while (room < bytes) {
            const std::size_t blockBytes = poolBlockBytes(poolBlocks.size());
            poolBlocks.reserve(poolBlocks.size() + 1);
            readyBlocks.reserve(readyBlocks.size() + 1);
            void* memory = allocatePoolBlock(blockBytes);
            if (!memory)
                break;
            poolBlocks.push_back(PoolBlock{memory, blockBytes});
            poison(memory, blockBytes);
            readyBlocks.push_back(PoolBlock{memory, blockBytes});
            room += blockBytes;
        }
        const std::vector<PoolBlock> ahead(readyBlocks.begin() + static_cast<std::ptrdiff_t>(nextReady), readyBlocks.end());
        faulting.reserve(faultingHelpers);
        for (std::size_t h = 0; h < faultingHelpers; ++h)
            faulting.emplace_back(faultIn, ahead, h, faultingHelpers);
    } catch (const std::bad_alloc&) {
        // Whatever was made is used; nothing is faulted in ahead.
    } catch (const std::system_error&) {
        // No thread: the pages are faulted in as the records are written.
    }
}

void endOfExpectedRecords()
{
    stopFaultingIn();
    // Blocks made ahead and not reached stay the pool's; they are given back with the rest.
    recordRun = false;
    if (liveRecords == 0)
        givePoolBack();
}

void setElementRecordLimit(std::size_t limit) { recordLimit = limit; }
std::size_t liveElementRecords() { return liveRecords; }
