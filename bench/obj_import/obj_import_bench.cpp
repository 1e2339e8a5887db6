// OBJ files of 100k and 1M triangles with UVs and normals in 1 and 1,000
// groups through the OBJ reader into a scene. Ratios: the 1M file per
// triangle against the 100k file (scaling), and against the peer reader
// in the same program when it is installed (obj_import_peer.cpp).
#include "obj_grid_file.h"

#include "scene/core/zev_manager.h"
#include "scene/core/zev_status.h"
#include "scene/formats/obj/obj_file_reader.h"
#include "scene/model/zev_scene.h"

#include <benchmark/benchmark.h>

namespace {

// A fresh scene that one import fills.
struct ObjImportTarget {
    ObjImportTarget() : manager(ZevManager::Create()), scene(ZevScene::Create(manager, "bench")) {}
    ~ObjImportTarget() { manager->Destroy(); }
    ObjImportTarget(const ObjImportTarget&) = delete;
    ObjImportTarget& operator=(const ObjImportTarget&) = delete;

    bool Import(const std::string& path)
    {
        ObjFileReader reader(*manager, 0, status);
        return reader.FileOpen(path.c_str()) && reader.Read(scene);
    }

    ZevManager* manager;
    ZevScene* scene;
    ZevStatus status;
};

void BM_ObjImport(benchmark::State& state)
{
    const int triangles = static_cast<int>(state.range(0));
    const std::string path = ObjGridFile(triangles, static_cast<int>(state.range(1)));
    // One untimed import first, as the peer gets: file cache and allocator warm.
    if (!ObjImportTarget().Import(path))
        state.SkipWithError("the OBJ file did not read");
    for (auto _ : state) {
        state.PauseTiming();
        auto* target = new ObjImportTarget();
        state.ResumeTiming();
        if (!target->Import(path))
            state.SkipWithError("the OBJ file did not read");
        state.PauseTiming();
        delete target;
        state.ResumeTiming();
    }
    state.counters["ns_per_triangle"] =
        benchmark::Counter(static_cast<double>(triangles) * state.iterations(),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_ObjImport)->Args({100000, 1})->Args({1000000, 1})->Args({1000000, 1000})->Unit(benchmark::kMillisecond)->Iterations(3);
