#include "bench/placement.h"

#include "bench/history.h"
#include "bench/model.h"
#include "support/memorylimit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// Every test starts and ends with an empty bench and no live records.
class Placement : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Records held by an earlier test's undo steps would be given back at the record limit.
        resetHistory();
        releaseAllElements();
        setElementRecordLimit(0);
        startRecords = liveElementRecords();
    }
    void TearDown() override
    {
        releaseAllElements();
        setElementRecordLimit(0);
        EXPECT_EQ(liveElementRecords(), startRecords) << "records leaked";
    }
    std::size_t startRecords = 0;
};

Element* record(double position, double thickness = 0.0, int id = 0)
{
    Element* e = newElementRecord();
    e->position = position;
    e->thickness = thickness;
    e->name = std::to_string(id);
    return e;
}

std::vector<double> positions()
{
    std::vector<double> out;
    for (const Element* e = bench().head; e; e = e->next)
        out.push_back(e->position);
    return out;
}

// Links are consistent both ways and the element numbers and count agree with the list.
void expectConsistent()
{
    std::vector<const Element*> forward;
    const Element* previous = nullptr;
    for (const Element* e = bench().head; e; e = e->next) {
        EXPECT_EQ(e->prev, previous);
        forward.push_back(e);
        previous = e;
    }
    ASSERT_EQ(elementCount(), forward.size());
    for (std::size_t i = 0; i < forward.size(); ++i) {
        EXPECT_EQ(elementNumber(static_cast<int>(i + 1)), forward[i]);
        EXPECT_EQ(numberOfElement(forward[i]), i + 1);
    }
    EXPECT_EQ(elementNumber(0), nullptr);
    EXPECT_EQ(elementNumber(static_cast<int>(forward.size() + 1)), nullptr);
}

struct InsertCase {
    const char* what;
    std::vector<std::pair<double, double>> bench;  // position, thickness
    double position;
    double thickness;
    bool accepted;
};

TEST_F(Placement, InsertionCases)
{
    const InsertCase cases[] = {
        {"empty bench", {}, 10.0, 0.0, true},
        {"thin on a lens at 100", {{100, 0}}, 100.0, 0.0, false},
        {"thin at 101 behind a lens at 100", {{100, 0}}, 101.0, 0.0, true},
        {"touching the end of a plate 150+15", {{150, 15}}, 165.0, 0.0, false},
        {"just behind a plate 150+15", {{150, 15}}, 166.0, 0.0, true},
        {"thickness 10 at 140 reaches the plate at 150", {{150, 15}}, 140.0, 10.0, false},
        {"thickness 10 at 139 ends before 150", {{150, 15}}, 139.0, 10.0, true},
        {"equal to the first element", {{50, 0}, {100, 0}}, 50.0, 0.0, false},
        {"equal to a later element", {{50, 0}, {100, 0}}, 100.0, 0.0, false},
        {"between two, touching neither", {{50, 0}, {100, 0}}, 75.0, 10.0, true},
        {"between two, touching the right one", {{50, 0}, {100, 0}}, 75.0, 25.0, false},
        {"between two, inside the left one", {{50, 30}, {100, 0}}, 75.0, 0.0, false},
        {"in front of the first", {{50, 0}, {100, 0}}, 10.0, 39.0, true},
        {"in front of the first, touching it", {{50, 0}, {100, 0}}, 10.0, 40.0, false},
        // Only the neighbours count: a long element behind is not looked at.
        {"behind the last", {{50, 0}, {100, 5}}, 106.0, 0.0, true},
        // A negative thickness may stand at its right neighbour's position; the newcomer goes
        // in front of the head when its position equals the head's.
        {"negative thickness at the head's position", {{100, 0}}, 100.0, -1.0, true},
    };
    for (const InsertCase& c : cases) {
        SCOPED_TRACE(c.what);
        releaseAllElements();
        for (auto [p, t] : c.bench)
            ASSERT_TRUE(linkElement(record(p, t)));
        std::vector<double> before = positions();
        Element* e = record(c.position, c.thickness);
        e->prev = e->next = reinterpret_cast<Element*>(0x1);  // must stay untouched on refusal
        bool accepted = linkElement(e);
        EXPECT_EQ(accepted, c.accepted);
        if (!accepted) {
            EXPECT_EQ(positions(), before);
            EXPECT_EQ(e->prev, reinterpret_cast<Element*>(0x1));
            EXPECT_EQ(e->next, reinterpret_cast<Element*>(0x1));
            releaseElementRecord(e);
        }
        expectConsistent();
    }
}

TEST_F(Placement, EmptyBenchAndOneElement)
{
    EXPECT_EQ(elementCount(), 0u);
    EXPECT_EQ(elementNumber(1), nullptr);
    Element* e = record(42.0);
    ASSERT_TRUE(linkElement(e));
    EXPECT_EQ(bench().head, e);
    EXPECT_EQ(e->prev, nullptr);
    EXPECT_EQ(e->next, nullptr);
    expectConsistent();
}

TEST_F(Placement, RefusedMoveLeavesElementInPlace)
{
    Element* a = record(100.0, 0.0, 1);
    Element* b = record(200.0, 0.0, 2);
    Element* c = record(300.0, 0.0, 3);
    for (Element* e : {a, b, c})
        ASSERT_TRUE(linkElement(e));
    EXPECT_FALSE(moveElementTo(b, 300.0));  // onto element 3
    EXPECT_EQ(b->position, 200.0);
    EXPECT_EQ(elementNumber(2), b);
    EXPECT_EQ((std::vector<double>{100, 200, 300}), positions());
    EXPECT_FALSE(moveElementTo(b, 100.0));  // onto element 1
    EXPECT_EQ(elementNumber(2), b);
    expectConsistent();

    EXPECT_TRUE(moveElementTo(b, 250.0));
    EXPECT_EQ(elementNumber(2), b);
    // Beyond element 3: the numbering follows the new order.
    EXPECT_TRUE(moveElementTo(a, 400.0));
    EXPECT_EQ(elementNumber(1), b);
    EXPECT_EQ(elementNumber(2), c);
    EXPECT_EQ(elementNumber(3), a);
    EXPECT_EQ((std::vector<double>{250, 300, 400}), positions());
    expectConsistent();
    EXPECT_FALSE(moveElementTo(nullptr, 5.0));
}

TEST_F(Placement, RefusedMoveKeepsOrderAmongEqualPositions)
{
    // Negative thicknesses allow equal positions; a refused move must not reorder them.
    Element* a = record(100.0, -5.0, 1);
    Element* b = record(100.0, -1.0, 2);
    ASSERT_TRUE(linkElement(b));
    ASSERT_TRUE(linkElement(a));  // in front of the head of the same position
    EXPECT_EQ(elementNumber(1), a);
    Element* c = record(200.0, 0.0, 3);
    ASSERT_TRUE(linkElement(c));
    EXPECT_FALSE(moveElementTo(b, 200.0));
    EXPECT_EQ(elementNumber(1), a);
    EXPECT_EQ(elementNumber(2), b);
    expectConsistent();
}

