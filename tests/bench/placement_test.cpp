#include "bench/placement.h"

#include "bench/model.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Every test starts and ends with an empty bench and no live records.
class Placement : public ::testing::Test {
protected:
    void SetUp() override
    {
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
    for (Element* e = bench().head; e; e = e->next)
        out.push_back(e->position);
    return out;
}

// Links are consistent both ways and the index agrees with the list.
void expectConsistent()
{
    std::vector<Element*> forward;
    Element* previous = nullptr;
    for (Element* e = bench().head; e; e = e->next) {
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

TEST_F(Placement, ListBuiltByHandIsFollowed)
{
    // Another module links records by hand: the index notices and follows the list.
    Element* a = record(10.0);
    Element* b = record(20.0);
    a->next = b;
    b->prev = a;
    bench().head = a;
    EXPECT_EQ(elementCount(), 2u);
    EXPECT_EQ(elementNumber(2), b);
    Element* c = record(15.0);
    ASSERT_TRUE(linkElement(c));
    EXPECT_EQ(elementNumber(2), c);
    expectConsistent();

    // Out of order by hand: numbers still follow the list.
    releaseAllElements();
    Element* x = record(30.0);
    Element* y = record(20.0);
    x->next = y;
    y->prev = x;
    bench().head = x;
    EXPECT_EQ(elementNumber(1), x);
    EXPECT_EQ(elementNumber(2), y);
    EXPECT_EQ(elementCount(), 2u);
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
    for (Element* e = bench().head; e; e = e->next)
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
            Element* e = elementNumber(n);
            ASSERT_EQ(s == nullptr, e == nullptr);
            if (e) {
                shadow.unlink(s);
                unlinkElement(e);
                releaseElementRecord(e);
            }
        } else {
            int n = static_cast<int>((step * 17) % (elementCount() + 1)) + 1;
            double p = ((step * 4099) % 401) * 0.5;
            Shadow* s = shadow.number(n);
            Element* e = elementNumber(n);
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

} // namespace
