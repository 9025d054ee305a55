// Loading and storing benches of 10^3 to 10^6 thin elements, each against plain I/O of the
// same bytes: loading against read() of the file through one reused 1 MiB buffer (what `cat`
// does, from the page cache), storing against write() of the bytes and fsync. The counter
// "ratio" is the bench file operation's time divided by the plain one's, both taken in the
// same iteration. A file in random record order is loaded against the same bench stored in
// order ("ratio_to_sorted"), and the peak memory of a load is given in bytes per element.
// BRELUX_BENCH_HUGE=1 adds one load of 10^7 elements (1.4 GB).
#include "app/filecommands.h"
#include "app/reset.h"
#include "bench/model.h"
#include "bench/placement.h"
#include "files/benchfile.h"
#include "platform/backend.h"
#include "platform/filesystem.h"
#include "platform/headless/headless.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

enum class Order { Sorted, Random };

// The same elements in either record order: positions 2 i, a third of them 1 unit thick.
std::vector<uint8_t> benchBytes(std::size_t elements, Order order)
{
    resetModel();
    std::vector<uint8_t> bytes = encodeCurrentBench();
    bytes.reserve(bytes.size() + elements * elementRecordSize);
    std::vector<std::size_t> sequence(elements);
    for (std::size_t i = 0; i < elements; ++i)
        sequence[i] = i;
    if (order == Order::Random) {
        std::mt19937_64 generator(20240601);  // fixed: every run reads the same file
        std::shuffle(sequence.begin(), sequence.end(), generator);
    }
    Element e;
    e.halfAperture = 25;
    e.matrixForward = RayMatrix{1, 0, -0.01, 1};
    e.matrixBackward = e.matrixForward;
    e.shortName = "DuennL";
    e.kind = ThinLens;
    for (std::size_t i : sequence) {
        e.position = 2.0 * static_cast<double>(i);
        e.thickness = i % 3 == 0 ? 1.0 : 0.0;
        e.name = i % 2 ? "D\x81nne Linse" : "Sph\x84rischer \x9A" "bergang";
        appendElementRecord(bytes, e, 0, 0);
    }
    return bytes;
}

