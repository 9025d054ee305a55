// The light path: the first element met, the walk's planes, distances, directions and matrices,
// the passage limit, and the matrix arithmetic with aliased results.
#include "bench/lightpath.h"

#include "bench/model.h"
#include "bench/placement.h"
#include "support/memorylimit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

class LightPath : public testing::Test {
protected:
    void SetUp() override
    {
        releaseAllElements();
        resetModel();
    }
    void TearDown() override { releaseAllElements(); }

    // An element record, not yet on the bench.
    Element* record(double position, double thickness = 0.0, int16_t factor = 1, std::string name = "")
    {
        Element* e = newElementRecord();
        e->position = position;
        e->thickness = thickness;
        e->directionFactor = factor;
        e->halfAperture = 25.0;
        // Full matrices, forward and backward told apart by their first entry.
        e->matrixForward = RayMatrix{2.0, 1.0, 0.5, 1.0};
        e->matrixBackward = RayMatrix{3.0, 1.0, 0.5, 1.0};
        e->name = name;
        return e;
    }

    // An element on the bench; elements are added from left to right.
    const Element* add(double position, double thickness = 0.0, int16_t factor = 1, std::string name = "")
    {
        Element* e = record(position, thickness, factor, name);
        EXPECT_TRUE(linkElement(e));
        return e;
    }
};

struct Passage {
    std::string name;
    int direction, directionAfter;
    double entry, exit, distance;
    bool forwardMatrix;
};

std::vector<Passage> walk(double source, int direction, int64_t limit = lightPathPassageLimit,
                          PathEnd* end = nullptr)
{
    setLightSourcePosition(source);
    setLightDirection(direction);
    std::vector<Passage> out;
    PathEnd result = walkLightPath(
        [&](const PathPassage& p) {
            out.push_back({p.element->name, p.direction, p.directionAfter, p.entryPlane, p.exitPlane,
                           p.distance, p.matrix.a == 2.0});
            return true;
        },
        limit);
    if (end)
        *end = result;
    return out;
}

// ---- firstElementInPath -------------------------------------------------------------------

struct FirstCase {
    const char* what;
    double source;
    int direction;
    const char* expected;  // name of the element, "" for none
};

TEST_F(LightPath, FirstElementInPath)
{
    // Elements: a at 0 (thin), b at 100 (thickness 20, so it reaches to 120), c at 200.
    add(0.0, 0.0, 1, "a");
    add(100.0, 20.0, 1, "b");
    add(200.0, 0.0, 1, "c");
    const FirstCase cases[] = {
        {"right, source left of all", -50.0, 1, "a"},
        {"right, source at an element's position", 100.0, 1, "b"},
        {"right, source inside b: b starts left of it and is not met", 110.0, 1, "c"},
        {"right, source right of all", 250.0, 1, ""},
        {"left, source right of all", 250.0, -1, "c"},
        {"left, source at b's left end: b reaches past it and is not met", 100.0, -1, "a"},
        {"left, source inside b: b reaches past it and is not met", 110.0, -1, "a"},
        {"left, source at b's right end", 120.0, -1, "b"},
        {"left, source just left of b's right end", 119.999, -1, "a"},
        {"left, source between a and b", 50.0, -1, "a"},
        {"left, source left of all", -50.0, -1, ""},
        {"left, source at the first element", 0.0, -1, "a"},
    };
    for (const FirstCase& c : cases) {
        setLightSourcePosition(c.source);
        setLightDirection(c.direction);
        const Element* first = firstElementInPath();
        EXPECT_EQ(first ? first->name : std::string(), c.expected) << c.what;
    }
}

TEST_F(LightPath, EmptyBenchHasNoFirstElementAndNoPassage)
{
    EXPECT_EQ(firstInPath(currentLightPath(), 0.0, 1), noElement);
    EXPECT_EQ(firstInPath(currentLightPath(), 0.0, -1), noElement);
    PathEnd end = PathEnd::Stopped;
    EXPECT_TRUE(walk(0.0, 1, lightPathPassageLimit, &end).empty());
    EXPECT_EQ(end, PathEnd::Ended);
}

