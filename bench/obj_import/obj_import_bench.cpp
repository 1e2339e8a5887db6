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

void BM_ObjImport(benchmark::State& state)
{
    const int triangles = static_cast<int>(state.range(0));
    const std::string path = ObjGridFile(triangles, static_cast<int>(state.range(1)));
    for (auto _ : state) {
        state.PauseTiming();
        ZevManager* manager = ZevManager::Create();
        ZevScene* scene = ZevScene::Create(manager, "bench");
        ZevStatus status;
        state.ResumeTiming();
        {
            ObjFileReader reader(*manager, 0, status);
            const bool read = reader.FileOpen(path.c_str()) && reader.Read(scene);
            if (!read)
                state.SkipWithError("the OBJ file did not read");
        }
        state.PauseTiming();
        manager->Destroy();
        state.ResumeTiming();
    }
    state.counters["ns_per_triangle"] =
        benchmark::Counter(static_cast<double>(triangles) * state.iterations(),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_ObjImport)->Args({100000, 1})->Args({1000000, 1})->Args({1000000, 1000})->Unit(benchmark::kMillisecond)->Iterations(3);
