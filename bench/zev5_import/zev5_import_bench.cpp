// Imports legacy ZEV 5 scenes of 1k nodes with 200 distinct materials and
// of 10k nodes with 2k distinct materials (each material written by five
// nodes), phase by phase: opening the file, reading the models, resolving
// the links, merging equal textures and materials. Every phase reports
// its time per node ("per_node"); the 10k scene should stay within twice
// the 1k scene's time per node in every phase, merging included (the 1k
// scene is the baseline of each phase).
#include "scene/core/zev_manager.h"
#include "scene/formats/zev5/zev5_reader_content.h"
#include "scene/io/zevfile/zev_file_header_info.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_scene.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

std::string WriteZev5BenchScene(int nodes, int materials)
{
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("bench_zev5_import_" + std::to_string(nodes) + ".zev"))
                                 .string();
    ZevStreamFieldFile file;
    ZevFileHeaderInfo info;
    info.mFileVersion = 5800;
    if (!file.Create(path.c_str(), nullptr, true, false, &info))
        return "";
    for (int n = 0; n < nodes; ++n) {
        file.FieldWriteBegin("Model");
        file.FieldWriteString(("Model::node" + std::to_string(n)).c_str());
        file.FieldWriteBlockBegin();
        file.FieldWriteNamedInt("Version", 232);
        file.FieldWriteBegin("Vertices");
        for (double value : {0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 1.0, 1.0, 0.0})
            file.FieldWriteDouble(value + n);
        file.FieldWriteEnd();
        file.FieldWriteBegin("PolygonVertexIndex");
        for (int index : {0, 1, -3})
            file.FieldWriteInt(index);
        file.FieldWriteEnd();
        file.FieldWriteBegin("Material");
        file.FieldWriteString("Material::m");
        file.FieldWriteBlockBegin();
        const int m = n % materials;
        file.FieldWriteBegin("Diffuse");
        file.FieldWriteDouble(m / double(materials));
        file.FieldWriteDouble(0.5);
        file.FieldWriteDouble(m % 7 / 7.0);
        file.FieldWriteEnd();
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
        // Chains of ten under one another, the rest under the root.
        if (n % 10 != 9)
            file.FieldWriteNamedString("Children", ("Model::node" + std::to_string(n + 1)).c_str());
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
    return file.Close() ? path : "";
}

using Zev5BenchClock = std::chrono::steady_clock;

double Zev5BenchSeconds(Zev5BenchClock::time_point start)
{
    return std::chrono::duration<double>(Zev5BenchClock::now() - start).count();
}

enum Zev5BenchPhase { kOpen, kModels, kLinks, kMerge };

void BM_Zev5Import(benchmark::State& state)
{
    const int nodes = static_cast<int>(state.range(0));
    const int materials = static_cast<int>(state.range(1));
    const auto phase = static_cast<Zev5BenchPhase>(state.range(2));
    const std::string path = WriteZev5BenchScene(nodes, materials);
    if (path.empty()) {
        state.SkipWithError("scene not written");
        return;
    }
    ZevManager* manager = ZevManager::Create();
    for (auto _ : state) {
        ZevScene* scene = ZevScene::Create(manager, "bench");
        double seconds = 0.0;
        auto start = Zev5BenchClock::now();
        ZevStreamFieldFile file;
        file.OpenFile(path.c_str());
        file.SetLegacyLayout(true);
        if (phase == kOpen)
            seconds = Zev5BenchSeconds(start);
        // Only the phases up to the timed one run: the untimed rest of a
        // whole import per round made a cheap phase (the open) repeat the
        // whole import until its own time added up, minutes in all.
        if (phase >= kModels) {
            Zev5ContentReader reader(file, nullptr);
            start = Zev5BenchClock::now();
            reader.ReadLegacyModels(*scene);
            if (phase == kModels)
                seconds = Zev5BenchSeconds(start);
            if (phase >= kLinks) {
                start = Zev5BenchClock::now();
                reader.ResolveLegacyLinks(*scene);
                if (phase == kLinks)
                    seconds = Zev5BenchSeconds(start);
            }
            if (phase == kMerge) {
                start = Zev5BenchClock::now();
                reader.MergeDuplicateTextures(*scene);
                reader.MergeDuplicateMaterials(*scene);
                seconds = Zev5BenchSeconds(start);
                if (scene->GetMaterialCount() != materials)
                    state.SkipWithError("materials not merged");
            }
        }
        state.SetIterationTime(seconds);
        file.Close();
        scene->DestroyWithContent();
    }
    state.counters["per_node"] =
        benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
    manager->Destroy();
    std::remove(path.c_str());
}

void Zev5BenchSizes(benchmark::internal::Benchmark* bench)
{
    bench->ArgNames({"nodes", "materials", "phase"});
    for (int phase : {kOpen, kModels, kLinks, kMerge}) {
        bench->Args({1000, 200, phase});
        bench->Args({10000, 2000, phase});
    }
}

BENCHMARK(BM_Zev5Import)->Apply(Zev5BenchSizes)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