// ---- the walk -----------------------------------------------------------------------------

TEST_F(LightPath, RunningRightThroughAThickElement)
{
    // Source 10; a at 30 thickness 5 (30 ... 35), b at 60 thin.
    add(30.0, 5.0, 1, "a");
    add(60.0, 0.0, 1, "b");
    PathEnd end = PathEnd::Stopped;
    std::vector<Passage> p = walk(10.0, 1, lightPathPassageLimit, &end);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(end, PathEnd::Ended);
    EXPECT_EQ(p[0].name, "a");
    EXPECT_DOUBLE_EQ(p[0].entry, 30.0);
    EXPECT_DOUBLE_EQ(p[0].exit, 35.0);
    EXPECT_DOUBLE_EQ(p[0].distance, 20.0);
    EXPECT_TRUE(p[0].forwardMatrix);
    EXPECT_EQ(p[0].direction, 1);
    EXPECT_EQ(p[0].directionAfter, 1);
    // From the exit plane 35 to 60.
    EXPECT_DOUBLE_EQ(p[1].distance, 25.0);
}

TEST_F(LightPath, RunningLeftEntersAtTheRightEnd)
{
    // Light left from 65, 5 right of a thick element from 50 to 60: entry plane 60, distance 5.
    add(0.0, 0.0, 1, "a");
    add(50.0, 10.0, 1, "b");
    std::vector<Passage> p = walk(65.0, -1);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].name, "b");
    EXPECT_DOUBLE_EQ(p[0].entry, 60.0);
    EXPECT_DOUBLE_EQ(p[0].exit, 50.0);
    EXPECT_DOUBLE_EQ(p[0].distance, 5.0);
    EXPECT_FALSE(p[0].forwardMatrix);
    EXPECT_EQ(p[1].name, "a");
    EXPECT_DOUBLE_EQ(p[1].distance, 50.0);
    EXPECT_EQ(p[1].direction, -1);
}

TEST_F(LightPath, MirrorTurnsThePathBackPastTheSource)
{
    // Source 0 running right: a at -64, b at 32, mirror m at 64. Path b, m, b (backward), a.
    add(-64.0, 0.0, 1, "a");
    add(32.0, 0.0, 1, "b");
    add(64.0, 0.0, -1, "m");
    std::vector<Passage> p = walk(0.0, 1);
    ASSERT_EQ(p.size(), 4u);
    const char* names[] = {"b", "m", "b", "a"};
    const double distances[] = {32.0, 32.0, 32.0, 96.0};
    const int directions[] = {1, 1, -1, -1};
    const int after[] = {1, -1, -1, -1};
    const bool forward[] = {true, true, false, false};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(p[i].name, names[i]) << i;
        EXPECT_DOUBLE_EQ(p[i].distance, distances[i]) << i;
        EXPECT_EQ(p[i].direction, directions[i]) << i;
        EXPECT_EQ(p[i].directionAfter, after[i]) << i;
        EXPECT_EQ(p[i].forwardMatrix, forward[i]) << i;
    }
}

TEST_F(LightPath, ReversingThickElementsSendTheLightBackFromTheirEntryPlane)
{
    // Lens a at 50, a reversing element m from 100 to 110, lens b at 150. From 0 running right
    // the light enters m at 100 and leaves it there: back to a over 50, not 60. From 200
    // running left it enters m at its right face 110 and leaves there to the right, 40 to b.
    add(50.0, 0.0, 1, "a");
    add(100.0, 10.0, -1, "m");
    add(150.0, 0.0, 1, "b");
    struct Case {
        double source;
        int direction;
        std::vector<Passage> expected;
    };
    const Case cases[] = {
        {0.0, 1, {{"a", 1, 1, 50, 50, 50, true}, {"m", 1, -1, 100, 100, 50, true}, {"a", -1, -1, 50, 50, 50, false}}},
        {200.0, -1,
         {{"b", -1, -1, 150, 150, 50, false}, {"m", -1, 1, 110, 110, 40, false}, {"b", 1, 1, 150, 150, 40, true}}},
    };
    for (const Case& c : cases) {
        std::vector<Passage> p = walk(c.source, c.direction);
        ASSERT_EQ(p.size(), c.expected.size());
        for (std::size_t i = 0; i < p.size(); ++i) {
            const Passage& x = c.expected[i];
            EXPECT_EQ(p[i].name, x.name) << c.source << " " << i;
            EXPECT_EQ(p[i].direction, x.direction) << c.source << " " << i;
            EXPECT_EQ(p[i].directionAfter, x.directionAfter) << c.source << " " << i;
            EXPECT_EQ(p[i].entry, x.entry) << c.source << " " << i;
            EXPECT_EQ(p[i].exit, x.exit) << c.source << " " << i;
            EXPECT_EQ(p[i].distance, x.distance) << c.source << " " << i;
            EXPECT_EQ(p[i].forwardMatrix, x.forwardMatrix) << c.source << " " << i;
        }
    }
}

