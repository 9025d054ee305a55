#include "bench/placement.h"

#include "platform/resets.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace {

// The index holds the list's elements in list order, with their positions as keys, in blocks
// of at most blockCapacity entries. The keys never decrease along the list (equal positions
// are possible with negative thicknesses and keep the list's order), so a binary search over
// the blocks' last keys and then inside one block finds a place in O(log n) while touching
// only a few cache lines of the index. Each block keeps free slots at both ends, so that
// insertions at either end of a block (ascending and descending benches) move nothing.
constexpr int blockCapacity = 256;
// Every 16th slot's key is sampled at the block's front: a search reads the samples and then
// one short stretch of keys, two rounds of memory reads instead of one per halving.
constexpr int sampleStride = 16;
constexpr int sampleCount = blockCapacity / sampleStride;
constexpr double below = -std::numeric_limits<double>::infinity();
constexpr double above = std::numeric_limits<double>::infinity();
// A block that falls below a quarter is merged with a neighbour if both fit in three quarters:
// the merged block still has room, so the next insertion does not split it again.
constexpr int mergeBelow = blockCapacity / 4;
constexpr int mergedAtMost = blockCapacity * 3 / 4;

struct alignas(64) Block {
    int begin = 0;  // entries are in the slots [begin, end)
    int end = 0;
    // The key of slot 16 j, or -inf for a slot in front of the entries and +inf behind them,
    // so that the samples never decrease.
    double samples[sampleCount];
    double keys[blockCapacity];  // positions, kept apart from the pointers for the search
    Element* items[blockCapacity];
    int count() const { return end - begin; }
};

// A place in the index: entry `offset` (counted from the block's first entry) of a block.
// block == number of blocks stands for the end of the index.
struct Spot {
    std::size_t block = 0;
    int offset = 0;
};

std::vector<std::unique_ptr<Block>> blocks;
std::vector<double> lastKeys;      // the last key of each block, for the search
std::vector<uint32_t> blockSizes;  // the entries of each block, for element numbers
std::size_t total = 0;
std::unique_ptr<Block> spare;

Bench theBench;
uint64_t revision = 0;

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

// Samples again the slots [from, to), whose keys or use have changed.
void resample(Block& k, int from, int to)
{
    for (int j = (std::max(from, 0) + sampleStride - 1) / sampleStride; j < sampleCount && j * sampleStride < to; ++j) {
        int slot = j * sampleStride;
        k.samples[j] = slot < k.begin ? below : slot >= k.end ? above : k.keys[slot];
    }
}

void resampleAll(Block& k) { resample(k, 0, blockCapacity); }