TEST_F(Placement, UnlinkKeepsOwnLinksAndRelinkRestoresPlace)
{
    Element* a = record(10.0);
    Element* b = record(20.0);
    Element* c = record(30.0);
    for (Element* e : {a, b, c})
        ASSERT_TRUE(linkElement(e));
    unlinkElement(b);
    EXPECT_EQ(b->prev, a);
    EXPECT_EQ(b->next, c);
    EXPECT_EQ(a->next, c);
    EXPECT_EQ(c->prev, a);
    expectConsistent();
    EXPECT_TRUE(relinkElement(b));
    EXPECT_EQ(elementNumber(2), b);
    expectConsistent();

    unlinkElement(a);  // the head
    EXPECT_EQ(bench().head, b);
    EXPECT_EQ(b->prev, nullptr);
    unlinkElement(c);  // the last
    EXPECT_EQ(b->next, nullptr);
    expectConsistent();
    releaseElementRecord(a);
    releaseElementRecord(c);
}

TEST_F(Placement, ReleaseAllClearsListAndIndex)
{
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(linkElement(record(10.0 * i)));
    EXPECT_EQ(liveElementRecords(), startRecords + 50);
    releaseAllElements();
    EXPECT_EQ(bench().head, nullptr);
    EXPECT_EQ(elementCount(), 0u);
    EXPECT_EQ(elementNumber(1), nullptr);
    EXPECT_EQ(liveElementRecords(), startRecords);
    ASSERT_TRUE(linkElement(record(5.0)));
    expectConsistent();
}

TEST_F(Placement, NumbersFollowTheList)
{
    Element* a = record(10.0);
    Element* b = record(20.0);
    ASSERT_TRUE(linkElement(b));
    ASSERT_TRUE(linkElement(a));
    EXPECT_EQ(elementCount(), 2u);
    EXPECT_EQ(elementNumber(2), b);
    Element* c = record(15.0);
    ASSERT_TRUE(linkElement(c));
    EXPECT_EQ(elementNumber(2), c);
    expectConsistent();
}

TEST_F(Placement, PositionsThatAreNoFiniteNumberAreRefused)
{
    // On an empty bench, in front, between and behind, by insertion and by a move: the bench
    // and the element's links stay as they were.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (double bad : {nan, inf, -inf}) {
        SCOPED_TRACE(bad);
        releaseAllElements();
        Element* e = record(bad);
        EXPECT_FALSE(linkElement(e));
        EXPECT_EQ(bench().head, nullptr);
        for (double p : {10.0, 20.0})
            ASSERT_TRUE(linkElement(record(p)));
        EXPECT_FALSE(linkElement(e));
        releaseElementRecord(e);
        const Element* first = elementNumber(1);
        EXPECT_FALSE(moveElementTo(first, bad));
        EXPECT_EQ(first->position, 10.0);
        EXPECT_EQ(elementNumber(1), first);
        EXPECT_EQ((std::vector<double>{10, 20}), positions());
        expectConsistent();
    }
}

// The bench 10 (thin) and 20 (5 thick, right end 25): linkBehindLast takes only a record that
// starts behind 25, and leaves everything else (also the first element of an empty bench) to
// linkElement with nothing changed.
TEST_F(Placement, LinkBehindLastTakesOnlyARecordBehindTheLastOneWithAGap)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        double position;
        bool linked;
    } cases[] = {
        {"behind the right end", 26, true},
        {"just behind the right end", std::nextafter(25.0, 30.0), true},
        {"at the right end (touches)", 25, false},
        {"inside the last one", 24, false},
        {"at the last one's position", 20, false},
        {"between the two", 15, false},
        {"in front of the first", 0, false},
        {"not a number", nan, false},
        {"infinite", inf, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        releaseAllElements();
        ASSERT_TRUE(linkElement(record(10)));
        ASSERT_TRUE(linkElement(record(20, 5)));
        Element* e = record(c.position);
        EXPECT_EQ(linkBehindLast(e), c.linked);
        if (c.linked) {
            EXPECT_EQ(positions(), (std::vector<double>{10, 20, c.position}));
            EXPECT_EQ(elementNumber(3), e);
            EXPECT_EQ(e->next, nullptr);
        } else {
            EXPECT_EQ(positions(), (std::vector<double>{10, 20}));
            EXPECT_EQ(e->prev, nullptr);
            EXPECT_EQ(e->next, nullptr);
            releaseElementRecord(e);
        }
        expectConsistent();
    }
    releaseAllElements();
    Element* first = record(1);
    EXPECT_FALSE(linkBehindLast(first));
    EXPECT_EQ(bench().head, nullptr);
    releaseElementRecord(first);
}

// A file read in order: 2000 elements, each behind the last, taken by linkBehindLast where it
// can and by linkElement where it cannot (the last block full). Numbers and links agree with
// the list across the index's block boundaries, and the search finds the places between them:
// 3 i + 1.5 lies behind a thin one (i = 1000), 3 i + 0.5 inside a thick one (i = 999: 1 thick).
TEST_F(Placement, LinkBehindLastInALongRunInOrder)
{
    constexpr int n = 2000;
    for (int i = 0; i < n; ++i) {
        Element* e = record(3.0 * i, i % 3 == 0 ? 1.0 : 0.0, i);
        ASSERT_TRUE(linkBehindLast(e) || linkElement(e)) << i;
    }
    expectConsistent();
    Element* between = record(3.0 * 1000 + 1.5);
    EXPECT_TRUE(linkElement(between));
    EXPECT_EQ(numberOfElement(between), 1002u);
    Element* inside = record(3.0 * 999 + 0.5);
    EXPECT_FALSE(linkElement(inside));
    releaseElementRecord(inside);
    expectConsistent();
}

TEST_F(Placement, RecordLimit)
{
    setElementRecordLimit(startRecords + 2);
    Element* a = newElementRecord();
    Element* b = newElementRecord();
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    EXPECT_FALSE(elementMemoryAvailable());
    EXPECT_EQ(newElementRecord(), nullptr);
    releaseElementRecord(a);
    EXPECT_TRUE(elementMemoryAvailable());
    releaseElementRecord(b);
}

Element numbered(int i)
{
    Element e;
    e.position = 2.0 * i;
    e.thickness = i % 3;
    e.name = "Linse " + std::to_string(i);
    e.shortName = std::to_string(i % 1000);
    return e;
}

bool holds(const Element& e, int i)
{
    const Element want = numbered(i);
    return e.position == want.position && e.thickness == want.thickness && e.name == want.name
        && e.shortName == want.shortName;
}

