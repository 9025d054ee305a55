#include "bench/placement.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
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
// A list that cannot be indexed (built by hand out of order, with a NaN position among others
// or with broken back links) is served by plain walks until the bench is empty again.
bool walking = false;
std::size_t rebuilds = 0;

void linkFront(Element* e, Element* h)
{
    h->prev = e;
    e->next = h;
    e->prev = nullptr;
    bench().head = e;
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

void unlinkFromList(Element* x)
{
    Bench& b = bench();
    if (x == b.head) {
        b.head = x->next;
        if (b.head)
            b.head->prev = nullptr;
    } else if (!x->next) {
        x->prev->next = nullptr;
    } else {
        x->prev->next = x->next;
        x->next->prev = x->prev;
    }
}

// The insertion as a walk from the head: E goes in front of the first element whose position
// is greater than its own, or in front of the head when the head's position is not smaller.
bool walkLink(Element* e)
{
    Bench& b = bench();
    if (!b.head) {
        e->prev = e->next = nullptr;
        b.head = e;
        return true;
    }
    Element* h = b.head;
    if (h->position >= e->position) {
        if (e->position + e->thickness < h->position) {
            linkFront(e, h);
            return true;
        }
        return false;
    }
    Element* l = h;
    while (Element* s = l->next) {
        if (s->position > e->position) {
            if (l->position + l->thickness >= e->position)
                return false;
            if (e->position + e->thickness < s->position) {
                linkBetween(e, l, s);
                return true;
            }
            return false;
        }
        l = s;
    }
    if (l->position + l->thickness < e->position) {
        linkBehind(e, l);
        return true;
    }
    return false;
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

// Blocks are created without clearing their slots: only the used ones are ever read.
std::unique_ptr<Block> newBlock(int begin)
{
    std::unique_ptr<Block> k(new Block);
    k->begin = k->end = begin;
    resampleAll(*k);
    return k;
}

void shiftEntries(Block& k, int from, int to, int by)
{
    if (from >= to)
        return;
    std::memmove(k.keys + from + by, k.keys + from, static_cast<std::size_t>(to - from) * sizeof(double));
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
    std::memcpy(to.items + to.end, from.items + from.begin, static_cast<std::size_t>(n) * sizeof(Element*));
    to.end += n;
}

void refreshSlot(std::size_t b)
{
    const Block& k = *blocks[b];
    lastKeys[b] = k.keys[k.end - 1];
    blockSizes[b] = static_cast<uint32_t>(k.count());
}

void addSlot(std::size_t b, std::unique_ptr<Block> k)
{
    blocks.insert(blocks.begin() + static_cast<std::ptrdiff_t>(b), std::move(k));
    lastKeys.insert(lastKeys.begin() + static_cast<std::ptrdiff_t>(b), 0.0);
    blockSizes.insert(blockSizes.begin() + static_cast<std::ptrdiff_t>(b), 0);
    refreshSlot(b);
}

void dropSlot(std::size_t b)
{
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

// The spot of an element in the index, found by its position; a full scan when its position
// no longer matches its key (changed while it stood on the bench).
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
    double p = x->position;
    if (!std::isnan(p)) {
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
    }
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        const Block& k = *blocks[b];
        for (int i = k.begin; i < k.end; ++i) {
            if (k.items[i] == x) {
                where = Spot{b, i - k.begin};
                return true;
            }
        }
    }
    return false;
}

// Builds the index from the list. A list out of order, with a NaN position among others or
// with a back link that does not match switches to plain walks.
void rebuildIndex()
{
    ++rebuilds;
    clearIndex();
    walking = false;
    Element* head = bench().head;
    if (!head)
        return;
    if (head->prev) {
        walking = true;
        return;
    }
    if (head->next) {
        for (Element* e = head; e; e = e->next) {
            if (std::isnan(e->position) ||
                (e->next && (!(e->position <= e->next->position) || e->next->prev != e))) {
                walking = true;
                return;
            }
        }
    }
    // Filled to three quarters, centred, so that later insertions rarely split.
    constexpr int fill = mergedAtMost;
    std::unique_ptr<Block> k;
    for (Element* e = head; e; e = e->next) {
        if (!k)
            k = newBlock((blockCapacity - fill) / 2);
        k->keys[k->end] = e->position;
        k->items[k->end] = e;
        ++k->end;
        ++total;
        if (k->count() == fill) {
            resampleAll(*k);
            addSlot(blocks.size(), std::move(k));
        }
    }
    if (k) {
        resampleAll(*k);
        addSlot(blocks.size(), std::move(k));
    }
}

// Catches a list that was changed behind the index's back at its ends (emptied, replaced, or
// extended by hand); changes in the middle are caught where an operation meets them.
void ensureIndex()
{
    Element* head = bench().head;
    if (walking) {
        if (!head)
            rebuildIndex();
        return;
    }
    bool stale;
    if (total == 0)
        stale = head != nullptr;
    else
        stale = !head || firstEntry() != head || head->prev != nullptr || lastEntry()->next != nullptr;
    if (stale)
        rebuildIndex();
}

} // namespace

