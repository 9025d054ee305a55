// Loading and storing a bench of 10^6 elements (ascending, as the writer stores them),
// each measured against plain reading or writing of the same bytes; the counter "ratio"
// is the time of the bench file operation divided by the time of the plain one.
#include "app/filecommands.h"
#include "app/reset.h"
#include "bench/model.h"
#include "bench/placement.h"
#include "files/benchfile.h"
#include "platform/backend.h"
#include "platform/filesystem.h"
#include "platform/headless/headless.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int benchElements = 1000000;

struct Workspace {
    std::filesystem::path dir;
    std::vector<uint8_t> file;
    Workspace()
    {
        char pattern[] = "/tmp/brelux-bench-XXXXXX";
        dir = mkdtemp(pattern);
        std::filesystem::current_path(dir);
        resetProgramState();
        useBackend(headlessBackend());
        startHeadless(HeadlessOptions{}, {});
        buildBench();
        file = encodeCurrentBench();
        releaseAllElements();
        writeFileSafely("BIG.ODT", file);
    }
    ~Workspace()
    {
        releaseAllElements();
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    static void buildBench()
    {
        for (int i = 0; i < benchElements; ++i) {
            Element* e = newElementRecord();
            e->position = 2.0 * i;
            e->thickness = i % 3 == 0 ? 1.0 : 0.0;
            e->halfAperture = 25;
            e->matrixForward = RayMatrix{1, 0, -0.01, 1};
            e->matrixBackward = e->matrixForward;
            e->name = i % 2 ? "Dünne Linse" : "Sphärischer Übergang";
            e->shortName = "DuennL";
            e->kind = ThinLens;
            linkElement(e);
        }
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

// Plain file I/O of the same bytes: read() in 1 MiB blocks into a buffer.
std::size_t plainRead(const char* path, std::vector<uint8_t>& buffer)
{
    int fd = open(path, O_RDONLY);
    std::size_t used = 0;
    for (;;) {
        if (buffer.size() < used + (1 << 20))
            buffer.resize(used + (1 << 20));
        ssize_t got = read(fd, buffer.data() + used, 1 << 20);
        if (got <= 0)
            break;
        used += static_cast<std::size_t>(got);
    }
    close(fd);
    return used;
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

void BM_LoadBench(benchmark::State& state)
{
    Workspace& w = workspace();
    std::vector<uint8_t> buffer;
    double plainTotal = 0, ownTotal = 0;
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        benchmark::DoNotOptimize(plainRead("BIG.ODT", buffer));
        Clock::time_point t1 = Clock::now();
        FileContents contents = readWholeFile("BIG.ODT");
        loadBench(contents.bytes, "BIG.ODT");
        Clock::time_point t2 = Clock::now();
        if (elementCount() != benchElements)
            state.SkipWithError("not every element was loaded");
        plainTotal += seconds(t0, t1);
        ownTotal += seconds(t1, t2);
        state.SetIterationTime(seconds(t1, t2));
        releaseAllElements();
    }
    state.counters["plain_read_s"] = plainTotal / state.iterations();
    state.counters["ratio"] = ownTotal / plainTotal;
    state.counters["bytes"] = static_cast<double>(w.file.size());
}
BENCHMARK(BM_LoadBench)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The loader's own share: reading and decoding every record into a new record, without
// linking it in (the rest of BM_LoadBench is the insertion into the bench).
void BM_DecodeRecords(benchmark::State& state)
{
    workspace();
    std::vector<Element*> records;
    records.reserve(benchElements);
    for (auto _ : state) {
        FileContents contents = readWholeFile("BIG.ODT");
        std::span<const uint8_t> file(contents.bytes);
        DecodedHeader header = decodeBenchHeader(file);
        for (std::size_t at = header.elementsOffset; file.size() - at >= elementRecordSize;
             at += elementRecordSize) {
            Element* e = newElementRecord();
            decodeElementRecord(file.subspan(at).first<elementRecordSize>(), *e);
            records.push_back(e);
        }
        state.PauseTiming();
        for (Element* e : records)
            releaseElementRecord(e);
        records.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DecodeRecords)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StoreBench(benchmark::State& state)
{
    Workspace& w = workspace();
    Workspace::buildBench();
    double plainTotal = 0, ownTotal = 0;
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        plainWrite("PLAIN.ODT", w.file);
        Clock::time_point t1 = Clock::now();
        bool written = storeBench("BIG.ODT");
        Clock::time_point t2 = Clock::now();
        if (!written)
            state.SkipWithError("the bench was not written");
        plainTotal += seconds(t0, t1);
        ownTotal += seconds(t1, t2);
        state.SetIterationTime(seconds(t1, t2));
    }
    releaseAllElements();
    state.counters["plain_write_s"] = plainTotal / state.iterations();
    state.counters["ratio"] = ownTotal / plainTotal;
}
BENCHMARK(BM_StoreBench)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
