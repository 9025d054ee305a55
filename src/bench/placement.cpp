#include "bench/placement.h"

#include "platform/memory.h"
#include "platform/resets.h"

#include <algorithm>
#include <barrier>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <sys/mman.h>

namespace {

// The index holds the list's elements in list order, with their positions as keys, in blocks
// of at most blockCapacity entries. The keys never decrease along the list (equal positions
// are possible with negative thicknesses and keep the list's order), so a search over the
// blocks' last keys and then inside one block finds a place in O(log n). Each block keeps
// free slots at both ends, so that insertions at either end of a block (ascending and
// descending benches) move nothing.
//
// A search over a large bench is bound by its dependent memory reads, so it is made to need
// one read outside the dense tables: the tables beside the blocks (first and last key, first
// slot and size of each block) lead to the block, the place of the key between the block's
// first and last key points to the slot where the search in the block starts (then widened
// until it holds the key), and the index knows which of its elements are thin, so that the
// neighbours' records are read only for a thick left neighbour. The blocks come from large
// pages, so that the read costs no page-table walk either. The last keys are summarised in
// levels of a few keys each (summaries), so that their search, too, reads a few neighbouring
// keys per level instead of a chain of halvings. The neighbours' links are written last, after
// their records were asked for: a store that misses the cache would otherwise hold up every
// store behind it.
constexpr int blockCapacity = 256;
// A block that falls below a quarter is merged with a neighbour if both fit in three quarters:
// the merged block still has room, so the next insertion does not split it again.
constexpr int mergeBelow = blockCapacity / 4;
constexpr int mergedAtMost = blockCapacity * 3 / 4;

struct alignas(64) Block {
    int begin = 0;  // entries are in the slots [begin, end)
    int end = 0;
    double keys[blockCapacity];  // positions, kept apart from the pointers for the search
    Element* items[blockCapacity];
    // 1 where the thickness is 0: the element's right end is its key.
    uint8_t thin[blockCapacity];
    int count() const { return end - begin; }
};

// A place in the index: entry `offset` (counted from the block's first entry) of a block.
// block == number of blocks stands for the end of the index.
struct Spot {
    std::size_t block = 0;
    int offset = 0;
};

// Blocks come from chunks of large pages (the first chunk small, for small benches), and go
// back to a free list; the chunks are given back when the bench is emptied.
constexpr std::size_t largePage = std::size_t{2} << 20;
constexpr std::size_t firstChunkBlocks = 8;
// Never destroyed: the blocks of a bench still standing when the program ends stay reachable,
// and the blocks' own destruction at the end can still give them back.
std::vector<void*>& blockChunks = *new std::vector<void*>;
std::vector<Block*>& freeBlocks = *new std::vector<Block*>;

Block* allocateBlock();
void releaseBlock(Block* k);

struct BlockDeleter {
    void operator()(Block* k) const { releaseBlock(k); }
};
using BlockPtr = std::unique_ptr<Block, BlockDeleter>;

std::vector<BlockPtr> blocks;
std::vector<double> lastKeys;      // the last key of each block, for the search
std::vector<double> firstKeys;     // the first key of each block
std::vector<uint32_t> blockSizes;  // the entries of each block, for element numbers
std::vector<uint32_t> blockBegins; // the first used slot of each block
// Summaries of lastKeys, so that a search reads a few adjacent keys on each level instead of
// halving through all of lastKeys (a chain of dependent reads): summaries[0][g] is the last key
// of the blocks [fanOut g, fanOut (g + 1)), each further level the same of the one below (of a
// shorter last group its last key). A search starts on the lowest level that has at most
// fanOut keys and counts the keys before x on each level down to lastKeys.
constexpr std::size_t fanOut = 16;
constexpr int summaryLevels = 4;
std::vector<double> summaries[summaryLevels];
// The same levels of the blocks' sizes: sizeSums[0][g] is the number of entries in the blocks
// [fanOut g, fanOut (g + 1)) but the last block, each further level the sums of the one below;
// so that element number N and an element's number are found in a few steps per level instead
// of a walk over every block's size. The last block is left out (its entries are the total's
// rest), so that a bench file read in order, which only fills the last block, does not update
// them for every element.
std::vector<std::size_t> sizeSums[summaryLevels];
std::size_t total = 0;
BlockPtr spare;
// The number of blocks that blocks and every table beside them have room for (reserved
// together by haveRoom).
std::size_t tableRoom = 0;

Block* allocateBlock()
{
    if (freeBlocks.empty()) {
        const bool first = blockChunks.empty();
        const std::size_t bytes = first ? firstChunkBlocks * sizeof(Block) : largePage;
        void* chunk = first ? std::aligned_alloc(alignof(Block), bytes) : std::aligned_alloc(largePage, bytes);
        if (!chunk)
            return nullptr;
#ifdef MADV_HUGEPAGE
        if (!first)
            madvise(chunk, bytes, MADV_HUGEPAGE);
#endif
        try {
            blockChunks.push_back(chunk);
            freeBlocks.reserve(freeBlocks.size() + bytes / sizeof(Block));
        } catch (const std::bad_alloc&) {
            if (!blockChunks.empty() && blockChunks.back() == chunk)
                blockChunks.pop_back();
            std::free(chunk);
            return nullptr;
        }
        for (std::size_t i = bytes / sizeof(Block); i-- > 0;)
            freeBlocks.push_back(static_cast<Block*>(chunk) + i);
    }
    Block* k = freeBlocks.back();
    freeBlocks.pop_back();
    return new (k) Block;
}

// The free list has room for every block of the chunks (reserved with them).
void releaseBlock(Block* k)
{
    if (!k)
        return;
    k->~Block();
    freeBlocks.push_back(k);
}

void releaseBlockChunks()
{
    freeBlocks.clear();
    freeBlocks.shrink_to_fit();
    for (void* chunk : blockChunks)
        std::free(chunk);
    blockChunks.clear();
    blockChunks.shrink_to_fit();
}

Bench theBench;
uint64_t revision = 0;
// The last move that left its element between the same neighbours, by the revisions before and
// after it, so that a copy of the bench can follow it by one position.
struct MoveInPlace {
    uint64_t before = 0, after = 0;
    const Element* element = nullptr;
};
MoveInPlace lastMoveInPlace;

// The records on the bench are the bench's own: only this module writes them, through here.
Element* writable(const Element* e) { return const_cast<Element*>(e); }

void linkFront(Element* e, Element* h)
{
    h->prev = e;
    e->next = h;
    e->prev = nullptr;
    theBench.head = e;
}

void linkBetween(Element* e, Element* l, Element* s)
{
    e->next = s;
    l->next = e;
    e->prev = l;
    s->prev = e;
}

void linkBehind(Element* e, Element* l)
{
    e->next = nullptr;
    e->prev = l;
    l->next = e;
}

void unlinkFromList(const Element* x)
{
    if (x == theBench.head) {
        theBench.head = x->next;
        if (theBench.head)
            writable(theBench.head)->prev = nullptr;
    } else if (!x->next) {
        writable(x->prev)->next = nullptr;
    } else {
        writable(x->prev)->next = x->next;
        writable(x->next)->prev = x->prev;
    }
}


// Room in the summaries for the levels of `blocks` blocks; may throw bad_alloc.
void reserveSummaries(std::size_t blocks)
{
    for (int level = 0; level < summaryLevels; ++level) {
        blocks = blocks / fanOut + 1;
        summaries[level].reserve(blocks);
        sizeSums[level].reserve(blocks);
    }
}

// Room for one more entry is made before the list is touched (haveRoom): one spare block, and
// room in the vectors beside the blocks, so that an insertion itself never allocates and a
// lack of memory refuses it whole. A block that falls empty becomes the spare.
bool haveRoom()
{
    if (!spare) {
        spare.reset(allocateBlock());
        if (!spare)
            return false;
    }
    if (blocks.size() < tableRoom)
        return true;
    const std::size_t room = 2 * blocks.size() + 16;
    try {
        blocks.reserve(room);
        lastKeys.reserve(room);
        firstKeys.reserve(room);
        blockSizes.reserve(room);
        blockBegins.reserve(room);
        reserveSummaries(room);
    } catch (const std::bad_alloc&) {
        return false;
    }
    tableRoom = room;
    return true;
}

// Blocks are taken without clearing their slots: only the used ones are ever read.
BlockPtr newBlock(int begin)
{
    assert(spare && "haveRoom makes the spare block before an insertion");
    BlockPtr k = std::move(spare);
    k->begin = k->end = begin;
    return k;
}

void shiftEntries(Block& k, int from, int to, int by)
{
    if (from >= to)
        return;
    std::memmove(k.keys + from + by, k.keys + from, static_cast<std::size_t>(to - from) * sizeof(double));
    // NOLINTNEXTLINE(bugprone-sizeof-expression): an array of element pointers
    std::memmove(k.items + from + by, k.items + from, static_cast<std::size_t>(to - from) * sizeof(Element*));
    std::memmove(k.thin + from + by, k.thin + from, static_cast<std::size_t>(to - from));
}

// Moves a block's entries so that its free slots are shared between both ends.
void recentre(Block& k)
{
    int n = k.count();
    int begin = (blockCapacity - n) / 2;
    shiftEntries(k, k.begin, k.end, begin - k.begin);
    k.begin = begin;
    k.end = begin + n;
}

// Copies the entries of `from` behind those of `to` (which must have the room at its end).
void appendEntries(Block& to, const Block& from)
{
    int n = from.count();
    std::memcpy(to.keys + to.end, from.keys + from.begin, static_cast<std::size_t>(n) * sizeof(double));
    // NOLINTNEXTLINE(bugprone-sizeof-expression): an array of element pointers
    std::memcpy(to.items + to.end, from.items + from.begin, static_cast<std::size_t>(n) * sizeof(Element*));
    std::memcpy(to.thin + to.end, from.thin + from.begin, static_cast<std::size_t>(n));
    to.end += n;
}

// The summaries after a block was added (moved = 1) or dropped (moved = -1) at b, the blocks
// from b on moved by one; moved = 0 makes them all anew. Within the room haveRoom made. The sums
// of the sizes of the first level's groups behind b change by the block that moved into the
// group and the one that moved out; the groups around b (where the last block may have become
// another) are summed again, and the levels above from there on.
void resummarise(std::size_t b, int moved)
{
    const std::vector<double>* below = &lastKeys;
    std::size_t from = moved == 0 ? 0 : b;
    for (std::vector<double>& level : summaries) {
        const std::size_t n = below->size();
        level.resize((n + fanOut - 1) / fanOut);
        for (std::size_t g = from / fanOut; g < level.size(); ++g)
            level[g] = (*below)[std::min(g * fanOut + fanOut, n) - 1];
        from /= fanOut;
        below = &level;
    }
    const std::size_t n = blockSizes.size();
    auto size = [&](std::size_t i) -> std::size_t { return i + 1 < n ? blockSizes[i] : 0; };  // not the last
    std::vector<std::size_t>& first = sizeSums[0];
    const std::size_t groups = (n + fanOut - 1) / fanOut;
    first.resize(groups);
    from = moved == 0 ? 0 : (b > 0 ? b - 1 : 0) / fanOut;
    const std::size_t summed = moved == 0 ? groups : std::min(groups, b / fanOut + 1);
    for (std::size_t g = from; g < summed; ++g) {
        std::size_t sum = 0;
        for (std::size_t i = g * fanOut; i < std::min(g * fanOut + fanOut, n); ++i)
            sum += size(i);
        first[g] = sum;
    }
    // Modulo arithmetic: a sum that shrinks is right as well.
    for (std::size_t g = summed; g < groups; ++g)
        first[g] += moved > 0 ? size(g * fanOut) - size(g * fanOut + fanOut) : size(g * fanOut + fanOut - 1) - size(g * fanOut - 1);
    for (int l = 1; l < summaryLevels; ++l) {
        from /= fanOut;
        std::vector<std::size_t>& level = sizeSums[l];
        const std::vector<std::size_t>& lower = sizeSums[l - 1];
        level.resize((lower.size() + fanOut - 1) / fanOut);
        for (std::size_t g = from; g < level.size(); ++g) {
            std::size_t sum = 0;
            for (std::size_t i = g * fanOut; i < std::min(g * fanOut + fanOut, lower.size()); ++i)
                sum += lower[i];
            level[g] = sum;
        }
    }
}

// The summaries after the last key of block b changed.
void summariseKey(std::size_t b)
{
    const double key = lastKeys[b];
    std::size_t n = lastKeys.size();
    for (std::vector<double>& level : summaries) {
        if (b % fanOut != fanOut - 1 && b + 1 != n)
            return;
        b /= fanOut;
        n = level.size();
        level[b] = key;
    }
}

void refreshSlot(std::size_t b)
{
    const Block& k = *blocks[b];
    lastKeys[b] = k.keys[k.end - 1];
    summariseKey(b);
    firstKeys[b] = k.keys[k.begin];
    const auto size = static_cast<uint32_t>(k.count());
    const std::size_t grown = std::size_t{size} - std::size_t{blockSizes[b]};  // modulo: a shrinking too
    blockSizes[b] = size;
    if (b + 1 < blockSizes.size()) {
        std::size_t g = b;
        for (std::vector<std::size_t>& level : sizeSums) {
            g /= fanOut;
            level[g] += grown;
        }
    }
    blockBegins[b] = static_cast<uint32_t>(k.begin);
}

// The vectors have room (haveRoom), so the insertions do not allocate.
void addSlot(std::size_t b, BlockPtr k)
{
    const auto at = static_cast<std::ptrdiff_t>(b);
    blocks.insert(blocks.begin() + at, std::move(k));
    lastKeys.insert(lastKeys.begin() + at, 0.0);
    firstKeys.insert(firstKeys.begin() + at, 0.0);
    blockSizes.insert(blockSizes.begin() + at, 0);
    blockBegins.insert(blockBegins.begin() + at, 0);
    resummarise(b, 1);
    refreshSlot(b);
}

void dropSlot(std::size_t b)
{
    if (!spare)
        spare = std::move(blocks[b]);
    const auto at = static_cast<std::ptrdiff_t>(b);
    blocks.erase(blocks.begin() + at);
    lastKeys.erase(lastKeys.begin() + at);
    firstKeys.erase(firstKeys.begin() + at);
    blockSizes.erase(blockSizes.begin() + at);
    blockBegins.erase(blockBegins.begin() + at);
    resummarise(b, -1);
}

// Puts an entry at `offset` into a block that has room, moving the shorter side of it.
void insertIntoBlock(Block& k, int offset, double key, Element* e, bool thin)
{
    bool moveLeft = offset < k.count() - offset;
    if (moveLeft ? k.begin == 0 : k.end == blockCapacity)
        recentre(k);  // costs one block, then many insertions on this side move little
    if (moveLeft && k.begin == 0)
        moveLeft = false;
    else if (!moveLeft && k.end == blockCapacity)
        moveLeft = true;
    int at = k.begin + offset;
    if (moveLeft) {
        shiftEntries(k, k.begin, at, -1);
        --k.begin;
        --at;
    } else {
        shiftEntries(k, at, k.end, 1);
        ++k.end;
    }
    k.keys[at] = key;
    k.items[at] = e;
    k.thin[at] = thin;
}

void clearIndex()
{
    blocks.clear();
    lastKeys.clear();
    firstKeys.clear();
    blockSizes.clear();
    blockBegins.clear();
    for (std::vector<double>& level : summaries)
        level.clear();
    for (std::vector<std::size_t>& level : sizeSums)
        level.clear();
    total = 0;
}

bool atEnd(Spot s) { return s.block == blocks.size(); }

Element* firstEntry() { return blocks.front()->items[blocks.front()->begin]; }
Element* lastEntry() { return blocks.back()->items[blocks.back()->end - 1]; }

// The right end of the element in a slot: its key for a thin one, else read from its record.
double rightEnd(const Block& k, int slot)
{
    return k.thin[slot] ? k.keys[slot] : k.items[slot]->position + k.items[slot]->thickness;
}

// The number of keys of keys[0, n) that come before x: those <= x when `orEqual`, else those
// < x. Counted rather than halved: the reads do not wait for one another, and there are no
// branches on comparisons whose outcome cannot be predicted.
template <bool orEqual>
std::size_t keysBefore(const double* keys, std::size_t n, double x)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; ++i)
        count += orEqual ? keys[i] <= x : keys[i] < x;
    return count;
}