// A load announces 150,000 records (22.8 MB, enough for the memory made ahead and faulted in
// beside it): its first record is damaged and given back at once (no record is live then), the
// others are taken one after another and each holds what was written into it, also after the
// run ended and while records are taken and given back between. Afterwards the pool works as
// before. Under the sanitizer a record in memory given back too early is reported.
TEST_F(Placement, ARunOfRecordsAnnouncedAheadHoldsWhatIsWrittenIntoThem)
{
    constexpr int n = 150000;
    expectElementRecords(n);
    Element* damaged = newElementRecord(numbered(-1));
    ASSERT_NE(damaged, nullptr);
    releaseElementRecord(damaged);
    std::vector<Element*> records;
    for (int i = 0; i < n; ++i) {
        Element* e = newElementRecord(numbered(i));
        ASSERT_NE(e, nullptr) << i;
        records.push_back(e);
        if (i % 1000 == 999) {  // a record given back and taken again in the middle of the run
            releaseElementRecord(records[static_cast<std::size_t>(i - 500)]);
            records[static_cast<std::size_t>(i - 500)] = newElementRecord(numbered(i - 500));
        }
    }
    endOfExpectedRecords();
    EXPECT_EQ(liveElementRecords(), startRecords + n);
    int wrong = 0;
    for (int i = 0; i < n; ++i)
        wrong += !holds(*records[static_cast<std::size_t>(i)], i);
    EXPECT_EQ(wrong, 0);
    for (Element* e : records)
        releaseElementRecord(e);
    EXPECT_EQ(liveElementRecords(), startRecords);
    Element* again = newElementRecord(numbered(7));
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(holds(*again, 7));
    releaseElementRecord(again);
}

// The record limit holds for a run announced beyond it: the records up to the limit come, the
// next one does not.
TEST_F(Placement, ARunAnnouncedBeyondTheRecordLimitKeepsTheLimit)
{
    setElementRecordLimit(startRecords + 1000);
    expectElementRecords(1000000);
    std::vector<Element*> records;
    for (int i = 0; i < 1000; ++i) {
        Element* e = newElementRecord(numbered(i));
        ASSERT_NE(e, nullptr) << i;
        records.push_back(e);
    }
    EXPECT_EQ(newElementRecord(numbered(1000)), nullptr);
    endOfExpectedRecords();
    for (Element* e : records)
        releaseElementRecord(e);
}

// The insertion as a plain walk, on a shadow list, to check the indexed bench against.
struct Shadow {
    double position;
    double thickness;
    int id;
    Shadow* prev = nullptr;
    Shadow* next = nullptr;
};

struct ShadowBench {
    Shadow* head = nullptr;
    std::vector<std::unique_ptr<Shadow>> store;

    bool link(Shadow* e)
    {
        if (!std::isfinite(e->position))  // the bench's rule before any walk
            return false;
        if (!head) {
            e->prev = e->next = nullptr;
            head = e;
            return true;
        }
        Shadow* h = head;
        if (h->position >= e->position) {
            if (e->position + e->thickness < h->position) {
                h->prev = e;
                e->next = h;
                e->prev = nullptr;
                head = e;
                return true;
            }
            return false;
        }
        Shadow* l = h;
        while (Shadow* s = l->next) {
            if (s->position > e->position) {
                if (l->position + l->thickness >= e->position)
                    return false;
                if (e->position + e->thickness < s->position) {
                    e->next = s;
                    l->next = e;
                    e->prev = l;
                    s->prev = e;
                    return true;
                }
                return false;
            }
            l = s;
        }
        if (l->position + l->thickness < e->position) {
            e->next = nullptr;
            e->prev = l;
            l->next = e;
            return true;
        }
        return false;
    }
    void unlink(Shadow* x)
    {
        if (x == head) {
            head = x->next;
            if (head)
                head->prev = nullptr;
        } else if (!x->next) {
            x->prev->next = nullptr;
        } else {
            x->prev->next = x->next;
            x->next->prev = x->prev;
        }
    }
    Shadow* number(int n)
    {
        if (n < 1)
            return nullptr;
        Shadow* e = head;
        while (e && --n > 0)
            e = e->next;
        return e;
    }
    std::vector<int> ids()
    {
        std::vector<int> out;
        for (Shadow* e = head; e; e = e->next)
            out.push_back(e->id);
        return out;
    }
};

std::vector<int> benchIds()
{
    std::vector<int> out;
    for (const Element* e = bench().head; e; e = e->next)
        out.push_back(std::stoi(e->name));
    return out;
}

TEST_F(Placement, IndexAgreesWithPlainWalk)
{
    // A fixed sequence of insertions, removals and moves (positions on a half-unit grid,
    // thicknesses including 0 and negative ones, so equal positions and touching occur).
    ShadowBench shadow;
    std::vector<Element*> spare;
    const double thicknesses[] = {0.0, 1.5, -2.0, 0.5, 0.0, 4.0};
    int nextId = 1;
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        int op = (step * 7 + step / 11) % 10;
        if (op < 6) {
            double p = ((step * 7919) % 401) * 0.5;
            double t = thicknesses[(step * 31) % 6];
            int id = nextId++;
            Element* e = record(p, t, id);
            shadow.store.push_back(std::make_unique<Shadow>(Shadow{p, t, id}));
            bool expected = shadow.link(shadow.store.back().get());
            ASSERT_EQ(linkElement(e), expected);
            if (!expected)
                releaseElementRecord(e);
        } else if (op < 8) {
            int n = static_cast<int>((step * 13) % (elementCount() + 2));
            Shadow* s = shadow.number(n);
            const Element* e = elementNumber(n);
            ASSERT_EQ(s == nullptr, e == nullptr);
            if (e) {
                shadow.unlink(s);
                releaseElementRecord(unlinkElement(e));
            }
        } else {
            int n = static_cast<int>((step * 17) % (elementCount() + 1)) + 1;
            double p = ((step * 4099) % 401) * 0.5;
            Shadow* s = shadow.number(n);
            const Element* e = elementNumber(n);
            ASSERT_EQ(s == nullptr, e == nullptr);
            if (e) {
                Shadow* before = s->prev;
                Shadow* after = s->next;
                double old = s->position;
                shadow.unlink(s);
                s->position = p;
                bool moved = shadow.link(s);
                if (!moved) {  // back between its old neighbours
                    s->position = old;
                    s->prev = before;
                    s->next = after;
                    if (before) before->next = s; else shadow.head = s;
                    if (after) after->prev = s;
                }
                ASSERT_EQ(moveElementTo(e, p), moved);
            }
        }
        ASSERT_EQ(benchIds(), shadow.ids());
        if (step % 50 == 0)
            expectConsistent();
    }
    expectConsistent();
}

// One operation of a script run on the bench and on the walking shadow alike.
struct Step {
    enum Kind { Insert, Remove, Move } kind;
    double position = 0.0;  // Insert, Move
    double thickness = 0.0; // Insert
    int number = 0;         // Remove, Move
};