TEST_F(LightPath, MirrorPairEndsAtThePassageLimit)
{
    add(0.0, 0.0, -1, "left");
    add(100.0, 0.0, -1, "right");
    PathEnd end = PathEnd::Ended;
    std::vector<Passage> p = walk(50.0, 1, 7, &end);
    EXPECT_EQ(end, PathEnd::Limit);
    ASSERT_EQ(p.size(), 7u);
    EXPECT_EQ(p[0].name, "right");
    EXPECT_DOUBLE_EQ(p[0].distance, 50.0);
    EXPECT_EQ(p[1].name, "left");
    EXPECT_DOUBLE_EQ(p[1].distance, 100.0);
    EXPECT_EQ(p[6].name, "right");
}

// Which paths end: light turns only at reversing elements (r) and walks on to the neighbour,
// so it is held for ever exactly when it turns twice; a path that ends passes each element at
// most twice, and the passage limit must never cut it short.
struct EndCase {
    const char* what;
    const char* bench;  // one letter per element at 10, 20, 30, ...: r reverses, l does not
    double source;
    int direction;
    bool endless;
    const char* passages;  // the elements met, in order, up to 8 of them
};

TEST_F(LightPath, APathEndsUnlessItTurnsTwice)
{
    const EndCase cases[] = {
        {"no reversing element", "llll", 0.0, 1, false, "0123"},
        {"one mirror ahead: there and back", "llrl", 0.0, 1, false, "01210"},
        {"mirror behind the source only", "rll", 15.0, 1, false, "12"},
        {"mirrors at both ends, source between", "rllr", 15.0, 1, true, "12321012"},
        {"mirrors at both ends, running left", "rllr", 35.0, -1, true, "21012321"},
        {"source right of both mirrors, running left: turned at the first, out", "rlr", 45.0, -1, false, "2"},
        {"the first element met is a mirror, another lies behind the source", "rlr", 25.0, 1, true, "21012101"},
        {"source right of both mirrors, running right: nothing met", "rlr", 45.0, 1, false, ""},
        {"source left of both mirrors, running left: nothing met", "rlr", 5.0, -1, false, ""},
        {"the first element met is a mirror, the other lies beyond it", "lrlr", 15.0, 1, false, "10"},
        {"two mirrors side by side ahead: the light turns at the first", "llrr", 0.0, 1, false, "01210"},
        {"running left onto a mirror with another behind the source", "rlllr", 25.0, -1, true, "10123432"},
    };
    for (const EndCase& c : cases) {
        releaseAllElements();
        std::string bench = c.bench;
        for (std::size_t i = 0; i < bench.size(); ++i)
            add(10.0 * (i + 1), 0.0, bench[i] == 'r' ? -1 : 1, std::string(1, static_cast<char>('0' + i)));
        const ::LightPath& path = currentLightPath();
        const std::size_t first = firstInPath(path, c.source, c.direction);
        EXPECT_EQ(pathEndless(path, first, c.direction), c.endless) << c.what;
        // A limit of 3 cuts every endless path short and must leave every other one alone.
        PathEnd end = PathEnd::Stopped;
        std::vector<Passage> p = walk(c.source, c.direction, 3, &end);
        EXPECT_EQ(end, c.endless ? PathEnd::Limit : PathEnd::Ended) << c.what;
        std::vector<Passage> longer = walk(c.source, c.direction, 8);
        std::string names;
        for (const Passage& q : longer)
            names += q.name;
        EXPECT_EQ(names, c.passages) << c.what;
        if (!c.endless) {
            EXPECT_EQ(p.size(), longer.size()) << c.what;
        }
    }
}