// Room for one more entry is made before the list is touched (haveRoom): one spare block, and
// room in the vectors beside the blocks, so that an insertion itself never allocates and a
// lack of memory refuses it whole. A block that falls empty becomes the spare.
bool haveRoom()
{
    if (!spare) {
        spare.reset(new (std::nothrow) Block);
        if (!spare)
            return false;
    }
    if (blocks.size() < blocks.capacity() && lastKeys.size() < lastKeys.capacity() &&
        blockSizes.size() < blockSizes.capacity())
        return true;
    try {
        const std::size_t room = 2 * blocks.size() + 16;
        blocks.reserve(room);
        lastKeys.reserve(room);
        blockSizes.reserve(room);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Blocks are taken without clearing their slots: only the used ones are ever read.
std::unique_ptr<Block> newBlock(int begin)
{
    assert(spare && "haveRoom makes the spare block before an insertion");
    std::unique_ptr<Block> k = std::move(spare);
    k->begin = k->end = begin;
    resampleAll(*k);
    return k;
}

void shiftEntries(Block& k, int from, int to, int by)
{
    if (from >= to)
        return;
    std::memmove(k.keys + from + by, k.keys + from, static_cast<std::size_t>(to - from) * sizeof(double));
    // NOLINTNEXTLINE(bugprone-sizeof-expression): an array of element pointers
    std::memmove(k.items + from + by, k.items + from, static_cast<std::size_t>(to - from) * sizeof(Element*));
}

// Moves a block's entries so that its free slots are shared between both ends.
void recentre(Block& k)
{
    int n = k.count();
    int begin = (blockCapacity - n) / 2;
    shiftEntries(k, k.begin, k.end, begin - k.begin);
    k.begin = begin;
    k.end = begin + n;
    resampleAll(k);
}

// Copies the entries of `from` behind those of `to` (which must have the room at its end).
void appendEntries(Block& to, const Block& from)
{
    int n = from.count();
    std::memcpy(to.keys + to.end, from.keys + from.begin, static_cast<std::size_t>(n) * sizeof(double));
    // NOLINTNEXTLINE(bugprone-sizeof-expression): an array of element pointers
    std::memcpy(to.items + to.end, from.items + from.begin, static_cast<std::size_t>(n) * sizeof(Element*));
    to.end += n;
}

void refreshSlot(std::size_t b)
{
    const Block& k = *blocks[b];
    lastKeys[b] = k.keys[k.end - 1];
    blockSizes[b] = static_cast<uint32_t>(k.count());
}

// The vectors have room (haveRoom), so the insertions do not allocate.
void addSlot(std::size_t b, std::unique_ptr<Block> k)
{
    blocks.insert(blocks.begin() + static_cast<std::ptrdiff_t>(b), std::move(k));
    lastKeys.insert(lastKeys.begin() + static_cast<std::ptrdiff_t>(b), 0.0);
    blockSizes.insert(blockSizes.begin() + static_cast<std::ptrdiff_t>(b), 0);
    refreshSlot(b);
}

void dropSlot(std::size_t b)
{
    if (!spare)
        spare = std::move(blocks[b]);
    blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(b));
    lastKeys.erase(lastKeys.begin() + static_cast<std::ptrdiff_t>(b));
    blockSizes.erase(blockSizes.begin() + static_cast<std::ptrdiff_t>(b));
}

// Puts an entry at `offset` into a block that has room, moving the shorter side of it.
void insertIntoBlock(Block& k, int offset, double key, Element* e)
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
    if (moveLeft)
        resample(k, k.begin, at + 1);
    else
        resample(k, at, k.end);
}

void clearIndex()
{
    blocks.clear();
    lastKeys.clear();
    blockSizes.clear();
    total = 0;
}

bool atEnd(Spot s) { return s.block == blocks.size(); }

// The element at a spot, or nullptr at the end; an offset just past a block's last entry
// stands for the first entry of the next block.
Element* entryAt(Spot s)
{
    if (atEnd(s))
        return nullptr;
    const Block* k = blocks[s.block].get();
    if (s.offset == k->count()) {
        if (s.block + 1 == blocks.size())
            return nullptr;
        k = blocks[s.block + 1].get();
        return k->items[k->begin];
    }
    return k->items[k->begin + s.offset];
}

// The element just in front of a spot, or nullptr at the first spot.
Element* entryBefore(Spot s)
{
    if (!atEnd(s) && s.offset > 0) {
        const Block& k = *blocks[s.block];
        return k.items[k.begin + s.offset - 1];
    }
    if (s.block == 0)
        return nullptr;
    const Block& k = *blocks[s.block - 1];
    return k.items[k.end - 1];
}

Element* firstEntry() { return blocks.front()->items[blocks.front()->begin]; }
Element* lastEntry() { return blocks.back()->items[blocks.back()->end - 1]; }

// The spot of the first entry whose key is greater than x (the end if there is none).
Spot upperBound(double x)
{
    Spot s;
    s.block = static_cast<std::size_t>(std::upper_bound(lastKeys.begin(), lastKeys.end(), x) - lastKeys.begin());
    if (atEnd(s))
        return s;
    const Block& k = *blocks[s.block];
    // Ask for the header and all samples at once rather than one line per step of the search.
    const char* front = reinterpret_cast<const char*>(&k);
    for (std::size_t line = 0; line < offsetof(Block, keys); line += 64)
        __builtin_prefetch(front + line);
    int j = static_cast<int>(std::upper_bound(k.samples, k.samples + sampleCount, x) - k.samples);
    // Keys up to slot 16 (j - 1) are not greater than x, keys from slot 16 j on are.
    int hi = j == sampleCount ? k.end : std::max(k.begin, std::min(k.end, j * sampleStride));
    int lo = j == 0 ? k.begin : std::min(hi, std::max(k.begin, (j - 1) * sampleStride + 1));
    __builtin_prefetch(k.keys + lo);
    __builtin_prefetch(k.keys + hi - 1);
    __builtin_prefetch(k.items + (lo > k.begin ? lo - 1 : lo));
    __builtin_prefetch(k.items + (hi < k.end ? hi : hi - 1));
    s.offset = static_cast<int>(std::upper_bound(k.keys + lo, k.keys + hi, x) - k.keys) - k.begin;
    return s;
}