bool linkElement(Element* e)
{
    noteBenchChange();
    ensureIndex();
    if (walking)
        return walkLink(e);
    Bench& b = bench();
    if (!b.head) {
        e->prev = e->next = nullptr;
        b.head = e;
        insertAt(Spot{}, e);
        return true;
    }
    Element* h = b.head;
    // Indexed, a NaN position stands only alone: it compares false with everything, so the
    // walk finds no place for anything else.
    if (std::isnan(h->position))
        return false;
    if (h->position >= e->position) {
        if (e->position + e->thickness < h->position) {
            linkFront(e, h);
            insertAt(Spot{}, e);
            return true;
        }
        return false;
    }
    if (std::isnan(e->position))  // the walk would run to the end and refuse
        return false;
    // The head's position is smaller, so the first greater position is not the head's and the
    // left neighbour exists, unless positions were changed behind the index's back.
    Spot right = upperBound(e->position);
    Element* l = entryBefore(right);
    Element* s = entryAt(right);
    if (!l || l->next != s || (s && s->prev != l)) {
        // The list was changed here behind the index's back: index it again and retry.
        rebuildIndex();
        return linkElement(e);
    }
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

void unlinkElement(Element* x)
{
    noteBenchChange();
    ensureIndex();
    if (walking) {
        unlinkFromList(x);
        return;
    }
    Spot at;
    if (!locate(x, at)) {
        unlinkFromList(x);
        rebuildIndex();
        return;
    }
    Spot after = at;
    ++after.offset;
    bool agrees = entryBefore(at) == x->prev && entryAt(after) == x->next;
    unlinkFromList(x);
    if (agrees)
        eraseAt(at);
    else
        rebuildIndex();
}

bool relinkElement(Element* e)
{
    noteBenchChange();
    ensureIndex();
    Bench& b = bench();
    Element* p = e->prev;
    Element* n = e->next;
    bool adjacent = (p ? p->next == n : b.head == n) && (!n || n->prev == p);
    if (!adjacent)
        return linkElement(e);
    if (p)
        p->next = e;
    else
        b.head = e;
    if (n)
        n->prev = e;
    if (walking)
        return true;
    if (total == 0 && !p && !n) {
        insertAt(Spot{}, e);
        return true;
    }
    // Back between its neighbours, the keys must still be in order for the index to hold it.
    bool ordered = !std::isnan(e->position) && (!p || p->position <= e->position) &&
                   (!n || e->position <= n->position);
    Spot at;
    if (ordered && p) {
        ordered = locate(p, at);
        ++at.offset;
    }
    if (ordered && entryAt(at) == n)
        insertAt(at, e);
    else
        rebuildIndex();
    return true;
}

Element* elementNumber(int n)
{
    if (n < 1)
        return nullptr;
    ensureIndex();
    if (walking) {
        Element* e = bench().head;
        while (e && --n > 0)
            e = e->next;
        return e;
    }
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
    ensureIndex();
    if (walking) {
        std::size_t number = 1;
        for (Element* e = bench().head; e; e = e->next, ++number)
            if (e == element)
                return number;
        return 0;
    }
    Spot at;
    if (!locate(element, at))
        return 0;
    std::size_t number = static_cast<std::size_t>(at.offset) + 1;
    for (std::size_t b = 0; b < at.block; ++b)
        number += blockSizes[b];
    return number;
}

std::size_t elementCount()
{
    ensureIndex();
    if (walking) {
        std::size_t n = 0;
        for (Element* e = bench().head; e; e = e->next)
            ++n;
        return n;
    }
    return total;
}

void releaseAllElements()
{
    noteBenchChange();
    Element* e = bench().head;
    while (e) {
        Element* next = e->next;
        releaseElementRecord(e);
        e = next;
    }
    bench().head = nullptr;
    clearIndex();
    // Give the memory of a large bench back, not only its contents.
    blocks.shrink_to_fit();
    lastKeys.shrink_to_fit();
    blockSizes.shrink_to_fit();
    walking = false;
}

bool moveElementTo(Element* element, double newPosition)
{
    if (!element)
        return false;
    unlinkElement(element);
    double old = element->position;
    element->position = newPosition;
    if (linkElement(element))
        return true;
    element->position = old;
    relinkElement(element);
    return false;
}

std::size_t indexRebuilds() { return rebuilds; }

bool indexAgreesWithList()
{
    if (walking)
        return blocks.empty() && total == 0;
    if (blocks.size() != lastKeys.size() || blocks.size() != blockSizes.size())
        return false;
    auto sameKey = [](double key, double position) {
        return key == position || (std::isnan(key) && std::isnan(position));
    };
    Element* e = bench().head;
    Element* previous = nullptr;
    std::size_t counted = 0;
    double lastKey = below;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        const Block& k = *blocks[b];
        if (k.begin < 0 || k.end > blockCapacity || k.count() <= 0)
            return false;
        if (blockSizes[b] != static_cast<uint32_t>(k.count()) || !sameKey(lastKeys[b], k.keys[k.end - 1]))
            return false;
        for (int j = 0; j < sampleCount; ++j) {
            int slot = j * sampleStride;
            double expected = slot < k.begin ? below : slot >= k.end ? above : k.keys[slot];
            if (!sameKey(k.samples[j], expected))
                return false;
        }
        for (int i = k.begin; i < k.end; ++i, ++counted) {
            if (!e || k.items[i] != e || e->prev != previous || !sameKey(k.keys[i], e->position))
                return false;
            if (total > 1 && !(lastKey <= k.keys[i]))
                return false;
            lastKey = k.keys[i];
            previous = e;
            e = e->next;
        }
    }
    return !e && counted == total;
}