TEST_F(LightPath, VisitorStopsTheWalk)
{
    add(10.0);
    add(20.0);
    add(30.0);
    setLightSourcePosition(0.0);
    int visits = 0;
    PathEnd end = walkLightPath([&](const PathPassage&) { return ++visits < 2; });
    EXPECT_EQ(end, PathEnd::Stopped);
    EXPECT_EQ(visits, 2);
}

// ---- the copy of the path data -------------------------------------------------------------

bool sameBits(double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; }

bool sameMatrix(const RayMatrix& m, const RayMatrix& n)
{
    return sameBits(m.a, n.a) && sameBits(m.b, n.b) && sameBits(m.c, n.c) && sameBits(m.d, n.d);
}

TEST_F(LightPath, TheWalkHandsOnEveryMatrixAndPlaneBitForBit)
{
    // Matrices close to the lens form [1 0; c 1] that must not be taken for it, and values a
    // careless copy would change: -0, NaN, infinities, a thickness of -0.
    const double nan = std::nan("");
    struct Case {
        const char* what;
        RayMatrix forward, backward;
        double thickness;
    };
    const Case cases[] = {
        {"lens form both ways", {1, 0, -0.1, 1}, {1, 0, -0.1, 1}, 0.0},
        {"lens form, other backward", {1, 0, -0.1, 1}, {1, 0, 0.2, 1}, 0.0},
        {"-0 where the lens form has +0", {1, -0.0, -0.1, 1}, {1, -0.0, -0.1, 1}, 0.0},
        {"-0 as c", {1, 0, -0.0, 1}, {1, 0, 0.0, 1}, 0.0},
        {"NaN as c", {1, 0, nan, 1}, {1, 0, nan, 1}, 0.0},
        {"full forward, lens-form backward", {0.5, 3, -0.1, 2}, {1, 0, 4, 1}, 7.5},
        {"full both, infinite entries", {HUGE_VAL, 0, 1, -HUGE_VAL}, {1, nan, 0, 1}, -2.0},
        {"thickness -0", {1, 0, 1, 1}, {1, 0, 1, 1}, -0.0},
    };
    const Element* mirror = nullptr;
    std::vector<const Element*> elements;
    double position = 10.0;
    for (const Case& c : cases) {
        Element* e = record(position, c.thickness, 1, c.what);
        e->matrixForward = c.forward;
        e->matrixBackward = c.backward;
        ASSERT_TRUE(linkElement(e));
        elements.push_back(e);
        position += 20.0;
    }
    mirror = add(position, 0.0, -1, "mirror");
    setLightSourcePosition(0.0);
    setLightDirection(1);
    std::vector<PathPassage> passages;
    walkLightPath([&](const PathPassage& p) {
        passages.push_back(p);
        return true;
    });
    ASSERT_EQ(passages.size(), 2 * elements.size() + 1);
    EXPECT_EQ(passages[elements.size()].element, mirror);
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const Element& e = *elements[i];
        const PathPassage& there = passages[i];
        const PathPassage& back = passages[passages.size() - 1 - i];
        EXPECT_EQ(there.element, &e);
        EXPECT_EQ(back.element, &e);
        EXPECT_TRUE(sameMatrix(there.matrix, e.matrixForward)) << e.name;
        EXPECT_TRUE(sameMatrix(back.matrix, e.matrixBackward)) << e.name;
        EXPECT_TRUE(sameBits(there.exitPlane, e.position + e.thickness)) << e.name;
        EXPECT_TRUE(sameBits(back.entryPlane, e.position + e.thickness)) << e.name;
        EXPECT_TRUE(sameBits(back.exitPlane, e.position + e.thickness - e.thickness)) << e.name;
        EXPECT_EQ(there.halfAperture, e.halfAperture);
    }
}

