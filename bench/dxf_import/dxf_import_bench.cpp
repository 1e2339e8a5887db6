// Drawings of 50k and 200k 3DFACEs through the DXF reader by layer with
// welding on. Ratios: 200k per face against 50k (scaling), and against the
// peer library in the same program when it is installed. Files named in
// BENCH_DXF_FILES are read and written as well (bench/file_bench_support.h).
#include "dxf_face_file.h"

#include "bench/file_bench_support.h"
#include "bench/scene_import_bench_support.h"

#include "scene/core/zev_manager.h"
#include "scene/core/zev_status.h"
#include "scene/formats/dxf/dxf_file_reader.h"
#include "scene/formats/dxf/dxf_file_writer.h"
#include "scene/model/zev_scene.h"

#include <benchmark/benchmark.h>

namespace {

void BM_DxfImport(benchmark::State& state)
{
    const int faces = static_cast<int>(state.range(0));
    const std::string path = DxfFaceFile(faces);
    for (auto _ : state) {
        state.PauseTiming();
        ZevManager* manager = ZevManager::Create();
        ZevScene* scene = ZevScene::Create(manager, "bench");
        ZevStatus status;
        state.ResumeTiming();
        {
            // Without settings the reader's defaults apply: by layer, welded.
            DxfFileReader reader(*manager, 0, status);
            if (!reader.FileOpen(path.c_str()) || !reader.Read(scene))
                state.SkipWithError("the drawing did not read");
        }
        state.PauseTiming();
        manager->Destroy();
        state.ResumeTiming();
    }
    state.counters["ns_per_face"] = benchmark::Counter(static_cast<double>(faces) * state.iterations(),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The files of BENCH_DXF_FILES, read and written back.
const bool kFilesRegistered =
    file_bench::Register<DxfFileReader, DxfFileWriter>("BENCH_DXF_FILES", "BM_Dxf", ".dxf");

} // namespace

BENCHMARK(BM_DxfImport)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(3);