// Runs the script on both, comparing every result, and the whole lists every `every` steps.
void runAgainstWalk(const std::vector<Step>& script, ShadowBench& shadow, int& nextId, std::size_t every = 97)
{
    for (std::size_t i = 0; i < script.size(); ++i) {
        const Step& step = script[i];
        SCOPED_TRACE("step " + std::to_string(i));
        if (step.kind == Step::Insert) {
            int id = nextId++;
            Element* e = record(step.position, step.thickness, id);
            shadow.store.push_back(std::make_unique<Shadow>(Shadow{step.position, step.thickness, id}));
            bool expected = shadow.link(shadow.store.back().get());
            ASSERT_EQ(linkElement(e), expected);
            if (!expected)
                releaseElementRecord(e);
        } else if (step.kind == Step::Remove) {
            Shadow* s = shadow.number(step.number);
            const Element* e = elementNumber(step.number);
            ASSERT_EQ(s == nullptr, e == nullptr);
            if (e) {
                ASSERT_EQ(std::stoi(e->name), s->id);
                ASSERT_EQ(numberOfElement(e), static_cast<std::size_t>(step.number));
                shadow.unlink(s);
                releaseElementRecord(unlinkElement(e));
            }
        } else {
            Shadow* s = shadow.number(step.number);
            const Element* e = elementNumber(step.number);
            ASSERT_EQ(s == nullptr, e == nullptr);
            if (e) {
                ASSERT_EQ(std::stoi(e->name), s->id);
                Shadow* before = s->prev;
                Shadow* after = s->next;
                double old = s->position;
                shadow.unlink(s);
                s->position = step.position;
                bool moved = shadow.link(s);
                if (!moved) {
                    s->position = old;
                    s->prev = before;
                    s->next = after;
                    if (before)
                        before->next = s;
                    else
                        shadow.head = s;
                    if (after)
                        after->prev = s;
                }
                ASSERT_EQ(moveElementTo(e, step.position), moved);
            }
        }
        if (i % every == 0 || i + 1 == script.size()) {
            ASSERT_EQ(benchIds(), shadow.ids());
            expectConsistent();
            if (testing::Test::HasFailure())
                return;
        }
    }
}

Step insert(double position, double thickness = 0.0) { return Step{Step::Insert, position, thickness, 0}; }
Step remove(int number) { return Step{Step::Remove, 0.0, 0.0, number}; }
Step move(int number, double position) { return Step{Step::Move, position, 0.0, number}; }

// Scripts with a few thousand elements, so that blocks of the index fill, split, empty and
// merge; no random numbers: the scattered orders come from multiplying by a prime modulo n.
struct ScaleCase {
    const char* what;
    std::vector<Step> (*script)();
};

std::vector<Step> ascendingThenThinnedFromTheFront()
{
    std::vector<Step> out;
    for (int i = 0; i < 4000; ++i)
        out.push_back(insert(2.0 * i));
    // Remove every other element from the front half: blocks there shrink and merge.
    for (int n = 1; n <= 1000; ++n)
        out.push_back(remove(n));
    // Remove a whole stretch, so that some blocks empty and are dropped.
    for (int n = 0; n < 1500; ++n)
        out.push_back(remove(1200));
    return out;
}

std::vector<Step> descendingThenRefilled()
{
    std::vector<Step> out;
    for (int i = 4000; i > 0; --i)
        out.push_back(insert(4.0 * i));
    // Fill the gaps (odd multiples of 2) in a scattered order.
    for (int i = 0; i < 4000; ++i)
        out.push_back(insert(2.0 + 4.0 * ((i * 2971) % 4000)));
    // Every element must now be refused next to a neighbour 2 units away with thickness 2.
    out.push_back(insert(3.0, 1.0));  // ends at 4: touches the element at 4
    out.push_back(insert(1.0, 0.5));  // in front of the head at 2, ends at 1.5
    return out;
}

std::vector<Step> bothEndsAndTheMiddle()
{
    std::vector<Step> out;
    for (int i = 0; i < 3000; ++i) {
        out.push_back(insert(100000.0 + 3.0 * i));   // growing to the right
        out.push_back(insert(100000.0 - 3.0 * (i + 1)));  // growing to the left
        out.push_back(insert(100001.0 + 3.0 * ((i * 7919) % 3000), 0.5));  // into the gaps
    }
    // Remove everything, from scattered numbers, down to an empty bench, then start again.
    for (int left = 9000; left > 0; --left)
        out.push_back(remove(1 + (left * 7) % left));
    for (int i = 0; i < 600; ++i)
        out.push_back(insert(5.0 * ((i * 313) % 600)));
    return out;
}

std::vector<Step> scatteredWithMoves()
{
    std::vector<Step> out;
    for (int i = 0; i < 5000; ++i)
        out.push_back(insert(1.0 * ((i * 7919) % 10007), (i % 5 == 0) ? 0.25 : 0.0));
    for (int i = 0; i < 3000; ++i) {
        int count = 5000 - (i / 3);  // not exact (refusals): a number beyond the end is fine too
        out.push_back(move(1 + (i * 4099) % count, 0.5 * ((i * 6007) % 20011)));
        if (i % 3 == 0)
            out.push_back(remove(1 + (i * 37) % count));
    }
    return out;
}

std::vector<Step> crowdedPositions()
{
    // Positions 1.003^j crowd at the low end of every stretch of the index and clusters of 40
    // a millionth apart stand between gaps of 10^6: a place found from where a key would stand
    // if the keys were evenly spread is far from the true one, in either direction.
    std::vector<Step> out;
    for (int i = 0; i < 4000; ++i)
        out.push_back(insert(std::pow(1.003, (i * 7919) % 4000), (i % 7 == 0) ? 1e-4 : 0.0));
    for (int i = 0; i < 2000; ++i)
        out.push_back(insert(1e7 + 1e6 * ((i * 31) % 50) + 1e-6 * ((i * 17) % 40)));
    return out;
}

std::vector<Step> longRunOfEqualPositions()
{
    // Negative thicknesses let any number of elements stand at 100: each newcomer whose position
    // equals the head's goes in front of it, so the run is in reverse order of arrival.
    std::vector<Step> out;
    out.push_back(insert(200.0));
    out.push_back(insert(50.0));
    for (int i = 0; i < 1500; ++i)
        out.push_back(insert(100.0, -1.0 - (i % 3)));
    // Not the head's position now (50 is): these go behind the run's last, or are refused when
    // that one reaches them.
    out.push_back(insert(100.0, -1.0));
    out.push_back(remove(1));  // the element at 50: 100 is the head's position again
    for (int i = 0; i < 1200; ++i)
        out.push_back(insert(100.0, -2.0));
    // Take elements out of the middle of the run and move some out of it and back in.
    for (int i = 0; i < 600; ++i) {
        out.push_back(remove(1 + (i * 131) % 2000));
        out.push_back(move(1 + (i * 733) % 2000, (i % 2) ? 100.0 : 150.0 + i));
    }
    return out;
}