TEST_F(LightPath, TheWalkSeesEveryChangeOfTheBench)
{
    setLightSourcePosition(0.0);
    auto names = [] {
        std::string out;
        walkLightPath([&](const PathPassage& p) {
            out += p.element->name;
            return true;
        });
        return out;
    };
    const Element* a = add(10.0, 0.0, 1, "a");
    const Element* b = add(20.0, 0.0, 1, "b");
    EXPECT_EQ(names(), "ab");
    ASSERT_TRUE(moveElementTo(a, 30.0));
    EXPECT_EQ(names(), "ba");
    Element* out = unlinkElement(b);
    EXPECT_EQ(names(), "a");
    ASSERT_TRUE(relinkElement(out));
    EXPECT_EQ(names(), "ba");
    add(5.0, 0.0, 1, "c");
    EXPECT_EQ(names(), "cba");
    // An element changed while it is off the bench is seen as it is linked again.
    Element* turned = unlinkElement(a);
    turned->directionFactor = -1;
    ASSERT_TRUE(relinkElement(turned));
    EXPECT_EQ(names(), "cbabc");
    releaseAllElements();
    EXPECT_EQ(names(), "");
    add(1.0, 0.0, 1, "x");
    add(2.0, 0.0, 1, "y");
    EXPECT_EQ(names(), "xy");
    releaseAllElements();
    EXPECT_EQ(names(), "");
}

// ---- matrix arithmetic --------------------------------------------------------------------

TEST(MatrixArithmetic, ProductWithTheResultAliasingAnOperand)
{
    const RayMatrix p{1.0, 2.0, 3.0, 4.0};
    const RayMatrix q{5.0, 6.0, 7.0, 8.0};
    // P·Q = [1*5+2*7, 1*6+2*8; 3*5+4*7, 3*6+4*8] = [19, 22; 43, 50].
    RayMatrix r = q;
    multiplyMatrices(p, r, r);
    EXPECT_EQ(r.a, 19.0);
    EXPECT_EQ(r.b, 22.0);
    EXPECT_EQ(r.c, 43.0);
    EXPECT_EQ(r.d, 50.0);
    r = p;
    multiplyMatrices(r, q, r);
    EXPECT_EQ(r.a, 19.0);
    EXPECT_EQ(r.d, 50.0);
    // P·P = [1+6, 2+8; 3+12, 6+16] = [7, 10; 15, 22].
    r = p;
    multiplyMatrices(r, r, r);
    EXPECT_EQ(r.a, 7.0);
    EXPECT_EQ(r.b, 10.0);
    EXPECT_EQ(r.c, 15.0);
    EXPECT_EQ(r.d, 22.0);
}

TEST(MatrixArithmetic, ApplyWithTheResultAliasingTheVector)
{
    // [1 2; 3 4]·(5, 6) = (17, 39).
    RayVector v{5.0, 6.0};
    applyMatrix(RayMatrix{1.0, 2.0, 3.0, 4.0}, v, v);
    EXPECT_EQ(v.height, 17.0);
    EXPECT_EQ(v.angle, 39.0);
}

TEST(MatrixArithmetic, PassageIsElementTimesFreeSpaceTimesProduct)
{
    // M·F(2)·S with M = [1 0; -0.5 1], S = [1 1; 0 1]:
    // M·F(2) = [1, 2; -0.5, 0], times S = [1, 3; -0.5, -0.5].
    RayMatrix s{1.0, 1.0, 0.0, 1.0};
    multiplyPassage(RayMatrix{1.0, 0.0, -0.5, 1.0}, 2.0, s);
    EXPECT_EQ(s.a, 1.0);
    EXPECT_EQ(s.b, 3.0);
    EXPECT_EQ(s.c, -0.5);
    EXPECT_EQ(s.d, -0.5);
}