// The first block whose last key is greater than x (orEqual) or not less than x; the number of
// blocks if there is none.
template <bool orEqual>
std::size_t blockAfter(double x)
{
    int level = 0;
    while (level < summaryLevels && (level == 0 ? lastKeys : summaries[level - 1]).size() > fanOut)
        ++level;
    const std::vector<double>& top = level == 0 ? lastKeys : summaries[level - 1];
    std::size_t at = keysBefore<orEqual>(top.data(), top.size(), x);
    while (level-- > 0) {
        const std::vector<double>& keys = level == 0 ? lastKeys : summaries[level - 1];
        const std::size_t first = at * fanOut;
        if (first >= keys.size())
            return lastKeys.size();
        at = first + keysBefore<orEqual>(keys.data() + first, std::min(fanOut, keys.size() - first), x);
    }
    return at;
}

// The spot of the first entry whose key is greater than x (the end if there is none).
Spot upperBound(double x)
{
    Spot s;
    s.block = blockAfter<true>(x);
    if (atEnd(s))
        return s;
    const double* keys = blocks[s.block]->keys;
    const int begin = static_cast<int>(blockBegins[s.block]);
    const int end = begin + static_cast<int>(blockSizes[s.block]);
    const double first = firstKeys[s.block];
    const double last = lastKeys[s.block];
    // Where x would stand if the keys were spread evenly between the first and the last; the
    // stretch around it is widened (doubling) until it holds the place, then halved.
    int lo = begin, hi = end;  // keys[lo - 1] <= x < keys[hi] once found
    if (x >= first) {
        double share = (x - first) / (last - first);  // x < last, so last > first
        if (!(share >= 0.0 && share <= 1.0))
            share = 0.0;  // a span too wide for a double: any start will do
        int guess = begin + static_cast<int>(share * static_cast<double>(end - 1 - begin));
        guess = std::clamp(guess, begin, end - 1);
        // The neighbours' pointers and thin marks lie beside the key found: asked for now, they
        // arrive with it instead of after it.
        const Block& k = *blocks[s.block];
        __builtin_prefetch(k.items + guess);
        __builtin_prefetch(k.thin + guess);
        if (keys[guess] > x) {
            hi = guess;
            for (int step = 1; guess - step >= begin; step *= 2) {
                if (keys[guess - step] <= x) {
                    lo = guess - step + 1;
                    break;
                }
                hi = guess - step;
            }
        } else {
            lo = guess + 1;
            for (int step = 1; guess + step < end; step *= 2) {
                if (keys[guess + step] > x) {
                    hi = guess + step;
                    break;
                }
                lo = guess + step + 1;
            }
        }
    } else {
        hi = begin;
    }
    s.offset = static_cast<int>(std::upper_bound(keys + lo, keys + hi, x) - keys) - begin;
    return s;
}

