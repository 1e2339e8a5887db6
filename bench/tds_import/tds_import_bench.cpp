// 3DS files of 16 meshes with UVs and 32 smoothing groups through the 3DS
// reader into a scene. Ratios: the 65,535-vertex meshes per vertex against
// the 16,384-vertex ones (scaling), and against the peer reader in the same
// program when it is installed (tds_import_peer.cpp).
#include "tds_strip_file.h"

#include "scene/core/zev_manager.h"
#include "scene/core/zev_status.h"
#include "scene/formats/3ds/plugins/tds_file_reader.h"
#include "scene/model/zev_scene.h"

#include <benchmark/benchmark.h>

namespace {

// A fresh scene that one import fills.
struct TdsImportTarget {
    TdsImportTarget() : manager(ZevManager::Create()), scene(ZevScene::Create(manager, "bench")) {}
    ~TdsImportTarget() { manager->Destroy(); }
    TdsImportTarget(const TdsImportTarget&) = delete;
    TdsImportTarget& operator=(const TdsImportTarget&) = delete;

    bool Import(const std::string& path)
    {
        ThreeDsFileReader reader(*manager, 0, status);
        return reader.FileOpen(path.c_str()) && reader.Read(scene);
    }

    ZevManager* manager;
    ZevScene* scene;
    ZevStatus status;
};

void BM_TdsImport(benchmark::State& state)
{
    const int objects = static_cast<int>(state.range(0));
    const int vertices = static_cast<int>(state.range(1));
    const std::string path = TdsStripFile(objects, vertices);
    // One untimed import first, as the peer gets: file cache and allocator warm.
    if (!TdsImportTarget().Import(path))
        state.SkipWithError("the 3DS file did not read");
    for (auto _ : state) {
        state.PauseTiming();
        auto* target = new TdsImportTarget();
        state.ResumeTiming();
        if (!target->Import(path))
            state.SkipWithError("the 3DS file did not read");
        state.PauseTiming();
        delete target;
        state.ResumeTiming();
    }
    state.counters["ns_per_vertex"] =
        benchmark::Counter(static_cast<double>(objects) * vertices * state.iterations(),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_TdsImport)->Args({16, 16384})->Args({16, 65535})->Unit(benchmark::kMillisecond)->Iterations(3);
