// 3DS files through the 3DS reader into a scene: generated ones of equal
// meshes with UVs and 32 smoothing groups, and the real files of the tests.
// Ratios: 1M against 0.1M vertices in the same shape (scaling), and against
// the peer reader in the same program when it is installed
// (tds_import_peer.cpp).
#include "tds_strip_file.h"

#include "bench/scene_import_bench_support.h"

#include "scene/formats/3ds/plugins/tds_file_reader.h"

#include <benchmark/benchmark.h>

namespace {

void BM_TdsImport(benchmark::State& state)
{
    const int objects = static_cast<int>(state.range(0));
    const int vertices = static_cast<int>(state.range(1));
    const std::string path = TdsStripFile(objects, vertices);
    scene_import_bench::TimeImports<ThreeDsFileReader>(state, path);
    state.counters["ns_per_vertex"] =
        benchmark::Counter(static_cast<double>(objects) * vertices * state.iterations(),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

// The real files, by their index in kTdsRealFiles.
void BM_TdsImportRealFile(benchmark::State& state)
{
    const std::string path = TdsRealFile(int(state.range(0)));
    state.SetLabel(kTdsRealFiles[state.range(0)]);
    scene_import_bench::TimeImports<ThreeDsFileReader>(state, path);
}

BENCHMARK(BM_TdsImport)->TDS_IMPORT_SIZES->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TdsImportRealFile)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond)->Iterations(200);
