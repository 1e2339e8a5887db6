// Importing ZEV 6 binary files of 1,000 and 10,000 objects: each object a
// node with a quad mesh (normals, UVs, a material element), its own
// material with a file texture, and one take animating the first node.
// Items are objects: the time per object at 10k should stay within 2x of
// the time per object at 1k (compare the items rates of
// BM_Zev6Import/10000 and BM_Zev6Import/1000). Every benchmark runs five
// times after an untimed warm-up import: read the "_min" rows.

#include "support/scene_samples/zev7_converter_scene.h"

#include "scene/core/zev_manager.h"
#include "scene/core/zev_status.h"
#include "scene/formats/zev6/zev6_file_reader.h"
#include "scene/formats/zev6/zev6_file_writer.h"
#include "scene/model/zev_scene.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

ZevManager& Zev6ImportBenchManager()
{
    static ZevManager* manager = ZevManager::Create();
    return *manager;
}

std::string Zev6ImportBenchPath(int objects)
{
    return "/tmp/zev6_import_bench_" + std::to_string(getpid()) + "_" + std::to_string(objects) + ".zev";
}

void BuildZev6ImportScene(ZevScene* scene, int objects)
{
    ZevAnimLayer* layer = Zev7AddStack(scene, "Take 001");
    for (int i = 0; i < objects; ++i) {
        const std::string suffix = std::to_string(i);
        ZevNode* node = Zev7ConverterAddNode(scene, scene->GetRootNode(), "object" + suffix);
        node->LclTranslation.Set(ZevDouble3(i, 0, 0));
        node->SetNodeAttribute(Zev7BuildQuad(scene, "mesh" + suffix));
        ZevSurfacePhong* material = ZevSurfacePhong::Create(scene, ("material" + suffix).c_str());
        ZevFileTexture* texture = ZevFileTexture::Create(scene, ("texture" + suffix).c_str());
        texture->SetFileName(("/textures/texture" + suffix + ".png").c_str());
        material->Diffuse.ConnectSrcObject(texture);
        node->AddMaterial(material);
        if (i == 0)
            Zev7AnimateTranslationX(node, layer, KFCurveKeyFlag::TangeantAuto);
    }
}

bool WriteZev6ImportFile(int objects, const std::string& path)
{
    ZevScene* scene = ZevScene::Create(&Zev6ImportBenchManager(), "source");
    BuildZev6ImportScene(scene, objects);
    ZevStatus status;
    bool written = false;
    {
        Zev6FileWriter writer(Zev6ImportBenchManager(), nullptr, 0, status);
        written = writer.FileCreate(path.c_str()) && writer.Write(scene);
        written = writer.FileClose() && written;
    }
    scene->Destroy();
    status.Clear();
    return written;
}

// The import of the file into the scene as the importer drives it.
bool ImportZev6File(const std::string& path, ZevScene* into)
{
    ZevStatus status;
    bool read = false;
    {
        Zev6FileReader reader(Zev6ImportBenchManager(), nullptr, 0, status);
        read = reader.FileOpen(path.c_str()) && reader.GetReadOptions(true) && reader.Read(into);
        reader.FileClose();
    }
    status.Clear();
    return read;
}

void BM_Zev6Import(benchmark::State& state)
{
    const int objects = static_cast<int>(state.range(0));
    const std::string path = Zev6ImportBenchPath(objects);
    if (!WriteZev6ImportFile(objects, path)) {
        state.SkipWithError("write failed");
        return;
    }
    {
        ZevScene* warm = ZevScene::Create(&Zev6ImportBenchManager(), "warm");
        const bool read = ImportZev6File(path, warm);
        const bool whole = warm->GetRootNode()->GetChildCount() == objects;
        warm->Destroy();
        if (!read || !whole) {
            state.SkipWithError("the file did not read whole");
            std::remove(path.c_str());
            return;
        }
    }
    for (auto _ : state) {
        state.PauseTiming();
        ZevScene* read = ZevScene::Create(&Zev6ImportBenchManager(), "read");
        state.ResumeTiming();
        if (!ImportZev6File(path, read))
            state.SkipWithError("read failed");
        state.PauseTiming();
        read->Destroy();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * objects);
    std::remove(path.c_str());
}

double Zev6ImportBenchMinimum(const std::vector<double>& values)
{
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

} // namespace

BENCHMARK(BM_Zev6Import)
    ->Arg(1000)
    ->Arg(10000)
    ->Repetitions(5)
    ->ComputeStatistics("min", Zev6ImportBenchMinimum)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
