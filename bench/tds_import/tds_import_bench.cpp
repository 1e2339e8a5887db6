// 3DS files of 16 meshes with UVs and 32 smoothing groups through the 3DS
// reader into a scene. Ratios: the 65,535-vertex meshes per vertex against
// the 16,384-vertex ones (scaling), and against the peer reader in the same
// program when it is installed (tds_import_peer.cpp).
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

BENCHMARK(BM_TdsImport)->Args({16, 16384})->Args({16, 65535})->Unit(benchmark::kMillisecond)->Iterations(3);