TEST_F(Placement, IndexAgreesWithPlainWalkAcrossBlocks)
{
    const ScaleCase cases[] = {
        {"ascending, then thinned from the front", ascendingThenThinnedFromTheFront},
        {"descending, then refilled in between", descendingThenRefilled},
        {"both ends and the middle, emptied and started again", bothEndsAndTheMiddle},
        {"scattered, with moves and removals", scatteredWithMoves},
        {"a long run of equal positions", longRunOfEqualPositions},
        {"crowded positions and clusters", crowdedPositions},
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(c.what);
        releaseAllElements();
        ShadowBench shadow;
        int nextId = 1;
        runAgainstWalk(c.script(), shadow, nextId);
        expectConsistent();
        if (HasFailure())
            return;
    }
}

// Cases where positions or sums are NaN or infinite: a position that is not a finite number is
// refused, and otherwise the index must refuse and accept exactly what the walk does (every
// comparison with NaN is false).
struct OddCase {
    const char* what;
    std::vector<std::pair<double, double>> bench;  // linked in this order, all must be accepted
    double position;
    double thickness;
    bool accepted;
};

TEST_F(Placement, NaNAndInfinitiesAsTheWalkTreatsThem)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const OddCase cases[] = {
        {"NaN into an empty bench", {}, nan, 0.0, false},
        {"NaN into a bench", {{10, 0}, {20, 0}}, nan, 0.0, false},
        {"NaN into a bench of one", {{10, 0}}, nan, 0.0, false},
        // 10 + 0 < 15 appends it; its thickness does not matter behind the last.
        {"NaN thickness behind the last", {{10, 0}}, 15.0, nan, true},
        // In front of the head: 5 + NaN < 10 is false.
        {"NaN thickness in front", {{10, 0}}, 5.0, nan, false},
        // Between: 10 + 0 >= 15 is false, 15 + NaN < 30 is false.
        {"NaN thickness between", {{10, 0}, {30, 0}}, 15.0, nan, false},
        // The last has NaN thickness: 15 + NaN < 20 is false.
        {"behind a last of NaN thickness", {{10, 0}, {15, nan}}, 20.0, 0.0, false},
        // Between 10 and the last, 15 of thickness NaN: 10 + 0 >= 12 is false, 12 + 0 < 15.
        {"in front of a last of NaN thickness", {{10, 0}, {15, nan}}, 12.0, 0.0, true},
        {"+inf behind the last", {{10, 0}}, inf, 0.0, false},
        {"-inf in front", {{10, 0}}, -inf, 0.0, false},
        {"+inf of thickness -inf in front of nothing", {{10, 0}}, inf, -inf, false},
        // 1e308 + inf is inf: nothing behind it is free; in front of it 20 + 0 < 1e308.
        {"behind a last of infinite thickness", {{10, 0}, {1e308, inf}}, 1.5e308, 0.0, false},
        {"in front of a last of infinite thickness", {{10, 0}, {1e308, inf}}, 20.0, 0.0, true},
        // A thickness of -inf makes the sum -inf: a finite one behind it is free.
        {"a finite one behind one with thickness -inf", {{10, 0}, {15, -inf}}, 20.0, 0.0, true},
    };
    for (const OddCase& c : cases) {
        SCOPED_TRACE(c.what);
        releaseAllElements();
        ShadowBench shadow;
        int id = 1;
        for (auto [p, t] : c.bench) {
            shadow.store.push_back(std::make_unique<Shadow>(Shadow{p, t, id}));
            ASSERT_TRUE(shadow.link(shadow.store.back().get()));
            ASSERT_TRUE(linkElement(record(p, t, id++)));
        }
        shadow.store.push_back(std::make_unique<Shadow>(Shadow{c.position, c.thickness, id}));
        ASSERT_EQ(shadow.link(shadow.store.back().get()), c.accepted) << "the walk itself";
        Element* e = record(c.position, c.thickness, id);
        EXPECT_EQ(linkElement(e), c.accepted);
        if (!c.accepted)
            releaseElementRecord(e);
        EXPECT_EQ(benchIds(), shadow.ids());
        expectConsistent();
    }
}

TEST_F(Placement, LongBenchChangedAtItsEndsAndInTheMiddle)
{
    for (int i = 1; i <= 2000; ++i)
        ASSERT_TRUE(linkElement(record(10.0 * i, 0.0, i)));
    // Appended behind the last element: counted and numbered.
    Element* extra = record(30000.0, 0.0, 3000);
    ASSERT_TRUE(linkElement(extra));
    EXPECT_EQ(elementCount(), 2001u);
    EXPECT_EQ(elementNumber(2001), extra);
    releaseElementRecord(unlinkElement(extra));
    EXPECT_EQ(elementCount(), 2000u);

    // Element 1000 (at 10000) taken out, and an insertion right there.
    releaseElementRecord(unlinkElement(elementNumber(1000)));
    ASSERT_TRUE(linkElement(record(10003.0, 0.0, 5000)));
    EXPECT_EQ(elementNumber(1000)->position, 10003.0);
    EXPECT_EQ(elementCount(), 2000u);
    expectConsistent();

    // Element 500 (at 5000) and then its neighbour, now number 500 as well.
    releaseElementRecord(unlinkElement(elementNumber(500)));
    const Element* neighbour = elementNumber(500);
    ASSERT_EQ(neighbour->position, 5010.0);
    releaseElementRecord(unlinkElement(neighbour));
    EXPECT_EQ(elementCount(), 1998u);
    EXPECT_EQ(elementNumber(500)->position, 5020.0);
    expectConsistent();

    releaseAllElements();
    EXPECT_EQ(elementCount(), 0u);
    EXPECT_EQ(elementNumber(1), nullptr);
    ASSERT_TRUE(linkElement(record(1.0)));
    expectConsistent();
}

