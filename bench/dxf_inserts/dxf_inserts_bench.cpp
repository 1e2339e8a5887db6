// Drawings of 10k and 20k blocks of one 3DFACE each, every block placed by
// one INSERT in the ENTITIES section, read by block. The counter is the
// time per insert: equal at both sizes when finding a block does not walk
// the BLOCKS section. Each read must give one node per insert.
#include "scene/core/zev_manager.h"
#include "scene/core/zev_status.h"
#include "scene/formats/dxf/dxf_file_reader.h"
#include "scene/io/zev_builtin_io_options.h"
#include "scene/io/zev_io_settings.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

std::string DxfInsertFile(int blocks)
{
    const std::string path = "/tmp/bench_dxf_inserts_" + std::to_string(blocks) + ".dxf";
    std::FILE* file = std::fopen(path.c_str(), "w");
    std::fprintf(file, "  0\nSECTION\n  2\nBLOCKS\n");
    for (int i = 0; i < blocks; ++i) {
        std::fprintf(file, "  0\nBLOCK\n  2\nB%d\n 10\n0.0\n 20\n0.0\n 30\n0.0\n", i);
        std::fprintf(file, "  0\n3DFACE\n  8\n0\n 10\n0.0\n 20\n0.0\n 30\n0.0\n 11\n1.0\n 21\n0.0\n 31\n0.0\n"
                           " 12\n0.0\n 22\n1.0\n 32\n0.0\n 13\n0.0\n 23\n1.0\n 33\n0.0\n  0\nENDBLK\n");
    }
    std::fprintf(file, "  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n");
    // The last blocks first: a walk from the section's start would pass
    // most of them for every insert.
    for (int i = blocks - 1; i >= 0; --i)
        std::fprintf(file, "  0\nINSERT\n  8\n0\n  2\nB%d\n 10\n%d.0\n 20\n0.0\n 30\n0.0\n", i, i);
    std::fprintf(file, "  0\nENDSEC\n  0\nEOF\n");
    std::fclose(file);
    return path;
}

void BM_DxfInserts(benchmark::State& state)
{
    const int blocks = static_cast<int>(state.range(0));
    const std::string path = DxfInsertFile(blocks);
    for (auto _ : state) {
        state.PauseTiming();
        ZevManager* manager = ZevManager::Create();
        ZevIOSettings* settings = ZevIOSettings::Create(manager, "IOSRoot");
        manager->SetIOSettings(settings);
        ZevDeclareDxfImportOptions(*settings);
        settings->SelectEnumIndex("Import|AdvOptGrp|Dxf|ObjectDerivation", 2);
        ZevScene* scene = ZevScene::Create(manager, "bench");
        ZevStatus status;
        state.ResumeTiming();
        {
            DxfFileReader reader(*manager, 0, status);
            reader.SetIOSettings(settings);
            if (!reader.FileOpen(path.c_str()) || !reader.Read(scene))
                state.SkipWithError("the drawing did not read");
        }
        state.PauseTiming();
        // The outcome, not the time, decides whether the run counts.
        ZevNode* reference = scene->GetRootNode()->GetChildCount() ? scene->GetRootNode()->GetChild(0) : nullptr;
        if (!reference || reference->GetChildCount() != blocks)
            state.SkipWithError("not one node per insert");
        manager->Destroy();
        state.ResumeTiming();
    }
    state.counters["time_per_insert"] = benchmark::Counter(static_cast<double>(blocks) * state.iterations(),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_DxfInserts)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3);
