#include "bench/placement.h"

#include "platform/resets.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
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
        std::size_t keys = room;
        for (std::vector<double>& level : summaries) {
            keys = keys / fanOut + 1;
            level.reserve(keys);
        }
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

// The summaries after a block was added or dropped at b: the last keys from b on moved by one.
// Within the room haveRoom made.
void resummarise(std::size_t b)
{
    const std::vector<double>* below = &lastKeys;
    for (std::vector<double>& level : summaries) {
        const std::size_t n = below->size();
        level.resize((n + fanOut - 1) / fanOut);
        for (std::size_t g = b / fanOut; g < level.size(); ++g)
            level[g] = (*below)[std::min(g * fanOut + fanOut, n) - 1];
        b /= fanOut;
        below = &level;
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
    blockSizes[b] = static_cast<uint32_t>(k.count());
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
    resummarise(b);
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
    resummarise(b);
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
    refreshSlot(blocks.size() - 1);
    linkBehind(e, last);
    return true;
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
    std::size_t b = 0;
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
    std::size_t number = static_cast<std::size_t>(at.offset) + 1;
    for (std::size_t b = 0; b < at.block; ++b)
        number += blockSizes[b];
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