// Adds an entry for e at spot s, splitting a full block.
void insertAt(Spot s, Element* e)
{
    const double key = e->position;
    const bool thin = e->thickness == 0.0;
    ++total;
    if (blocks.empty()) {
        BlockPtr k = newBlock(blockCapacity / 2);
        insertIntoBlock(*k, 0, key, e, thin);
        addSlot(0, std::move(k));
        return;
    }
    if (atEnd(s)) {
        s.block = blocks.size() - 1;
        s.offset = blocks.back()->count();
    }
    // In front of a full block's first entry is also behind the previous block's last.
    if (s.offset == 0 && s.block > 0 && blocks[s.block]->count() == blockCapacity &&
        blocks[s.block - 1]->count() < blockCapacity) {
        --s.block;
        s.offset = blocks[s.block]->count();
    }
    Block& k = *blocks[s.block];
    if (k.count() < blockCapacity) {
        insertIntoBlock(k, s.offset, key, e, thin);
        refreshSlot(s.block);
        return;
    }
    if (s.offset == 0) {
        // A new block in front, filled from its end: a descending bench moves nothing.
        BlockPtr front = newBlock(blockCapacity);
        insertIntoBlock(*front, 0, key, e, thin);
        addSlot(s.block, std::move(front));
        return;
    }
    if (s.offset == blockCapacity) {
        // A new block behind, filled from its start: an ascending bench moves nothing.
        BlockPtr back = newBlock(0);
        insertIntoBlock(*back, 0, key, e, thin);
        addSlot(s.block + 1, std::move(back));
        return;
    }
    // Split in halves, each with room at both ends.
    constexpr int half = blockCapacity / 2;
    BlockPtr upper = newBlock(half / 2);
    int n = blockCapacity - half;
    std::memcpy(upper->keys + upper->end, k.keys + k.begin + half, static_cast<std::size_t>(n) * sizeof(double));
    // NOLINTNEXTLINE(bugprone-sizeof-expression): an array of element pointers
    std::memcpy(upper->items + upper->end, k.items + k.begin + half, static_cast<std::size_t>(n) * sizeof(Element*));
    std::memcpy(upper->thin + upper->end, k.thin + k.begin + half, static_cast<std::size_t>(n));
    upper->end += n;
    k.end = k.begin + half;
    recentre(k);
    if (s.offset <= half)
        insertIntoBlock(k, s.offset, key, e, thin);
    else
        insertIntoBlock(*upper, s.offset - half, key, e, thin);
    refreshSlot(s.block);
    addSlot(s.block + 1, std::move(upper));
}