// Adds an entry for e at spot s, splitting a full block.
void insertAt(Spot s, Element* e)
{
    double key = e->position;
    ++total;
    if (blocks.empty()) {
        std::unique_ptr<Block> k = newBlock(blockCapacity / 2);
        insertIntoBlock(*k, 0, key, e);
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
        insertIntoBlock(k, s.offset, key, e);
        refreshSlot(s.block);
        return;
    }
    if (s.offset == 0) {
        // A new block in front, filled from its end: a descending bench moves nothing.
        std::unique_ptr<Block> front = newBlock(blockCapacity);
        insertIntoBlock(*front, 0, key, e);
        addSlot(s.block, std::move(front));
        return;
    }
    if (s.offset == blockCapacity) {
        // A new block behind, filled from its start: an ascending bench moves nothing.
        std::unique_ptr<Block> back = newBlock(0);
        insertIntoBlock(*back, 0, key, e);
        addSlot(s.block + 1, std::move(back));
        return;
    }
    // Split in halves, each with room at both ends.
    constexpr int half = blockCapacity / 2;
    std::unique_ptr<Block> upper = newBlock(half / 2);
    int n = blockCapacity - half;
    std::memcpy(upper->keys + upper->end, k.keys + k.begin + half, static_cast<std::size_t>(n) * sizeof(double));
    // NOLINTNEXTLINE(bugprone-sizeof-expression): an array of element pointers
    std::memcpy(upper->items + upper->end, k.items + k.begin + half, static_cast<std::size_t>(n) * sizeof(Element*));
    upper->end += n;
    resampleAll(*upper);
    k.end = k.begin + half;
    recentre(k);
    if (s.offset <= half)
        insertIntoBlock(k, s.offset, key, e);
    else
        insertIntoBlock(*upper, s.offset - half, key, e);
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
    resampleAll(k);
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
        resample(k, k.begin++, at + 1);
    } else {
        shiftEntries(k, at + 1, k.end, -1);
        resample(k, at, k.end--);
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
    auto b = static_cast<std::size_t>(std::lower_bound(lastKeys.begin(), lastKeys.end(), p) - lastKeys.begin());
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
    if (!theBench.head) {
        e->prev = e->next = nullptr;
        theBench.head = e;
        insertAt(Spot{}, e);
        return true;
    }
    Element* h = writable(theBench.head);
    if (h->position >= e->position) {
        if (e->position + e->thickness < h->position) {
            linkFront(e, h);
            insertAt(Spot{}, e);
            return true;
        }
        return false;
    }
    // Behind the last element: how a bench file is read, without a search.
    Element* t = lastEntry();
    if (e->position > t->position) {
        if (t->position + t->thickness < e->position) {
            linkBehind(e, t);
            insertAt(Spot{blocks.size(), 0}, e);
            return true;
        }
        return false;
    }
    // The head's position is smaller, so the first greater position is not the head's and the
    // left neighbour exists.
    Spot right = upperBound(e->position);
    Element* l = entryBefore(right);
    Element* s = entryAt(right);
    if (s) {
        if (l->position + l->thickness >= e->position)
            return false;
        if (e->position + e->thickness < s->position) {
            linkBetween(e, l, s);
            insertAt(right, e);
            return true;
        }
        return false;
    }
    if (l->position + l->thickness < e->position) {
        linkBehind(e, l);
        insertAt(right, e);
        return true;
    }
    return false;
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
    if (p)
        writable(p)->next = e;
    else
        theBench.head = e;
    if (n)
        writable(n)->prev = e;
    // Its old spot in the index is the one behind p (in front of n). Its removal left room
    // there, or an emptied block as the spare: this insertion allocates nothing.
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
    blocks.shrink_to_fit();
    lastKeys.shrink_to_fit();
    blockSizes.shrink_to_fit();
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
    Element* e = unlinkElement(element);
    double old = e->position;
    e->position = newPosition;
    if (linkElement(e))
        return true;
    e->position = old;
    relinkElement(e);
    return false;
}