struct Workspace {
    std::filesystem::path dir;
    Workspace()
    {
        char pattern[] = "/tmp/brelux-bench-XXXXXX";
        dir = mkdtemp(pattern);
        std::filesystem::current_path(dir);
        resetProgramState();
        useBackend(headlessBackend());
        startHeadless(HeadlessOptions{}, {});
    }
    ~Workspace()
    {
        releaseAllElements();
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    // The file of that size and order, written once.
    std::string file(std::size_t elements, Order order)
    {
        std::string name = std::string(order == Order::Sorted ? "S" : "R") + std::to_string(elements) + ".ODT";
        if (!std::filesystem::exists(name)) {
            std::ofstream out(name, std::ios::binary);
            std::vector<uint8_t> bytes = benchBytes(elements, order);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        return name;
    }
};

Workspace& workspace()
{
    static Workspace w;
    return w;
}

double seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// Plain reading of the same bytes: read() in 1 MiB blocks into one reused buffer, as `cat`.
std::size_t plainRead(const std::string& path, std::vector<uint8_t>& buffer)
{
    buffer.resize(1 << 20);
    int fd = open(path.c_str(), O_RDONLY);
    std::size_t total = 0;
    for (;;) {
        ssize_t got = read(fd, buffer.data(), buffer.size());
        if (got <= 0)
            break;
        total += static_cast<std::size_t>(got);
    }
    close(fd);
    return total;
}

// write() of the whole buffer and fsync, as the safe write syncs too.
void plainWrite(const char* path, const std::vector<uint8_t>& bytes)
{
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    fsync(fd);
    close(fd);
}

bool loadFile(const std::string& name, std::size_t elements)
{
    FileLoad outcome = loadBenchFile(name, name);
    return outcome == FileLoad::Loaded && elementCount() == elements;
}

void BM_LoadBench(benchmark::State& state)
{
    const auto elements = static_cast<std::size_t>(state.range(0));
    const std::string name = workspace().file(elements, Order::Sorted);
    std::vector<uint8_t> buffer;
    double plainTotal = 0, ownTotal = 0;
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        benchmark::DoNotOptimize(plainRead(name, buffer));
        Clock::time_point t1 = Clock::now();
        bool loaded = loadFile(name, elements);
        Clock::time_point t2 = Clock::now();
        if (!loaded)
            state.SkipWithError("not every element was loaded");
        plainTotal += seconds(t0, t1);
        ownTotal += seconds(t1, t2);
        state.SetIterationTime(seconds(t1, t2));
        releaseAllElements();
    }
    state.counters["plain_read_ms"] = 1e3 * plainTotal / static_cast<double>(state.iterations());
    state.counters["ratio"] = ownTotal / plainTotal;
    state.counters["per_element_ns"] = 1e9 * ownTotal / static_cast<double>(state.iterations() * elements);
}
BENCHMARK(BM_LoadBench)->RangeMultiplier(10)->Range(1000, 1000000)->UseManualTime()->Unit(benchmark::kMillisecond);

// The file in random record order against the sorted one, loaded in turns.
void BM_LoadBenchRandomOrder(benchmark::State& state)
{
    const auto elements = static_cast<std::size_t>(state.range(0));
    const std::string sorted = workspace().file(elements, Order::Sorted);
    const std::string random = workspace().file(elements, Order::Random);
    double sortedTotal = 0, randomTotal = 0;
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        bool loaded = loadFile(sorted, elements);
        Clock::time_point t1 = Clock::now();
        releaseAllElements();
        Clock::time_point t2 = Clock::now();
        loaded = loadFile(random, elements) && loaded;
        Clock::time_point t3 = Clock::now();
        if (!loaded)
            state.SkipWithError("not every element was loaded");
        sortedTotal += seconds(t0, t1);
        randomTotal += seconds(t2, t3);
        state.SetIterationTime(seconds(t2, t3));
        releaseAllElements();
    }
    state.counters["sorted_ms"] = 1e3 * sortedTotal / static_cast<double>(state.iterations());
    state.counters["ratio_to_sorted"] = randomTotal / sortedTotal;
}
BENCHMARK(BM_LoadBenchRandomOrder)->RangeMultiplier(10)->Range(1000, 1000000)->UseManualTime()->Unit(benchmark::kMillisecond);

// A number of kB from /proc/self/status ("VmHWM:", "VmRSS:").
long statusKilobytes(const char* field)
{
    std::FILE* f = std::fopen("/proc/self/status", "r");
    char line[256];
    long value = -1;
    while (f && std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, std::strlen(field)) == 0)
            value = std::atol(line + std::strlen(field));
    if (f)
        std::fclose(f);
    return value;
}

// The peak resident memory that one load adds, per element: measured in a child process
// (fresh peak, the free memory of earlier runs given back) from the resident size before the
// load to the peak.
void BM_LoadPeakMemory(benchmark::State& state)
{
    const auto elements = static_cast<std::size_t>(state.range(0));
    const Order order = state.range(1) ? Order::Random : Order::Sorted;
    const std::string name = workspace().file(elements, order);
    double perElement = 0;
    for (auto _ : state) {
        int pipe_[2];
        if (pipe(pipe_) != 0)
            state.SkipWithError("no pipe");
        pid_t child = fork();
        if (child == 0) {
            close(pipe_[0]);
            malloc_trim(0);  // the free memory of earlier runs is not resident any more
            std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
            long before = statusKilobytes("VmRSS:");
            bool loaded = loadFile(name, elements);
            long peak = statusKilobytes("VmHWM:");
            double bytes = loaded ? 1024.0 * static_cast<double>(peak - before) / static_cast<double>(elements) : -1;
            [[maybe_unused]] ssize_t written = write(pipe_[1], &bytes, sizeof bytes);
            _exit(0);
        }
        close(pipe_[1]);
        double bytes = -1;
        if (read(pipe_[0], &bytes, sizeof bytes) != sizeof bytes || bytes < 0)
            state.SkipWithError("the child did not load the file");
        close(pipe_[0]);
        waitpid(child, nullptr, 0);
        perElement = bytes;
    }
    state.counters["peak_bytes_per_element"] = perElement;
    state.counters["file_bytes_per_element"] = static_cast<double>(elementRecordSize);
}
BENCHMARK(BM_LoadPeakMemory)->Args({1000000, 0})->Args({1000000, 1})->Iterations(1)->Unit(benchmark::kMillisecond);