// Merges block b + 1 into block b.
void mergeWithNext(std::size_t b)
{
    Block& k = *blocks[b];
    const Block& next = *blocks[b + 1];
    int combined = k.count() + next.count();
    int begin = (blockCapacity - combined) / 2;
    shiftEntries(k, k.begin, k.end, begin - k.begin);
    k.end = begin + k.count();
    k.begin = begin;
    appendEntries(k, next);
    refreshSlot(b);
    dropSlot(b + 1);
}

// Removes the entry at spot s; an empty block is dropped, a sparse one merged.
void eraseAt(Spot s)
{
    Block& k = *blocks[s.block];
    int at = k.begin + s.offset;
    if (s.offset < k.count() - 1 - s.offset) {
        shiftEntries(k, k.begin, at, 1);
        ++k.begin;
    } else {
        shiftEntries(k, at + 1, k.end, -1);
        --k.end;
    }
    --total;
    if (k.count() == 0) {
        dropSlot(s.block);
        return;
    }
    refreshSlot(s.block);
    if (k.count() >= mergeBelow)
        return;
    std::size_t b = s.block;
    if (b + 1 < blocks.size() && k.count() + blocks[b + 1]->count() <= mergedAtMost)
        mergeWithNext(b);
    else if (b > 0 && blocks[b - 1]->count() + k.count() <= mergedAtMost)
        mergeWithNext(b - 1);
}

// The spot of an element in the index, found by its position (its key: elements on the bench
// change only here, and a NaN position never gets on it).
bool locate(const Element* x, Spot& where)
{
    if (total == 0)
        return false;
    if (x == firstEntry()) {
        where = Spot{0, 0};
        return true;
    }
    if (x == lastEntry()) {
        where = Spot{blocks.size() - 1, blocks.back()->count() - 1};
        return true;
    }
    const double p = x->position;
    std::size_t b = blockAfter<false>(p);
    // Equal positions may run on over several blocks.
    for (; b < blocks.size(); ++b) {
        const Block& k = *blocks[b];
        const double* first = k.keys + k.begin;
        const double* last = k.keys + k.end;
        for (const double* it = std::lower_bound(first, last, p); it != last && *it == p; ++it) {
            if (k.items[it - k.keys] == x) {
                where = Spot{b, static_cast<int>(it - first)};
                return true;
            }
        }
        if (lastKeys[b] != p)
            break;
    }
    return false;
}

