// Building a bench of thin elements through insertElement, in ascending, descending and random
// position order, on benches of 1,000, 100,000 and 1,000,000 elements. Reported as the time per
// insertion (counter insert_time, seconds per insertion), which stays flat when finding the place
// costs O(log n), and against inserting the same positions into a std::set ("ratio_to_std_set").
// A second benchmark reports the heap bytes per element of a 10^6-element bench:
// the record itself and its share of the index beside the list (random order leaves the index's
// blocks about two thirds full, ascending order as a bench file is read fills them).
// Finding element number N (elementNumber) and an element's number (numberOfElement) on a bench
// of 10^6 elements inserted in random order (about 5,600 blocks), against walking the list from
// its head to the same element ("ratio_to_list_walk"; the records lie in list order in memory, so
// that the walk is as fast as a walk over a list gets).
#include "app/placing.h"
#include "bench/catalogue.h"
#include "bench/model.h"
#include "bench/placement.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <set>
#include <vector>

namespace {

enum class Order { Ascending, Descending, Random };

// Distinct positions two units apart, so that no thin element touches another.
std::vector<double> positionsFor(Order order, std::size_t n)
{
    std::vector<double> positions(n);
    for (std::size_t i = 0; i < n; ++i)
        positions[i] = 2.0 * static_cast<double>(i + 1);
    if (order == Order::Descending)
        std::reverse(positions.begin(), positions.end());
    if (order == Order::Random) {
        std::mt19937_64 generator(20240601);  // fixed: every run inserts the same sequence
        std::shuffle(positions.begin(), positions.end(), generator);
    }
    return positions;
}

std::vector<Element*> makeRecords(const std::vector<double>& positions)
{
    std::vector<Element*> records(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        Element* e = newElementRecord();
        setKindFields(*e, ThinLens);
        e->matrixForward = e->matrixBackward = RayMatrix{1.0, 0.0, -0.01, 1.0};
        e->halfAperture = 25.0;
        e->position = positions[i];
        records[i] = e;
    }
    return records;
}

// Heap in use, with the blocks the allocator maps on their own (the record pool's large ones).
std::size_t heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// The baseline a reader compares with: the same positions inserted in the same order into the
// standard ordered container (a red-black tree of doubles), in seconds for all of them.
double setInsertionSeconds(const std::vector<double>& positions)
{
    double best = 0.0;
    for (int round = 0; round < 3; ++round) {
        std::set<double> tree;
        auto start = std::chrono::steady_clock::now();
        for (double x : positions)
            tree.insert(x);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(tree.size());
        best = round == 0 ? seconds : std::min(best, seconds);
    }
    return best;
}

void insertions(benchmark::State& state, Order order)
{
    std::size_t n = static_cast<std::size_t>(state.range(0));
    std::vector<double> positions = positionsFor(order, n);
    releaseAllElements();
    double measured = 0.0;
    for (auto _ : state) {
        std::vector<Element*> records = makeRecords(positions);
        auto start = std::chrono::steady_clock::now();
        for (Element* e : records) {
            if (!insertElement(e, Placing::New, Report::Silent)) {
                state.SkipWithError("an insertion was refused");
                break;
            }
        }
        auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        measured += std::chrono::duration<double>(end - start).count();
        benchmark::DoNotOptimize(bench().head);
        releaseAllElements();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
    state.counters["insert_time"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["ratio_to_std_set"] =
        measured / static_cast<double>(state.iterations()) / setInsertionSeconds(positions);
}

void BM_InsertAscending(benchmark::State& state) { insertions(state, Order::Ascending); }
void BM_InsertDescending(benchmark::State& state) { insertions(state, Order::Descending); }
void BM_InsertRandom(benchmark::State& state) { insertions(state, Order::Random); }

void benchMemory(benchmark::State& state, Order order)
{
    std::size_t n = static_cast<std::size_t>(state.range(0));
    std::vector<double> positions = positionsFor(order, n);
    releaseAllElements();
    double recordBytes = 0.0, indexBytes = 0.0;
    for (auto _ : state) {
        std::size_t before = heapInUse();
        std::vector<Element*> records = makeRecords(positions);
        std::size_t afterRecords = heapInUse();
        for (Element* e : records)
            insertElement(e, Placing::New, Report::Silent);
        std::size_t afterLinking = heapInUse();
        // The vector of pointers is the benchmark's own, not the bench's.
        std::size_t ownVector = records.capacity() * sizeof(Element*);
        recordBytes = static_cast<double>(afterRecords - before - ownVector) / static_cast<double>(n);
        indexBytes = static_cast<double>(afterLinking - afterRecords) / static_cast<double>(n);
        releaseAllElements();
    }
    state.counters["record_bytes"] = recordBytes;
    state.counters["index_bytes"] = indexBytes;
    state.counters["bytes_per_element"] = recordBytes + indexBytes;
}

void BM_BenchMemory(benchmark::State& state) { benchMemory(state, Order::Random); }
void BM_BenchMemoryAscending(benchmark::State& state) { benchMemory(state, Order::Ascending); }

// The bench for the number lookups, built once: records made in position order, inserted in
// random order. The numbers looked up, spread over the bench without a pattern that a cache
// could follow.
struct NumberedBench {
    std::vector<std::size_t> numbers;
    explicit NumberedBench(std::size_t n)
    {
        releaseAllElements();
        const std::vector<double> positions = positionsFor(Order::Ascending, n);
        std::vector<Element*> records = makeRecords(positions);
        std::mt19937_64 generator(20240601);
        std::shuffle(records.begin(), records.end(), generator);
        for (Element* e : records)
            insertElement(e, Placing::New, Report::Silent);
        for (std::size_t j = 0; j < 4096; ++j)
            numbers.push_back(1 + (j * 7919 * 127) % n);
    }
};

NumberedBench& numberedBench(std::size_t n)
{
    static NumberedBench built(n);
    return built;
}

// Seconds per lookup of walking the list from its head to number N, over the first `count` numbers.
double listWalkSeconds(const std::vector<std::size_t>& numbers, std::size_t count)
{
    auto start = std::chrono::steady_clock::now();
    for (std::size_t j = 0; j < count; ++j) {
        const Element* e = bench().head;
        for (std::size_t k = 1; k < numbers[j]; ++k)
            e = e->next;
        benchmark::DoNotOptimize(e);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / static_cast<double>(count);
}

void BM_ElementNumber(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    const NumberedBench& b = numberedBench(n);
    double measured = 0.0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (std::size_t number : b.numbers)
            benchmark::DoNotOptimize(elementNumber(static_cast<int>(number)));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        measured += seconds;
    }
    const double perLookup = measured / static_cast<double>(state.iterations() * b.numbers.size());
    state.counters["lookup_ns"] = 1e9 * perLookup;
    state.counters["ratio_to_list_walk"] = perLookup / listWalkSeconds(b.numbers, 16);
}

void BM_NumberOfElement(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    const NumberedBench& b = numberedBench(n);
    std::vector<const Element*> elements;
    for (std::size_t number : b.numbers)
        elements.push_back(elementNumber(static_cast<int>(number)));
    double measured = 0.0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (const Element* e : elements)
            benchmark::DoNotOptimize(numberOfElement(e));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        measured += seconds;
    }
    const double perLookup = measured / static_cast<double>(state.iterations() * elements.size());
    state.counters["lookup_ns"] = 1e9 * perLookup;
    state.counters["ratio_to_list_walk"] = perLookup / listWalkSeconds(b.numbers, 16);
}

} // namespace

BENCHMARK(BM_ElementNumber)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NumberOfElement)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InsertAscending)->Arg(1000)->Arg(100000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertDescending)->Arg(1000)->Arg(100000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertRandom)->Arg(1000)->Arg(100000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BenchMemory)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BenchMemoryAscending)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