// A bench of so many blocks that the search starts several levels above the blocks' last keys,
// built in a scattered order, thinned in the middle and filled again. 7919 is a prime that does
// not divide n, so i -> 7919 i mod n runs through 0 ... n - 1 once each: the positions
// 4 (7919 i mod n) are the multiples of 4 below 4 n, and element k stands at 4 (k - 1).
TEST_F(Placement, ScatteredBenchOfManyBlocks)
{
    constexpr int n = 80000;
    auto scattered = [](int i, int count) { return static_cast<int>((7919LL * i) % count); };
    auto expectRun = [](int from, int to, double firstPosition) {
        // Numbers from ... to (inclusive) stand 4 apart from firstPosition on, in list order.
        const Element* e = elementNumber(from);
        for (int k = from; k <= to; ++k, e = e->next) {
            ASSERT_NE(e, nullptr);
            ASSERT_EQ(e->position, firstPosition + 4.0 * (k - from)) << "number " << k;
        }
    };
    for (int i = 0; i < n; ++i)
        ASSERT_TRUE(linkElement(record(4.0 * scattered(i, n), 0.0, i)));
    ASSERT_EQ(elementCount(), static_cast<std::size_t>(n));
    expectRun(1, n, 0.0);
    for (int k = 1; k <= n; k += 997) {
        ASSERT_EQ(elementNumber(k)->position, 4.0 * (k - 1));
        ASSERT_EQ(numberOfElement(elementNumber(k)), static_cast<std::size_t>(k));
    }

    // At places all over the bench: a taken position and one that reaches the right neighbour
    // are refused; between two elements the newcomer gets the number behind the left one.
    for (int j : {0, 1, 15, 4095, n / 3, n / 2, n - 2}) {
        SCOPED_TRACE(j);
        Element* taken = record(4.0 * j);
        Element* touching = record(4.0 * j + 1.0, 3.0);
        EXPECT_FALSE(linkElement(taken));
        EXPECT_FALSE(linkElement(touching));
        releaseElementRecord(taken);
        releaseElementRecord(touching);
        Element* between = record(4.0 * j + 2.0, 1.0);
        ASSERT_TRUE(linkElement(between));
        EXPECT_EQ(numberOfElement(between), static_cast<std::size_t>(j + 2));
        EXPECT_EQ(elementNumber(j + 2), between);
        releaseElementRecord(unlinkElement(between));
    }

    // Numbers 20001 ... 60000 taken out from the front of the stretch: blocks there empty and
    // merge; the element at 4 * 60000 follows number 20000.
    for (int i = 0; i < 40000; ++i)
        releaseElementRecord(unlinkElement(elementNumber(20001)));
    ASSERT_EQ(elementCount(), 40000u);
    expectRun(1, 20000, 0.0);
    expectRun(20001, 40000, 4.0 * 60000);

    // The stretch filled again in a scattered order (7919 does not divide 40000 either).
    for (int i = 0; i < 40000; ++i)
        ASSERT_TRUE(linkElement(record(4.0 * (20000 + scattered(i, 40000)), 0.0, i)));
    ASSERT_EQ(elementCount(), static_cast<std::size_t>(n));
    expectRun(1, n, 0.0);
    ASSERT_EQ(numberOfElement(elementNumber(n)), static_cast<std::size_t>(n));
}

TEST_F(Placement, RelinkAtBlockEdgesKeepsThePlace)
{
    // 3000 ascending: an unlinked element at any number, also at the first and last place of
    // a block of the index, goes back to the same number.
    for (int i = 1; i <= 3000; ++i)
        ASSERT_TRUE(linkElement(record(2.0 * i, 0.0, i)));
    for (int n = 1; n <= 3000; ++n) {
        SCOPED_TRACE(n);
        Element* e = unlinkElement(elementNumber(n));
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(elementCount(), 2999u);
        ASSERT_TRUE(relinkElement(e));
        ASSERT_EQ(elementNumber(n), e);
        ASSERT_EQ(numberOfElement(e), static_cast<std::size_t>(n));
        // A refused move (onto the first or second element) also puts it back at its number.
        ASSERT_FALSE(moveElementTo(e, n == 1 ? 4.0 : 2.0));
        ASSERT_EQ(numberOfElement(e), static_cast<std::size_t>(n));
        ASSERT_EQ(elementNumber(n), e);
    }
    expectConsistent();
}

// The bench emptied while an element is off it gives its index memory back; the element's
// old links (none: it was alone) still say "the only one", and it goes back as that.
TEST_F(Placement, RelinkAfterTheBenchWasEmptied)
{
    Element* e = record(100.0);
    ASSERT_TRUE(linkElement(e));
    unlinkElement(e);
    EXPECT_EQ(takeAllElements(), nullptr);
    ASSERT_TRUE(relinkElement(e));
    EXPECT_EQ(elementCount(), 1u);
    EXPECT_EQ(elementNumber(1), e);
    expectConsistent();
}

TEST_F(Placement, RelinkOutOfOrderGoesByPosition)
{
    // Put back with a position that no longer fits between its old neighbours: it is linked in
    // by its position (behind 30), and later insertions do what the walk does on that list.
    ShadowBench shadow;
    int id = 1;
    for (double p : {10.0, 20.0, 30.0}) {
        shadow.store.push_back(std::make_unique<Shadow>(Shadow{p, 0.0, id}));
        shadow.link(shadow.store.back().get());
        ASSERT_TRUE(linkElement(record(p, 0.0, id++)));
    }
    Element* e = unlinkElement(elementNumber(2));
    e->position = 35.0;
    ASSERT_TRUE(relinkElement(e));
    Shadow* s = shadow.number(2);
    shadow.unlink(s);
    s->position = 35.0;
    ASSERT_TRUE(shadow.link(s));
    EXPECT_EQ(benchIds(), (std::vector<int>{1, 3, 2}));
    expectConsistent();
    int nextId = id;
    runAgainstWalk({insert(32.0), insert(33.0), insert(31.0), insert(40.0), insert(36.0), remove(2), insert(34.0)},
                   shadow, nextId, 1);
    expectConsistent();
}

TEST_F(Placement, SplitAtEveryPlace)
{
    // A full stretch of the index split by an insertion at each place in turn.
    for (int k = 0; k < 600; ++k) {
        SCOPED_TRACE(k);
        releaseAllElements();
        for (int i = 0; i < 600; ++i)
            ASSERT_TRUE(linkElement(record(4.0 * i, 0.0, i)));
        // Elements 1 ... k + 1 stand at 0 ... 4 k, so 4 k + 1 becomes number k + 2.
        Element* e = record(4.0 * k + 1.0, 0.0, 1000);
        ASSERT_TRUE(linkElement(e));
        ASSERT_EQ(numberOfElement(e), static_cast<std::size_t>(k + 2));
        ASSERT_EQ(elementNumber(k + 2), e);
        expectConsistent();
        if (HasFailure())
            return;
    }
}

} // namespace