// Linking many records together (linkTogether). The records are put in position order by a
// radix sort of the caller's table (a position, made to order as an unsigned integer, and the
// record), on the bits in which the positions differ; then a walk over them and the bench's
// elements in position order checks the gaps, fills the blocks of a new index and writes the
// records' links, asking for the records a few places ahead, so that their cache misses overlap.
// The links of the bench's elements are written only once the walk has found every gap, since a
// refusal leaves the bench as it was. A large run is sorted and walked in a few parts at once,
// on helper threads beside the caller: the walk waits for records scattered over all of their
// memory, and each processor keeps only so many of those waits going.
constexpr std::size_t partsFrom = std::size_t{1} << 16;  // records; fewer are done in one part
constexpr std::size_t mostParts = 4;

std::size_t partsFor(std::size_t n) { return n >= partsFrom ? mostParts : 1; }

// The first entry of part `part` of n entries.
std::size_t partBegin(std::size_t n, std::size_t part, std::size_t parts) { return n * part / parts; }

// Runs job(part, parts, sync) for every part, part 0 on the calling thread and the others on
// helper threads; `sync` is a barrier of all parts. As many parts as threads could be started,
// at most `wanted`, at least one.
template <class Job>
void inParts(std::size_t wanted, const Job& job)
{
    std::latch ready(1);
    std::size_t parts = 1;
    std::optional<std::barrier<>> sync;
    std::vector<std::thread> helpers;
    try {
        helpers.reserve(wanted - 1);
        for (std::size_t part = 1; part < wanted; ++part) {
            helpers.emplace_back([&, part] {
                ready.wait();
                job(part, parts, *sync);
            });
            ++parts;
        }
    } catch (const std::bad_alloc&) {
        // Fewer parts.
    } catch (const std::system_error&) {
        // Fewer parts.
    }
    sync.emplace(static_cast<std::ptrdiff_t>(parts));
    ready.count_down();
    job(0, parts, *sync);
    for (std::thread& helper : helpers)
        helper.join();
}

// The bits of a double as an unsigned integer of the same order (-0 just below +0).
uint64_t orderedBits(double x)
{
    const uint64_t bits = std::bit_cast<uint64_t>(x);
    return bits >> 63 ? ~bits : bits | (uint64_t{1} << 63);
}

// A table for the sort, in large pages, not cleared: a table for 10^6 records is 16 MB, in
// small pages 4,000 page faults at its first touch.
struct LargeTable {
    void* memory;
    explicit LargeTable(std::size_t bytes) : memory(largePageMemory(bytes)) {}
    LargeTable(const LargeTable&) = delete;
    LargeTable& operator=(const LargeTable&) = delete;
    ~LargeTable() { std::free(memory); }
};