TEST(MatrixArithmetic, FiniteTest)
{
    EXPECT_TRUE(matrixFinite(RayMatrix{1e308, -1e308, 0.0, -0.0}));
    EXPECT_FALSE(matrixFinite(RayMatrix{1.0, HUGE_VAL, 0.0, 1.0}));
    EXPECT_FALSE(matrixFinite(RayMatrix{1.0, 0.0, -HUGE_VAL, 1.0}));
    EXPECT_FALSE(matrixFinite(RayMatrix{1.0, 0.0, 0.0, std::nan("")}));
}

} // namespace

namespace {

// 200,000 lenses 10 units apart: their path copy takes about 11 MB (a pointer, four reals, a
// flag byte and an index per element), far more than the 2 MB of address space the child gets
// after the bench is built. The copy is refused, the bench is left as it is, and the copy is
// made once memory allows (back in the parent, where the bench is the same). Exit codes: 0 as
// it should be, 1 the copy was claimed or not empty, 2 the bench changed.
TEST_F(LightPath, ACopyThatMemoryCannotHoldIsRefusedAndTheBenchStays)
{
    if (!addressSpaceLimitsWork)
        GTEST_SKIP() << "no address-space limit under the sanitizer";
    if (!runningOnItsOwn())
        return;
    constexpr int count = 200000;
    for (int i = 1; i <= count; ++i) {
        Element* e = newElementRecord();
        e->position = 10.0 * i;
        e->halfAperture = 5.0;
        e->matrixForward = e->matrixBackward = RayMatrix{1.0, 0.0, -0.1, 1.0};
        ASSERT_TRUE(linkElement(e));
    }
    resetLightPath();
    int code = inChildWithRoom(2 << 20, [] {
        if (lightPathAvailable() || !currentLightPath().flags.empty())
            return 1;
        return elementCount() == count && firstElementInPath() == nullptr ? 0 : 2;
    });
    EXPECT_EQ(code, 0);
    ASSERT_TRUE(lightPathAvailable());
    EXPECT_EQ(currentLightPath().flags.size(), std::size_t{count});
}

} // namespace

namespace {

// Everything a walk reads, compared between two copies.
void expectSameCopy(const ::LightPath& a, const ::LightPath& b)
{
    EXPECT_EQ(a.elements, b.elements);
    EXPECT_EQ(a.flags, b.flags);
    EXPECT_EQ(a.position, b.position);
    EXPECT_EQ(a.thickness, b.thickness);
    EXPECT_EQ(a.halfAperture, b.halfAperture);
    EXPECT_EQ(a.forwardC, b.forwardC);
    EXPECT_EQ(a.backwardC, b.backwardC);
    EXPECT_EQ(a.fullIndex, b.fullIndex);
    EXPECT_EQ(a.reversing, b.reversing);
    ASSERT_EQ(a.full.size(), b.full.size());
}

// The shared copy after moves of every kind is the copy made afresh: a move between the same
// neighbours (which the copy follows by one position), one past a neighbour, a refused one, and
// a second move in place after an insertion.
TEST_F(LightPath, TheCopyFollowsEveryMove)
{
    const double places[] = {10, 20, 30, 40};
    std::vector<Element*> es;
    for (double x : places) {
        es.push_back(record(x, x == 30 ? 2.0 : 0.0, x == 40 ? -1 : 1));
        ASSERT_TRUE(linkElement(es.back()));
    }
    struct Step {
        const char* what;
        int element;
        double to;
    };
    const Step steps[] = {
        {"in place, between 10 and 30", 1, 25},
        {"in place, the thick one", 2, 33},
        {"past a neighbour", 0, 27},
        {"refused: onto the thick one", 3, 34},
        {"in place again, the mirror", 3, 60},
    };
    currentLightPath();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        moveElementTo(es[static_cast<std::size_t>(step.element)], step.to);
        ::LightPath fresh;
        buildLightPath(bench(), fresh);
        expectSameCopy(currentLightPath(), fresh);
    }
    ASSERT_TRUE(linkElement(record(100)));
    moveElementTo(es[1], 26);
    ::LightPath fresh;
    buildLightPath(bench(), fresh);
    expectSameCopy(currentLightPath(), fresh);
}

} // namespace