namespace {

// The records exist before the address space is limited, so only the index can run out: each
// insertion is then refused whole (the element unlinked, the bench as before), never thrown
// out of. Insertions in the order 7919 i mod n, which splits blocks all over the index. Exit
// codes of the child: 0 as it should be, 2 memory never ran out, 3 a refusal changed something,
// 4 the bench does not agree with its index afterwards.
TEST_F(Placement, AnIndexWithoutMemoryRefusesTheInsertionAndKeepsTheBench)
{
    if (!addressSpaceLimitsWork)
        GTEST_SKIP() << "no address-space limit under the sanitizer";
    if (!runningOnItsOwn())
        return;
    constexpr std::size_t n = 400000;
    std::vector<Element*> records(n);
    for (std::size_t i = 0; i < n; ++i)
        records[i] = record(2.0 * static_cast<double>((7919 * i) % n));
    int code = inChildWithRoom(2 << 20, [&] {
        std::size_t linked = 0;
        for (; linked < n; ++linked) {
            if (!placementHasRoom())
                break;
            if (!linkElement(records[linked]))
                return 3;
        }
        if (linked == n)
            return 2;
        if (linkElement(records[linked]) || records[linked]->prev || records[linked]->next
            || elementCount() != linked)
            return 3;
        std::size_t walked = 0;
        double last = -1;
        for (const Element* e = bench().head; e; e = e->next, ++walked) {
            if (!(e->position > last) || numberOfElement(e) != walked + 1)
                return 4;
            last = e->position;
        }
        return walked == linked ? 0 : 4;
    });
    EXPECT_EQ(code, 0);
    for (Element* e : records)  // none of them is linked in this process
        releaseElementRecord(e);
}

} // namespace

namespace {

// Records linked together (linkTogether) by the thousand, as a bench file read out of record
// order hands them over. 7919 is a prime dividing none of the counts used, so i -> 7919 i mod n
// runs through 0 ... n - 1 once each: a scattered order without random numbers.
std::size_t scatteredIndex(std::size_t i, std::size_t n) { return (7919 * i) % n; }

// Records at 4 k (k = 0 ... n - 1) in a scattered order, every third one (k divisible by 3)
// 1 thick, so that its right end 4 k + 1 lies in the gap to 4 k + 4.
std::vector<WaitingElement> scatteredRun(std::size_t n)
{
    std::vector<WaitingElement> run;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t k = scatteredIndex(i, n);
        Element* e = record(4.0 * static_cast<double>(k), k % 3 == 0 ? 1.0 : 0.0, static_cast<int>(k));
        run.push_back(WaitingElement{e->position, e});
    }
    return run;
}

// The bench's positions in list order, each element's links agreeing with its neighbours'.
std::vector<double> linkedPositions()
{
    std::vector<double> out;
    const Element* previous = nullptr;
    for (const Element* e = bench().head; e; e = e->next) {
        EXPECT_EQ(e->prev, previous);
        if (e->prev != previous)
            break;
        out.push_back(e->position);
        previous = e;
    }
    return out;
}

void releaseRun(std::vector<WaitingElement>& run)
{
    for (const WaitingElement& w : run)
        releaseElementRecord(w.element);
    run.clear();
}

// Links in `run` a bench of thin elements at 4 k + 2 for the given k (between the run's records
// 4 k and 4 k + 4, clear of a thick one's end 4 k + 1) first, then the run together. The result
// is the bench of both in position order, whichever way the placement goes (a new index when the
// bench is not larger than the run, insertions when it is; in one part or, from 65,536 records,
// in several walked at once): every element at its number, with its neighbours' links, and an
// index that places and refuses as the elements say (a thick one's right end included).
struct TogetherCase {
    const char* what;
    std::size_t records;
    std::vector<std::size_t> benchAt;  // k of each bench element at 4 k + 2
};

TEST_F(Placement, ARunLinkedTogetherIsTheBenchOfLinkingItInPositionOrder)
{
    std::vector<std::size_t> everyFiftieth, quarters, aboutHalf;
    for (std::size_t k = 0; k < 3000; k += 2)
        aboutHalf.push_back(k);
    for (std::size_t k = 0; k < 80000; k += 50)
        everyFiftieth.push_back(k);
    // Around the places where the walk's parts begin (20,000 records each): bench elements just
    // before, at and after them, and in front of and behind the whole run.
    for (std::size_t boundary : {20000, 40000, 60000})
        for (std::size_t k = boundary - 2; k <= boundary + 1; ++k)
            quarters.push_back(k);
    const TogetherCase cases[] = {
        {"an empty bench, one part", 3000, {}},
        {"an empty bench, parts", 80000, {}},
        {"a bench taken into the new index, one part", 3000, aboutHalf},
        {"a bench taken into the new index, parts", 80000, everyFiftieth},
        {"bench elements at the parts' borders", 80000, quarters},
        {"a bench larger than the run: insertions", 1000, aboutHalf},
    };
    for (const TogetherCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> expected;
        for (std::size_t k : c.benchAt)
            ASSERT_TRUE(linkElement(record(4.0 * static_cast<double>(k) + 2.0)));
        std::vector<WaitingElement> run = scatteredRun(c.records);
        const std::size_t ks = std::max(c.records, c.benchAt.empty() ? 0 : c.benchAt.back() + 1);
        for (std::size_t k = 0; k < ks; ++k) {
            if (k < c.records)
                expected.push_back(4.0 * static_cast<double>(k));
            if (std::binary_search(c.benchAt.begin(), c.benchAt.end(), k))
                expected.push_back(4.0 * static_cast<double>(k) + 2.0);
        }
        ASSERT_EQ(linkTogether(run), Together::Linked);
        EXPECT_TRUE(run.empty());
        ASSERT_EQ(linkedPositions(), expected);
        ASSERT_EQ(elementCount(), expected.size());
        for (std::size_t number = 1; number <= expected.size(); number += 997) {
            const Element* e = elementNumber(static_cast<int>(number));
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->position, expected[number - 1]);
            EXPECT_EQ(numberOfElement(e), number);
        }
        // Record k = 3 j is 1 thick: 4 k + 0.5 lies inside it, 4 k + 1.5 between its right end
        // and the next element (at 4 k + 2 or 4 k + 4).
        for (std::size_t k : {std::size_t{0}, std::size_t{3}, c.records / 2 / 3 * 3, (c.records - 1) / 3 * 3}) {
            Element* inside = record(4.0 * static_cast<double>(k) + 0.5);
            EXPECT_FALSE(linkElement(inside)) << k;
            releaseElementRecord(inside);
            EXPECT_TRUE(linkElement(record(4.0 * static_cast<double>(k) + 1.5))) << k;
        }
        Element* last = record(4.0 * static_cast<double>(ks) + 3.0);
        EXPECT_TRUE(linkBehindLast(last) || linkElement(last));
        expectConsistent();
        releaseAllElements();
    }
}

// When one record would be refused linking them one by one, nothing changes: the bench keeps its
// elements and links, `waiting` its records in their order, for the caller to link one by one in
// file order. Record k stands at 4 k (every third 1 thick); each case spoils one of them.
struct SpoiltCase {
    const char* what;
    std::size_t records;
    std::size_t spoilt;   // k
    double position;      // its new position
    double thickness;     // and thickness
};