// The n entries of `from` in position order, in `a` or `b` (room for n entries each; the one
// returned), `from` unchanged: least significant digit first, over the bits in which the
// positions differ, in as few passes of at most 11 bits as they need. Each part counts the
// digits of its share and moves it behind the same digits of the parts before it. nullptr when
// memory does not hold the counts.
const WaitingElement* radixSorted(const WaitingElement* from, std::size_t n, WaitingElement* a, WaitingElement* b)
{
    constexpr int mostDigitBits = 11;
    constexpr std::size_t mostBuckets = std::size_t{1} << mostDigitBits;
    const std::size_t wanted = partsFor(n);
    std::vector<std::size_t> counts, places;
    std::vector<uint64_t> differing;
    try {
        counts.resize(wanted * mostBuckets);
        places.resize(wanted * mostBuckets);
        differing.resize(wanted);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    const uint64_t firstKey = orderedBits(from[0].position);
    const WaitingElement* sorted = nullptr;
    inParts(wanted, [&](std::size_t part, std::size_t parts, std::barrier<>& sync) {
        const std::size_t begin = partBegin(n, part, parts), end = partBegin(n, part + 1, parts);
        uint64_t mine = 0;
        for (std::size_t i = begin; i < end; ++i)
            mine |= orderedBits(from[i].position) ^ firstKey;
        differing[part] = mine;
        sync.arrive_and_wait();
        uint64_t all = 0;
        for (std::size_t p = 0; p < parts; ++p)
            all |= differing[p];
        const WaitingElement* source = from;
        WaitingElement* target = a;
        if (all == 0) {
            std::copy(from + begin, from + end, a + begin);
            source = a;
        } else {
            const int low = std::countr_zero(all);
            const int bits = 64 - std::countl_zero(all) - low;
            const int passes = (bits + mostDigitBits - 1) / mostDigitBits;
            const int digitBits = (bits + passes - 1) / passes;
            const std::size_t buckets = std::size_t{1} << digitBits;
            const uint64_t digitMask = buckets - 1;
            std::size_t* count = counts.data() + part * mostBuckets;
            std::size_t* place = places.data() + part * mostBuckets;
            for (int d = 0; d < passes; ++d) {
                const int shift = low + d * digitBits;
                std::fill(count, count + buckets, 0);
                for (std::size_t i = begin; i < end; ++i)
                    ++count[(orderedBits(source[i].position) >> shift) & digitMask];
                sync.arrive_and_wait();
                // This part's entries of a digit go behind every smaller digit and behind the
                // same digit of the parts before it.
                std::size_t smaller = 0;
                for (std::size_t k = 0; k < buckets; ++k) {
                    place[k] = smaller;
                    for (std::size_t p = 0; p < parts; ++p) {
                        const std::size_t c = counts[p * mostBuckets + k];
                        place[k] += p < part ? c : 0;
                        smaller += c;
                    }
                }
                for (std::size_t i = begin; i < end; ++i)
                    target[place[(orderedBits(source[i].position) >> shift) & digitMask]++] = source[i];
                // Every part's entries are in place before the next pass counts them; the counts
                // are not written again before every part has read them.
                sync.arrive_and_wait();
                source = target;
                target = target == a ? b : a;
            }
        }
        if (part == 0)
            sorted = source;
    });
    return sorted;
}

// The new index that walkTogether fills: its blocks and tables for `count` entries, made before
// anything changes.
struct NewIndex {
    std::vector<BlockPtr> blocks;
    std::vector<double> lastKeys, firstKeys;
    std::vector<uint32_t> blockSizes, blockBegins;
    std::size_t room = 0;
    uint32_t* benchPlaces = nullptr;  // the places of the bench's elements, in bench order
};

// False when memory does not hold them (whatever was made goes back with `index`).
bool makeIndex(NewIndex& index, std::size_t count)
{
    const std::size_t blockCount = (count + blockCapacity - 1) / blockCapacity;
    index.room = 2 * blockCount + 16;
    try {
        index.blocks.reserve(index.room);
        index.lastKeys.reserve(index.room);
        index.firstKeys.reserve(index.room);
        index.blockSizes.reserve(index.room);
        index.blockBegins.reserve(index.room);
        reserveSummaries(index.room);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (std::size_t b = 0; b < blockCount; ++b) {
        BlockPtr k(allocateBlock());
        if (!k)
            return false;
        index.blocks.push_back(std::move(k));
    }
    return true;
}

// One part of the walk: the sorted records [begin, end) and the bench's elements that come in
// front of each (from `on` on), the first of them at `place` of the whole order, the bench's
// elements from number `benchPlace` (counted from 0) on. The last part takes the bench's
// elements behind the last record too.
struct WalkPart {
    std::size_t begin = 0, end = 0;
    const Element* on = nullptr;
    std::size_t place = 0, benchPlace = 0;
    bool last = false;
    // What the walk found: whether everything fitted, and its first and last element (between
    // parts the gap and the links are the caller's).
    bool fitted = false;
    Element* first = nullptr;
    Element* final = nullptr;
    bool firstIsRecord = false, finalIsRecord = false;
    double firstPosition = 0.0, finalPosition = 0.0, finalEnd = 0.0;
};

// Walks the records (sorted) and the elements on the bench together in position order and
// tells whether each lies strictly behind the one before it, with a gap: then linking them one
// by one in any order refuses none of them for its place. With `index` (built anew around all of
// them) it fills the blocks, notes the bench elements' places and links the records to their
// neighbours on the way; it stops at the first that does not fit, having changed nothing on the
// bench.
void walkTogether(const WaitingElement* sorted, WalkPart& part, NewIndex* index)
{
    constexpr std::size_t ahead = 16;
    const Element* on = part.on;
    std::size_t place = part.place, benchPlace = part.benchPlace;
    Element* before = nullptr;    // the element placed last in this part
    bool beforeIsRecord = false;  // then its link to the next one is written here
    double lastPosition = 0.0, lastEnd = 0.0;
    auto fits = [&](Element* e, double position, double end, bool record) {
        if (before && !(lastPosition < position && lastEnd < position))
            return false;
        if (!before) {
            part.first = e;
            part.firstIsRecord = record;
            part.firstPosition = position;
        }
        lastPosition = position;
        lastEnd = end;
        return true;
    };
    auto put = [&](Element* e, double position, bool thin, bool record) {
        if (index) {
            if (beforeIsRecord)
                before->next = e;
            if (record)
                e->prev = before;
            Block& k = *index->blocks[place / blockCapacity];
            const std::size_t slot = place % blockCapacity;
            k.keys[slot] = position;
            k.items[slot] = e;
            k.thin[slot] = thin;
            ++place;
        }
        before = e;
        beforeIsRecord = record;
    };
    auto benchElementsBefore = [&](double position, bool all) {
        for (; on && (all || on->position <= position); on = on->next) {
            if (!fits(writable(on), on->position, on->position + on->thickness, false))
                return false;
            if (index)
                index->benchPlaces[benchPlace++] = static_cast<uint32_t>(place);
            put(writable(on), on->position, on->thickness == 0.0, false);
        }
        return true;
    };
    part.fitted = false;
    for (std::size_t i = part.begin; i < part.end; ++i) {
        if (i + ahead < part.end) {
            // The fields read and written here span two cache lines in some records.
            const char* coming = reinterpret_cast<const char*>(sorted[i + ahead].element);
            __builtin_prefetch(coming, 1);
            __builtin_prefetch(coming + offsetof(Element, next), 1);
        }
        Element* e = sorted[i].element;
        const double position = sorted[i].position;
        // A bench element at the same position comes first (and then the record does not fit).
        if (!benchElementsBefore(position, false) || !fits(e, position, position + e->thickness, true))
            return;
        put(e, position, e->thickness == 0.0, true);
    }
    if (part.last && !benchElementsBefore(0.0, true))
        return;
    part.final = before;
    part.finalIsRecord = beforeIsRecord;
    part.finalPosition = lastPosition;
    part.finalEnd = lastEnd;
    part.fitted = true;
}

// The walk over all of it, in parts: each part's first records and bench elements are found
// here, then the parts are walked at once and joined (the gap between them checked, their links
// across written). False when one does not fit.
bool walkAllTogether(const WaitingElement* sorted, std::size_t n, NewIndex* index, std::size_t wanted)
{
    std::vector<WalkPart> parts;
    try {
        parts.resize(wanted);
    } catch (const std::bad_alloc&) {
        wanted = 1;
    }
    WalkPart whole;
    WalkPart* part = wanted > 1 ? parts.data() : &whole;
    const Element* on = theBench.head;
    std::size_t benchBefore = 0;
    for (std::size_t p = 0; p < wanted; ++p) {
        part[p].begin = partBegin(n, p, wanted);
        part[p].end = partBegin(n, p + 1, wanted);
        part[p].last = p + 1 == wanted;
        if (p > 0) {
            for (; on && on->position <= sorted[part[p].begin - 1].position; on = on->next)
                ++benchBefore;
        }
        part[p].on = on;
        part[p].place = part[p].begin + benchBefore;
        part[p].benchPlace = benchBefore;
    }
    if (wanted == 1) {
        walkTogether(sorted, whole, index);
    } else {
        inParts(wanted, [&](std::size_t p, std::size_t running, std::barrier<>&) {
            // A part without a thread of its own is walked by the caller's.
            for (std::size_t q = p; q < wanted; q += running)
                walkTogether(sorted, part[q], index);
        });
    }
    for (std::size_t p = 0; p < wanted; ++p) {
        if (!part[p].fitted)
            return false;
        if (p == 0)
            continue;
        const WalkPart& before = part[p - 1];
        const WalkPart& here = part[p];
        if (!(before.finalPosition < here.firstPosition && before.finalEnd < here.firstPosition))
            return false;
    }
    if (index) {
        for (std::size_t p = 1; p < wanted; ++p) {
            if (part[p].firstIsRecord)
                part[p].first->prev = part[p - 1].final;
            if (part[p - 1].finalIsRecord)
                part[p - 1].final->next = part[p].first;
        }
        if (part[wanted - 1].finalIsRecord)
            part[wanted - 1].final->next = nullptr;
    }
    return true;
}

// The new index, filled by walkAllTogether, in the place of the old one, whose blocks go back
// to the free list; the bench's elements, walked by their old links, get their new neighbours.
void takeIndex(NewIndex& index, std::size_t count)
{
    auto entry = [&](std::size_t place) { return index.blocks[place / blockCapacity]->items[place % blockCapacity]; };
    const Element* on = theBench.head;
    for (std::size_t j = 0; on; ++j) {
        const Element* next = on->next;
        const std::size_t place = index.benchPlaces[j];
        writable(on)->prev = place > 0 ? entry(place - 1) : nullptr;
        writable(on)->next = place + 1 < count ? entry(place + 1) : nullptr;
        on = next;
    }
    theBench.head = entry(0);
    for (std::size_t b = 0; b < index.blocks.size(); ++b) {
        Block& k = *index.blocks[b];
        k.begin = 0;
        k.end = static_cast<int>(std::min<std::size_t>(blockCapacity, count - b * blockCapacity));
        index.lastKeys.push_back(k.keys[k.end - 1]);
        index.firstKeys.push_back(k.keys[0]);
        index.blockSizes.push_back(static_cast<uint32_t>(k.end));
        index.blockBegins.push_back(0);
    }
    blocks.swap(index.blocks);
    lastKeys.swap(index.lastKeys);
    firstKeys.swap(index.firstKeys);
    blockSizes.swap(index.blockSizes);
    blockBegins.swap(index.blockBegins);
    index.blocks.clear();
    tableRoom = index.room;
    total = count;
    resummarise(0, 0);
}

// Links the records in position order one by one (linkBehindLast, else linkElement) after
// the walk found that none is refused for its place; what memory does not hold is left in
// `waiting`, in position order.
Together linkInPositionOrder(std::vector<WaitingElement>& waiting, const WaitingElement* sorted)
{
    const std::size_t n = waiting.size();
    std::size_t i = 0;
    while (i < n && (linkBehindLast(sorted[i].element) || linkElement(sorted[i].element)))
        ++i;
    waiting.assign(sorted + i, sorted + n);  // within its room: nothing thrown
    return i == n ? Together::Linked : Together::Partly;
}

const ResetRegistration registration{ResetLayer::Bench, "placement", releaseAllElements};

} // namespace

const Bench& bench() { return theBench; }

uint64_t benchRevision() { return revision; }

bool placementHasRoom() { return haveRoom(); }

bool linkElement(Element* e)
{
    ++revision;
    if (!std::isfinite(e->position) || !haveRoom())
        return false;
    const double x = e->position;
    if (!theBench.head) {
        e->prev = e->next = nullptr;
        theBench.head = e;
        insertAt(Spot{}, e);
        return true;
    }
    if (firstKeys.front() >= x) {
        if (x + e->thickness < firstKeys.front()) {
            linkFront(e, writable(theBench.head));
            insertAt(Spot{}, e);
            return true;
        }
        return false;
    }
    // Behind the last element (or at its place with a negative thickness): how a bench file is
    // read, without a search.
    if (x >= lastKeys.back()) {
        const Block& k = *blocks.back();
        Element* t = k.items[k.end - 1];
        if (rightEnd(k, k.end - 1) < x) {
            linkBehind(e, t);
            insertAt(Spot{blocks.size(), 0}, e);
            return true;
        }
        return false;
    }
    // The head's position is smaller, so the first greater position is not the head's and the
    // left neighbour exists; the last one's is greater, so the right one exists too.
    Spot right = upperBound(x);
    const Block& k = *blocks[right.block];
    const int at = k.begin + right.offset;
    const Block& left = right.offset > 0 ? k : *blocks[right.block - 1];
    const int before = right.offset > 0 ? at - 1 : left.end - 1;
    // As the comparisons of a walk along the list: a NaN on either side refuses nothing on the
    // left and everything on the right.
    if (rightEnd(left, before) >= x || !(x + e->thickness < k.keys[at]))
        return false;
    // The neighbours' records are asked for first and written last, so that their cache misses
    // overlap the index's work instead of holding up its stores.
    Element* l = left.items[before];
    Element* r = k.items[at];
    __builtin_prefetch(&l->next, 1);
    __builtin_prefetch(&r->prev, 1);
    insertAt(right, e);
    linkBetween(e, l, r);
    return true;
}

bool linkBehindLast(Element* e)
{
    if (total == 0)
        return false;
    Block& k = *blocks.back();
    const double x = e->position;
    // The same room as linkElement makes first, so that a lack of memory meets the same record.
    if (k.end == blockCapacity || !(x > lastKeys.back()) || !std::isfinite(x) || !(rightEnd(k, k.end - 1) < x)
        || !haveRoom())
        return false;
    ++revision;
    ++total;
    Element* last = k.items[k.end - 1];
    k.keys[k.end] = x;
    k.items[k.end] = e;
    k.thin[k.end] = e->thickness == 0.0;
    ++k.end;
    // refreshSlot for the last block grown at its end: its first key and slot stay, and the
    // sums of the sizes leave it out.
    const std::size_t b = blocks.size() - 1;
    lastKeys[b] = x;
    summariseKey(b);
    ++blockSizes[b];
    linkBehind(e, last);
    return true;
}

Together linkTogether(std::vector<WaitingElement>& waiting)
{
    ++revision;
    const std::size_t n = waiting.size();
    if (n == 0)
        return Together::Linked;
    for (const WaitingElement& w : waiting)
        if (!std::isfinite(w.position))
            return Together::OneByOne;
    // The bench's elements are taken into a new index with the records when they are not more
    // numerous (then they cost little to place again); else the records are inserted.
    const bool anew = total <= n;
    const std::size_t count = anew ? n + total : n;
    LargeTable a(n * sizeof(WaitingElement)), b(n * sizeof(WaitingElement));
    const WaitingElement* sorted = a.memory && b.memory
        ? radixSorted(waiting.data(), n, static_cast<WaitingElement*>(a.memory), static_cast<WaitingElement*>(b.memory))
        : nullptr;
    if (!sorted)
        return Together::OneByOne;
    NewIndex index;
    if (!anew || !makeIndex(index, count)) {
        if (!walkAllTogether(sorted, n, nullptr, 1))
            return Together::OneByOne;
        index = NewIndex{};  // its blocks back to the free list, for the insertions
        return linkInPositionOrder(waiting, sorted);
    }
    // The table not holding the sorted records keeps the bench elements' places (at most n).
    index.benchPlaces = static_cast<uint32_t*>(sorted == a.memory ? b.memory : a.memory);
    if (!walkAllTogether(sorted, n, &index, partsFor(n)))
        return Together::OneByOne;
    takeIndex(index, count);
    waiting.clear();
    return Together::Linked;
}

Element* unlinkElement(const Element* element)
{
    ++revision;
    Spot at;
    [[maybe_unused]] const bool found = locate(element, at);
    assert(found && "only an element on the bench can be taken out");
    unlinkFromList(element);
    eraseAt(at);
    return writable(element);
}

bool relinkElement(Element* e)
{
    ++revision;
    const Element* p = e->prev;
    const Element* n = e->next;
    // Its old neighbours are adjacent only if nothing came between them; its position (the
    // index's key) must still lie between theirs.
    bool adjacent = (p ? p->next == n : theBench.head == n) && (!n || n->prev == p);
    bool ordered = std::isfinite(e->position) && (!p || p->position <= e->position) &&
                   (!n || e->position <= n->position);
    if (!adjacent || !ordered)
        return linkElement(e);
    // Its removal left room in the index, unless the index gave its memory back since (an
    // emptied bench keeps no blocks): then the room is made again first.
    if (!haveRoom())
        return false;
    if (p)
        writable(p)->next = e;
    else
        theBench.head = e;
    if (n)
        writable(n)->prev = e;
    // Its old spot in the index is the one behind p (in front of n).
    Spot at;
    if (p) {
        locate(p, at);
        ++at.offset;
    }
    insertAt(at, e);
    return true;
}

const Element* elementNumber(int n)
{
    if (n < 1)
        return nullptr;
    auto rest = static_cast<std::size_t>(n);
    if (rest > total)
        return nullptr;
    const std::size_t inFront = total - blockSizes.back();
    if (rest > inFront) {
        const Block& k = *blocks.back();
        return k.items[k.begin + static_cast<int>(rest - inFront) - 1];
    }
    // From the top level down: the group that holds entry `rest`, then the block in it.
    std::size_t g = 0;
    for (int l = summaryLevels - 1; l >= 0; --l) {
        const std::vector<std::size_t>& level = sizeSums[l];
        std::size_t i = l == summaryLevels - 1 ? 0 : g * fanOut;
        while (rest > level[i])
            rest -= level[i++];
        g = i;
    }
    std::size_t b = g * fanOut;
    while (rest > blockSizes[b])
        rest -= blockSizes[b++];
    const Block& k = *blocks[b];
    return k.items[k.begin + static_cast<int>(rest) - 1];
}

std::size_t numberOfElement(const Element* element)
{
    if (!element)
        return 0;
    Spot at;
    if (!locate(element, at))
        return 0;
    // The entries in front of it: in its block, in the blocks in front of it in its group, in the
    // groups in front of that one in theirs, and so on up.
    std::size_t number = static_cast<std::size_t>(at.offset) + 1;
    std::size_t b = at.block;
    if (b + 1 == blocks.size())
        return total - blockSizes.back() + number;
    for (std::size_t i = b / fanOut * fanOut; i < b; ++i)
        number += blockSizes[i];
    for (int l = 0; l < summaryLevels; ++l) {
        b /= fanOut;
        const std::size_t first = l == summaryLevels - 1 ? 0 : b / fanOut * fanOut;
        for (std::size_t i = first; i < b; ++i)
            number += sizeSums[l][i];
    }
    return number;
}

std::size_t elementCount() { return total; }

Element* takeAllElements()
{
    ++revision;
    Element* chain = writable(theBench.head);
    theBench.head = nullptr;
    clearIndex();
    // Give the memory of a large bench back, not only its contents.
    spare.reset();
    releaseBlockChunks();
    blocks.shrink_to_fit();
    lastKeys.shrink_to_fit();
    firstKeys.shrink_to_fit();
    blockSizes.shrink_to_fit();
    blockBegins.shrink_to_fit();
    for (std::vector<double>& level : summaries)
        level.shrink_to_fit();
    for (std::vector<std::size_t>& level : sizeSums)
        level.shrink_to_fit();
    tableRoom = 0;
    return chain;
}

void releaseAllElements()
{
    const Element* e = takeAllElements();
    while (e) {
        const Element* next = e->next;
        releaseElementRecord(writable(e));
        e = next;
    }
}

bool moveElementTo(const Element* element, double newPosition)
{
    if (!element || !haveRoom())
        return false;
    const uint64_t before = revision;
    const Element* prev = element->prev;
    const Element* next = element->next;
    Element* e = unlinkElement(element);
    double old = e->position;
    e->position = newPosition;
    bool moved = linkElement(e);
    if (!moved) {
        e->position = old;
        relinkElement(e);
    }
    // Between its old neighbours again (a refused move too): only its position may differ.
    if (e->prev == prev && e->next == next)
        lastMoveInPlace = MoveInPlace{before, revision, e};
    return moved;
}

const Element* movedInPlaceSince(uint64_t since)
{
    return lastMoveInPlace.element && lastMoveInPlace.before == since && lastMoveInPlace.after == revision
               ? lastMoveInPlace.element : nullptr;
}
