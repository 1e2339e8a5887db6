// The same files through the Debian 3DS reader, loaded into its records.
#include "tds_strip_file.h"

#include "bench/minor_faults.h"

#include <lib3ds/file.h>

#include <benchmark/benchmark.h>

namespace {

void PeerImports(benchmark::State& state, const std::string& path)
{
    // One untimed load first, as our reader gets.
    if (Lib3dsFile* warm = lib3ds_file_load(path.c_str()))
        lib3ds_file_free(warm);
    // Summed over the timed loads only: the warm load comes earlier, and each difference is taken
    // before the file is freed.
    long faults = 0;
    for (auto _ : state) {
        const long before = BenchMinorFaults();
        Lib3dsFile* file = lib3ds_file_load(path.c_str());
        faults += BenchMinorFaults() - before;
        // The loop body goes on after an error is reported, hence the null check before the free.
        if (!file)
            state.SkipWithError("the peer did not read the file");
        benchmark::DoNotOptimize(file);
        // Freeing is teardown, untimed as our scene's is.
        state.PauseTiming();
        if (file)
            lib3ds_file_free(file);
        state.ResumeTiming();
    }
    state.counters["faults"] = static_cast<double>(faults) / static_cast<double>(state.iterations());
}

void BM_PeerTdsImport(benchmark::State& state)
{
    const int objects = static_cast<int>(state.range(0));
    const int vertices = static_cast<int>(state.range(1));
    // The path is worked out before PeerImports starts, so generating a file is never timed.
    PeerImports(state, TdsStripFile(objects, vertices));
    // Set after the loop, when the iteration count is final. Sixteen meshes of 62,500 make
    // 1,000,000 vertices, so a 20 ms load reads as 20 ns per vertex.
    state.counters["ns_per_vertex"] =
        benchmark::Counter(static_cast<double>(objects) * vertices * state.iterations(),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PeerTdsImportRealFile(benchmark::State& state)
{
    state.SetLabel(kTdsRealFiles[state.range(0)]);
    PeerImports(state, TdsRealFile(int(state.range(0))));
}

} // namespace

BENCHMARK(BM_PeerTdsImport)->TDS_IMPORT_SIZES->Unit(benchmark::kMillisecond)->Iterations(3);
// The range 0 to 3 covers the four entries of kTdsRealFiles and must change with that list.
BENCHMARK(BM_PeerTdsImportRealFile)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond)->Iterations(200);