TEST_F(Placement, ARunWithARecordThatWouldBeRefusedChangesNothing)
{
    const double inf = std::numeric_limits<double>::infinity();
    const SpoiltCase cases[] = {
        {"reaches the next record", 3000, 100, 400, 5},
        {"touches the next record", 3000, 100, 400, 4},
        {"at the place of another", 3000, 100, 404, 0},
        {"on the bench element at 2", 3000, 7, 2, 0},
        {"reaches the bench element at 2", 3000, 0, 0, 2},
        {"at an infinite position", 3000, 5, inf, 0},
        // 80,000 records are walked in four parts of 20,000: the last record of one part and
        // the first of the next meet only where the parts are joined.
        {"reaches the first record of the next part", 80000, 19999, 79996, 4.5},
        {"reaches the next record inside a part", 80000, 30001, 120004, 4.5},
    };
    for (const SpoiltCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(linkElement(record(2.0)));
        ASSERT_TRUE(linkElement(record(-10.0)));
        std::vector<WaitingElement> run = scatteredRun(c.records);
        for (WaitingElement& w : run)
            if (w.position == 4.0 * static_cast<double>(c.spoilt)) {
                w.element->position = w.position = c.position;
                w.element->thickness = c.thickness;
            }
        const std::vector<WaitingElement> before = run;
        EXPECT_EQ(linkTogether(run), Together::OneByOne);
        EXPECT_EQ(linkedPositions(), (std::vector<double>{-10.0, 2.0}));
        expectConsistent();
        ASSERT_EQ(run.size(), before.size());
        bool same = true;
        for (std::size_t i = 0; i < run.size(); ++i)
            same = same && run[i].element == before[i].element && run[i].position == before[i].position;
        EXPECT_TRUE(same);
        releaseRun(run);
        releaseAllElements();
    }
}

// The index runs out of memory while a run is linked together (its records exist before the
// address space is limited): the records are then linked one by one in position order as far as
// memory goes, the bench's elements stay, and the rest is handed back in position order. 200,000
// records at 4 k and as many bench elements at 4 k + 2: the sort's tables take 6.4 MB, a new
// index for both 7 MB. The rooms go from too little for the tables (nothing changes) to enough
// for all. Exit codes of the child: 10 + the outcome when the bench and the rest are right, 3 not.
TEST_F(Placement, ARunLinkedTogetherWhenMemoryRunsOut)
{
    if (!addressSpaceLimitsWork)
        GTEST_SKIP() << "no address-space limit under the sanitizer";
    if (!runningOnItsOwn())
        return;
    constexpr std::size_t n = 200000;
    std::vector<std::size_t> benchAt;
    for (std::size_t k = 0; k < n; ++k)
        benchAt.push_back(k);
    std::vector<bool> seen(3, false);
    for (std::size_t megabytes : {2, 6, 8, 10, 12, 14, 16, 18, 20, 24, 32, 64}) {
        SCOPED_TRACE(std::to_string(megabytes) + " MB");
        for (std::size_t k : benchAt) {
            Element* e = record(4.0 * static_cast<double>(k) + 2.0);
            ASSERT_TRUE(linkBehindLast(e) || linkElement(e));
        }
        std::vector<WaitingElement> run = scatteredRun(n);
        run.reserve(n + 1);  // the room the caller's table has
    int code = inChildWithRoom(megabytes << 20, [&] {
            const Together outcome = linkTogether(run);
            // Checked without allocating: the child has no memory to spare.
            std::size_t records = 0, benchElements = 0, walked = 0;
            bool right = true;
            const Element* previous = nullptr;
            for (const Element* e = bench().head; e && right; previous = e, e = e->next, ++walked) {
                right = e->prev == previous;
                if (std::fmod(e->position, 4.0) == 0.0)
                    right = right && e->position == 4.0 * static_cast<double>(records++);
                else
                    ++benchElements;
            }
            right = right && walked == elementCount() && benchElements == benchAt.size();
            switch (outcome) {
            case Together::OneByOne:
                right = right && records == 0 && run.size() == n;
                break;
            case Together::Linked:
                right = right && records == n && run.empty();
                break;
            case Together::Partly:
                right = right && records > 0 && records + run.size() == n;
                for (std::size_t i = 0; right && i < run.size(); ++i)
                    right = run[i].position == 4.0 * static_cast<double>(records + i) && run[i].element->position == run[i].position;
                break;
            }
            return right ? 10 + static_cast<int>(outcome) : 3;
        });
        ASSERT_GE(code, 10) << "code " << code;
        seen[static_cast<std::size_t>(code - 10)] = true;
        releaseRun(run);
        releaseAllElements();
    }
    EXPECT_TRUE(seen[static_cast<std::size_t>(Together::Partly)]) << "memory never ran out in the middle";
    EXPECT_TRUE(seen[static_cast<std::size_t>(Together::Linked)]);
    EXPECT_TRUE(seen[static_cast<std::size_t>(Together::OneByOne)]);
}

} // namespace

namespace {

// Element numbers are found through the sums of the blocks' sizes kept per group of 16 blocks and
// per group of 16 groups (and so on up); every change of a block's size, every block added,
// dropped or merged must reach them. A bench of 120,000 elements at 4 k (k = 0 ... n - 1) built in
// a scattered order has about 700 blocks (about two thirds full): groups on two levels. Every
// element's number is checked against a walk of the list, after the build, after taking out
// every element in a stretch of 40,000 and every third one elsewhere (blocks shrink, empty,
// merge) and after filling the stretch again behind a few in order (blocks split).
TEST_F(Placement, NumbersAgreeWithTheListAcrossSummaryLevels)
{
    constexpr std::size_t n = 120000;
    auto expectNumbers = [](const char* when) {
        SCOPED_TRACE(when);
        std::size_t number = 0;
        bool agree = true;
        for (const Element* e = bench().head; e && agree; e = e->next) {
            ++number;
            agree = elementNumber(static_cast<int>(number)) == e && numberOfElement(e) == number;
        }
        EXPECT_TRUE(agree) << "at number " << number;
        EXPECT_EQ(number, elementCount());
        EXPECT_EQ(elementNumber(static_cast<int>(number + 1)), nullptr);
    };
    for (std::size_t i = 0; i < n; ++i)
        ASSERT_TRUE(linkElement(record(4.0 * static_cast<double>(scatteredIndex(i, n)))));
    expectNumbers("built");
    for (int k = 0; k < 40000; ++k)
        releaseElementRecord(unlinkElement(elementNumber(30001)));
    for (int number = 3; number <= static_cast<int>(elementCount()); number += 2)
        releaseElementRecord(unlinkElement(elementNumber(number)));
    expectNumbers("thinned");
    // k from 30,000 on was taken out: 4 k for k = 30,000 ... 69,999 goes back in ascending order.
    for (std::size_t k = 30000; k < 70000; ++k)
        ASSERT_TRUE(linkElement(record(4.0 * static_cast<double>(k))));
    expectNumbers("filled");
}

} // namespace