// The loader's own share: reading the file through one reused 1 MiB buffer and decoding every
// record into a new record as the loader does (on the stack, then copied into the pooled
// record), without linking it in (the rest of BM_LoadBench is the insertion into the bench).
void BM_DecodeRecords(benchmark::State& state)
{
    const std::string name = workspace().file(1000000, Order::Sorted);
    std::vector<Element*> records;
    records.reserve(1000000);
    std::vector<uint8_t> buffer, block(1 << 20);
    double plainTotal = 0, ownTotal = 0;
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        benchmark::DoNotOptimize(plainRead(name, buffer));
        Clock::time_point t1 = Clock::now();
        FileReader reader = openFileForReading(name);
        std::size_t used = 0, at = 0;
        bool first = true;
        for (;;) {
            std::ptrdiff_t got = readFileBlock(reader, std::span(block).subspan(used));
            if (got <= 0)
                break;
            used += static_cast<std::size_t>(got);
            if (first) {
                at = decodeBenchHeader(std::span(block).first(used)).elementsOffset;
                first = false;
            }
            for (; used - at >= elementRecordSize; at += elementRecordSize) {
                Element decoded;
                decodeElementRecord(std::span(block).subspan(at).first<elementRecordSize>(), decoded);
                records.push_back(newElementRecord(decoded));
            }
            std::memmove(block.data(), block.data() + at, used - at);
            used -= at;
            at = 0;
        }
        closeFileReader(reader);
        Clock::time_point t2 = Clock::now();
        if (records.size() != 1000000)
            state.SkipWithError("not every record was decoded");
        plainTotal += seconds(t0, t1);
        ownTotal += seconds(t1, t2);
        state.SetIterationTime(seconds(t1, t2));
        for (Element* e : records)
            releaseElementRecord(e);
        records.clear();
    }
    state.counters["ratio"] = ownTotal / plainTotal;
}
BENCHMARK(BM_DecodeRecords)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StoreBench(benchmark::State& state)
{
    const auto elements = static_cast<std::size_t>(state.range(0));
    const std::string name = workspace().file(elements, Order::Sorted);
    loadFile(name, elements);
    const std::vector<uint8_t> bytes = encodeCurrentBench();
    double plainTotal = 0, ownTotal = 0;
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        plainWrite("PLAIN.ODT", bytes);
        Clock::time_point t1 = Clock::now();
        bool written = storeBench("STORED.ODT");
        Clock::time_point t2 = Clock::now();
        if (!written)
            state.SkipWithError("the bench was not written");
        plainTotal += seconds(t0, t1);
        ownTotal += seconds(t1, t2);
        state.SetIterationTime(seconds(t1, t2));
    }
    releaseAllElements();
    state.counters["plain_write_ms"] = 1e3 * plainTotal / static_cast<double>(state.iterations());
    state.counters["ratio"] = ownTotal / plainTotal;
}
BENCHMARK(BM_StoreBench)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// One load of 10^7 elements, only when asked for (the file is 1.4 GB).
void BM_LoadHugeBench(benchmark::State& state) { BM_LoadBench(state); }

const bool hugeRegistered = [] {
    const char* huge = std::getenv("BRELUX_BENCH_HUGE");
    if (huge && std::string(huge) == "1")
        benchmark::RegisterBenchmark("BM_LoadHugeBench", BM_LoadHugeBench)
            ->Arg(10000000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
