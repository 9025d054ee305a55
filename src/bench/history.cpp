#include "bench/history.h"

#include "bench/placement.h"
#include "platform/resets.h"

#include <bit>
#include <cassert>
#include <deque>
#include <utility>
#include <variant>
#include <vector>

namespace {

// Each change is kept as what the other state of it holds, so that undoing and redoing are the
// same swap: applied to the state after the change it gives the state before, and again applied
// the state after.

// An element that one state has on the bench and the other not. `held` is true while it is
// off the bench: then the history owns its record.
struct Presence {
    Element* element;
    bool held;
};
// An element's other position.
struct Move {
    const Element* element;
    double position;
};
struct SceneSwap {
    SceneSettings scene;
};
struct VectorSwap {
    VectorTable vectors;
    int16_t count;
};
struct BeamSwap {
    GaussBeamSettings settings;
};
// The other state's whole bench, as the chain of its records (owned while off the bench).
struct BenchSwap {
    Element* chain;
};
using Change = std::variant<Presence, Move, SceneSwap, VectorSwap, BeamSwap, BenchSwap>;

struct Step {
    std::string what;
    std::vector<Change> changes;
    uint64_t state = 0;      // the state this step leads to
    uint64_t stateBefore = 0;
    std::size_t held = 0;    // records its changes own now
};

std::deque<Step> done;       // oldest first
std::deque<Step> undone;     // the newest undo last
uint64_t theState = 0;
uint64_t nextState = 1;
uint64_t savedState = 0;
std::size_t heldRecords = 0;
bool grouping = false;
bool groupDropped = false;  // its kept records had to go: it makes no step
Step group;

// The same number to the bit: a typed -0 in place of 0 is a change, as the stored bytes show.
bool sameNumber(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

std::size_t chainLength(const Element* e)
{
    std::size_t n = 0;
    for (; e; e = e->next)
        ++n;
    return n;
}

void releaseChain(Element* e)
{
    while (e) {
        Element* next = const_cast<Element*>(e->next);
        releaseElementRecord(e);
        e = next;
    }
}

// Releases what a step that is forgotten still owns.
void forget(Step& step)
{
    for (Change& change : step.changes) {
        if (Presence* p = std::get_if<Presence>(&change); p && p->held) {
            releaseElementRecord(p->element);
            p->held = false;
        } else if (BenchSwap* b = std::get_if<BenchSwap>(&change)) {
            releaseChain(b->chain);
            b->chain = nullptr;
        }
    }
    heldRecords -= step.held;
    step.held = 0;
}

// Puts a chain of records back on the (empty) bench in its order.
void linkChain(Element* e)
{
    while (e) {
        Element* next = const_cast<Element*>(e->next);
        [[maybe_unused]] const bool linked = linkElement(e);
        assert(linked && "a chain that stood on the bench fits on it again");
        e = next;
    }
}

// Swaps one change between its two states; returns the records it owns afterwards.
std::size_t swapChange(Change& change)
{
    if (Presence* p = std::get_if<Presence>(&change)) {
        if (p->held) {
            if (!relinkElement(p->element))
                return 1;  // no memory for the index: the record stays with the history
        } else {
            unlinkElement(p->element);
        }
        p->held = !p->held;
        return p->held ? 1 : 0;
    }
    if (Move* m = std::get_if<Move>(&change)) {
        const double here = m->element->position;
        [[maybe_unused]] const bool moved = moveElementTo(m->element, m->position);
        assert(moved && "an element goes back to the place it was moved from");
        m->position = here;
        return 0;
    }
    if (SceneSwap* s = std::get_if<SceneSwap>(&change)) {
        const SceneSettings here = scene();
        setLightSourcePosition(s->scene.lightSourcePosition);
        setLightDirection(s->scene.lightDirection);
        [[maybe_unused]] const bool yScaleTaken = setYScale(s->scene.yScale);
        [[maybe_unused]] const MarginSpan span = setMargins(s->scene.leftMargin, s->scene.rightMargin);
        assert(yScaleTaken && span == MarginSpan::Usable);
        s->scene = here;
        return 0;
    }
    if (VectorSwap* v = std::get_if<VectorSwap>(&change)) {
        const VectorTable here = initialVectors();
        const int16_t count = vectorCount();
        setInitialVectors(v->vectors);
        setVectorCount(v->count);
        v->vectors = here;
        v->count = count;
        return 0;
    }
    if (BeamSwap* g = std::get_if<BeamSwap>(&change)) {
        const GaussBeamSettings here = gaussBeamSettings();
        [[maybe_unused]] const bool taken = setGaussBeamSettings(g->settings);
        assert(taken && "settings that the setters took are taken again");
        g->settings = here;
        return 0;
    }
    BenchSwap& b = std::get<BenchSwap>(change);
    Element* here = takeAllElements();
    linkChain(b.chain);
    b.chain = here;
    return chainLength(here);
}

// Swaps a whole step, its changes in the order given (undo: newest change first).
void swapStep(Step& step, bool backwards)
{
    heldRecords -= step.held;
    step.held = 0;
    const std::size_t n = step.changes.size();
    for (std::size_t i = 0; i < n; ++i)
        step.held += swapChange(step.changes[backwards ? n - 1 - i : i]);
    heldRecords += step.held;
}

void forgetUndone()
{
    for (Step& step : undone)
        forget(step);
    undone.clear();
}

// Keeps the history inside its bounds, oldest steps first, never the newest one.
void trim()
{
    while (done.size() > maxHistorySteps || (heldRecords > maxHeldElementRecords && done.size() > 1)) {
        forget(done.front());
        done.pop_front();
    }
}

void push(Step step)
{
    forgetUndone();
    step.stateBefore = theState;
    step.state = nextState++;
    theState = step.state;
    heldRecords += step.held;
    done.push_back(std::move(step));
    trim();
}

void add(Change change, std::size_t held, std::string what)
{
    if (grouping) {
        group.changes.push_back(change);
        group.held += held;
        return;
    }
    Step step;
    step.what = std::move(what);
    step.changes.push_back(change);
    step.held = held;
    push(std::move(step));
}

// Undoes (or redoes) the newest step of `from` and puts it on `to`; returns what it changed.
std::optional<std::string> swapNewest(std::deque<Step>& from, std::deque<Step>& to, bool undoing)
{
    if (from.empty())
        return std::nullopt;
    Step step = std::move(from.back());
    from.pop_back();
    swapStep(step, undoing);
    theState = undoing ? step.stateBefore : step.state;
    std::string what = step.what;
    to.push_back(std::move(step));
    return what;
}

const ResetRegistration registration{ResetLayer::Bench, "history", resetHistory};
// When the record limit or the host refuses a record, kept records are given back first.
const bool reclaimerSet = (setRecordReclaimer(releaseOldestHeldRecords), true);

} // namespace

void beginStep(std::string what)
{
    assert(!grouping && "steps do not nest");
    grouping = true;
    groupDropped = false;
    group = Step{};
    group.what = std::move(what);
}

void endStep()
{
    assert(grouping);
    grouping = false;
    if (groupDropped) {
        // What came before cannot be undone over the bench that replaced the released one.
        theState = nextState++;
        groupDropped = false;
    } else if (!group.changes.empty()) {
        push(std::move(group));
    }
    group = Step{};
}

std::string elementStepName(const Element* element, std::string_view what)
{
    return "Element " + std::to_string(numberOfElement(element)) + std::string(what);
}

void recordAdded(const Element* element, std::string what)
{
    add(Presence{const_cast<Element*>(element), false}, 0, std::move(what));
}

void recordRemoved(Element* record, std::string what) { add(Presence{record, true}, 1, std::move(what)); }

void recordMoved(const Element* element, double from, std::string what)
{
    if (!sameNumber(element->position, from))
        add(Move{element, from}, 0, std::move(what));
}

void recordSceneChange(const SceneSettings& before, std::string what)
{
    const SceneSettings& now = scene();
    if (sameNumber(before.lightSourcePosition, now.lightSourcePosition) &&
        before.lightDirection == now.lightDirection && sameNumber(before.yScale, now.yScale) &&
        sameNumber(before.leftMargin, now.leftMargin) && sameNumber(before.rightMargin, now.rightMargin))
        return;
    add(SceneSwap{before}, 0, std::move(what));
}

void recordVectorsChange(const VectorTable& before, int count, std::string what)
{
    const VectorTable& now = initialVectors();
    bool same = count == vectorCount();
    for (std::size_t i = 0; same && i < now.size(); ++i)
        same = sameNumber(before[i].height, now[i].height) && sameNumber(before[i].angle, now[i].angle);
    if (!same)
        add(VectorSwap{before, static_cast<int16_t>(count)}, 0, std::move(what));
}

void recordGaussBeamChange(const GaussBeamSettings& before, std::string what)
{
    if (sameGaussBeamSettings(before, gaussBeamSettings()))
        return;
    const uint64_t state = theState;
    add(BeamSwap{before}, 0, std::move(what));
    if (!grouping) {
        done.back().state = state;
        theState = state;
    }
}

void recordBenchReplaced(Element* oldChain, std::string what)
{
    add(BenchSwap{oldChain}, chainLength(oldChain), std::move(what));
}

std::optional<std::string> undoStep() { return swapNewest(done, undone, true); }
std::optional<std::string> redoStep() { return swapNewest(undone, done, false); }

bool lastStepIsMove()
{
    return !done.empty() && done.back().changes.size() == 1 && std::holds_alternative<Move>(done.back().changes[0]);
}

std::size_t undoableSteps() { return done.size(); }
std::size_t redoableSteps() { return undone.size(); }

uint64_t historyState() { return theState; }
void markSaved() { savedState = theState; }
// No state is ever numbered so: whatever comes, the state differs from the saved one.
void markUnsaved() { savedState = UINT64_MAX; }
bool unsavedChanges() { return theState != savedState; }

std::size_t heldElementRecords() { return heldRecords; }

std::size_t historyBytes()
{
    std::size_t bytes = 0;
    auto stepBytes = [](const Step& step) {
        return sizeof(Step) + step.what.capacity() + step.changes.capacity() * sizeof(Change);
    };
    for (const Step& step : done)
        bytes += stepBytes(step);
    for (const Step& step : undone)
        bytes += stepBytes(step);
    return bytes;
}

bool releaseOldestHeldRecords()
{
    // Undone steps go first: they are the furthest from the bench as it is.
    for (auto it = undone.begin(); it != undone.end(); ++it) {
        if (it->held > 0) {
            // The steps undone before it could only be redone after it.
            for (auto further = undone.begin(); further != it + 1; ++further)
                forget(*further);
            undone.erase(undone.begin(), it + 1);
            return true;
        }
    }
    for (auto it = done.begin(); it != done.end(); ++it) {
        if (it->held > 0) {
            // Steps older than it could only be undone through it.
            for (auto older = done.begin(); older != it + 1; ++older)
                forget(*older);
            done.erase(done.begin(), it + 1);
            return true;
        }
    }
    if (grouping && group.held > 0) {
        // The step being recorded keeps the bench it replaces: without it nothing before can
        // be undone either, and the step itself is dropped.
        for (Step& step : done)
            forget(step);
        done.clear();
        forget(group);
        group.changes.clear();
        groupDropped = true;
        return true;
    }
    return false;
}

void resetHistory()
{
    forgetUndone();
    for (Step& step : done)
        forget(step);
    done.clear();
    if (grouping)
        forget(group);
    grouping = false;
    groupDropped = false;
    group = Step{};
    theState = 0;
    nextState = 1;
    savedState = 0;
    heldRecords = 0;
}
