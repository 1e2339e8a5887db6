// The same files through the Debian OBJ reader, without triangulation
// (the faces are triangles), into its arrays.
#include "obj_grid_file.h"

#include "bench/file_bench_support.h"
#include "bench/minor_faults.h"

#include <tiny_obj_loader.h>

#include <benchmark/benchmark.h>

namespace {

void TimePeerLoads(benchmark::State& state, const std::string& path, bool warmUp = true)
{
    // One load; a timed one stops the clock before its arrays are freed.
    long faults = 0;
    auto load = [&](bool timed) {
        tinyobj::attrib_t attributes;
        std::vector<tinyobj::shape_t> shapes;
        std::vector<tinyobj::material_t> materials;
        std::string warning;
        std::string error;
        const long before = BenchMinorFaults();
        if (!tinyobj::LoadObj(&attributes, &shapes, &materials, &warning, &error, path.c_str(), nullptr, false))
            state.SkipWithError("the peer did not read the file");
        if (timed)
            faults += BenchMinorFaults() - before;
        benchmark::DoNotOptimize(shapes.data());
        // Freeing is teardown, untimed as our scene's is.
        if (timed)
            state.PauseTiming();
    };
    // An untimed warm-up first, as our reader gets.
    if (warmUp)
        load(false);
    for (auto _ : state) {
        load(true);
        state.ResumeTiming();
    }
    state.counters["faults"] = static_cast<double>(faults) / static_cast<double>(state.iterations());
}

void BM_PeerObjImport(benchmark::State& state)
{
    const int triangles = static_cast<int>(state.range(0));
    TimePeerLoads(state, ObjGridFile(triangles, static_cast<int>(state.range(1))));
    state.counters["ns_per_triangle"] =
        benchmark::Counter(static_cast<double>(triangles) * state.iterations(),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The files of BENCH_OBJ_FILES, each as BM_PeerObjFile/<path>.
const bool kFilesRegistered = [] {
    for (const std::string& path : file_bench::Files("BENCH_OBJ_FILES"))
        benchmark::RegisterBenchmark(("BM_PeerObjFile/" + path).c_str(),
                                     [path](benchmark::State& state) { TimePeerLoads(state, path, file_bench::WarmUp()); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(file_bench::Iterations());
    return true;
}();

} // namespace

BENCHMARK(BM_PeerObjImport)->Args({100000, 1})->Args({1000000, 1})->Args({1000000, 1000})->Unit(benchmark::kMillisecond)->Iterations(3);
