// The model converter's scene (meshes with materials and textures, a skin,
// a blend shape, a stack with curves, settings and scene information) once
// and ten times over, written to and read from a ZEV201900 binary file.
// Compare BM_Zev7ConverterSceneWrite/10 with /1 and
// BM_Zev7ConverterSceneRead/10 with /1 (target: within 12x). Every
// benchmark runs five times: read the "_min" rows.

#include "support/scene_samples/zev7_converter_scene.h"

#include "scene/core/zev_manager.h"
#include "scene/core/zev_status.h"
#include "scene/formats/zev7/zev7_file_reader.h"
#include "scene/formats/zev7/zev7_file_writer.h"
#include "scene/model/zev_scene.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

ZevManager& ConverterBenchManager()
{
    static ZevManager* manager = ZevManager::Create();
    return *manager;
}

std::string ConverterBenchPath(int copies)
{
    return "/tmp/zev7_converter_bench_" + std::to_string(getpid()) + "_" + std::to_string(copies) + ".zev";
}

bool WriteConverterBenchFile(ZevScene* scene, const std::string& path)
{
    ZevStatus status;
    Zev7FileWriter writer(ConverterBenchManager(), nullptr, 1, 0, status);
    writer.SetFileExportVersion(ZevString("ZEV201900"));
    const bool wrote = writer.FileCreate(path.c_str()) && writer.Write(scene);
    const bool closed = writer.FileClose();
    status.Clear();
    return wrote && closed;
}

bool ReadConverterBenchFile(const std::string& path, ZevScene* into)
{
    ZevStatus status;
    Zev7FileReader reader(ConverterBenchManager(), nullptr, 0, status);
    const bool read = reader.FileOpen(path.c_str()) && reader.GetReadOptions(true) && reader.Read(into);
    reader.FileClose();
    status.Clear();
    return read;
}

void BM_Zev7ConverterSceneWrite(benchmark::State& state)
{
    const int copies = static_cast<int>(state.range(0));
    ZevScene* scene = ZevScene::Create(&ConverterBenchManager(), "converter");
    Zev7BuildConverterScene(scene, copies);
    const std::string path = ConverterBenchPath(copies);
    WriteConverterBenchFile(scene, path); // warm-up
    for (auto _ : state) {
        if (!WriteConverterBenchFile(scene, path))
            state.SkipWithError("write failed");
    }
    state.SetItemsProcessed(state.iterations() * copies);
    scene->Destroy();
    std::remove(path.c_str());
}

// Each iteration reads into a new scene; the model's copies must all come
// back, and the scene is destroyed outside the timing.
void BM_Zev7ConverterSceneRead(benchmark::State& state)
{
    const int copies = static_cast<int>(state.range(0));
    const std::string path = ConverterBenchPath(copies);
    {
        ZevScene* scene = ZevScene::Create(&ConverterBenchManager(), "converter");
        Zev7BuildConverterScene(scene, copies);
        const bool wrote = WriteConverterBenchFile(scene, path);
        scene->Destroy();
        if (!wrote) {
            state.SkipWithError("write failed");
            return;
        }
    }
    for (auto _ : state) {
        ZevScene* read = ZevScene::Create(&ConverterBenchManager(), "read");
        if (!ReadConverterBenchFile(path, read) || read->GetRootNode()->GetChildCount() != copies)
            state.SkipWithError("read failed");
        state.PauseTiming();
        read->Destroy();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * copies);
    std::remove(path.c_str());
}

double ConverterBenchMinimum(const std::vector<double>& values)
{
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

void ConverterBenchRuns(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Arg(1)
        ->Arg(10)
        ->Repetitions(5)
        ->ComputeStatistics("min", ConverterBenchMinimum)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_Zev7ConverterSceneWrite)->Apply(ConverterBenchRuns);
BENCHMARK(BM_Zev7ConverterSceneRead)->Apply(ConverterBenchRuns);

} // namespace
