// Reading ZEV 6 files of 1,000 and 10,000 nodes, each keyed on its
// translation (ten keys on X) in one take, with the take (BM_Zev6ReadTake)
// and without it (BM_Zev6ReadNoTake, animation off: the baseline). The
// take's share is the difference; targets: per node at 10k within 2x of
// 1k, and the read with the take within 3x of the one without.

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_status.h"
#include "scene/formats/zev6/zev6_file_reader.h"
#include "scene/formats/zev6/zev6_file_writer.h"
#include "scene/io/zev_builtin_io_options.h"
#include "scene/io/zev_default_io_options.h"
#include "scene/io/zev_io_settings.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

ZevManager& Zev6TakesBenchManager()
{
    static ZevManager* manager = ZevManager::Create();
    return *manager;
}

ZevIOSettings* Zev6TakesBenchSettings()
{
    static ZevIOSettings* settings = [] {
        ZevIOSettings* made = ZevIOSettings::Create(&Zev6TakesBenchManager(), "IOSRoot");
        ZevAddCommonIOSettings(*made, true);
        ZevDeclareZevImportOptions(*made);
        return made;
    }();
    return settings;
}

std::string Zev6TakesBenchPath(int nodes)
{
    return "/tmp/zev6_takes_bench_" + std::to_string(getpid()) + "_" + std::to_string(nodes) + ".zev";
}

// Nodes keyed on X at ten times in the take "walk", written once.
void WriteZev6TakesBenchFile(int nodes, const std::string& path)
{
    ZevScene* scene = ZevScene::Create(&Zev6TakesBenchManager(), "bench");
    ZevAnimStack* stack = ZevAnimStack::Create(scene, "walk");
    ZevAnimLayer* layer = ZevAnimLayer::Create(scene, "base");
    stack->ConnectMember(layer);
    for (int i = 0; i < nodes; ++i) {
        ZevNode* node = ZevNode::Create(scene, ("node" + std::to_string(i)).c_str());
        scene->GetRootNode()->AddChild(node);
        ZevAnimCurveNode* curveNode = node->LclTranslation.GetCurveNode(layer, true);
        ZevAnimCurve* curve = curveNode->CreateCurve(curveNode->GetName(), 0u);
        for (int k = 0; k < 10; ++k)
            curve->KeySetValue(curve->KeyAdd(ZevTime(k * ZevTime::kTicksPerSecond)), static_cast<float>(i + k));
    }
    ZevStatus status;
    Zev6FileWriter writer(Zev6TakesBenchManager(), nullptr, 0, status);
    const bool wrote = writer.FileCreate(path.c_str()) && writer.Write(scene);
    writer.FileClose();
    scene->Destroy();
    if (!wrote)
        std::fprintf(stderr, "write failed: %s\n", status.GetErrorText());
}

// The whole read as an importer drives it; false when it fails.
bool ReadZev6TakesBenchFile(const std::string& path, bool animation)
{
    ZevIOSettings* settings = Zev6TakesBenchSettings();
    settings->SetBoolProp("Import|AdvOptGrp|FileFormat|Zev|Animation", animation);
    ZevStatus status;
    ZevScene* scene = ZevScene::Create(&Zev6TakesBenchManager(), "read");
    Zev6FileReader reader(Zev6TakesBenchManager(), nullptr, 0, status);
    reader.SetIOSettings(settings);
    const bool read = reader.FileOpen(path.c_str()) && reader.GetReadOptions(true) && reader.Read(scene);
    reader.FileClose();
    scene->Destroy();
    return read;
}

void Zev6TakesBenchRead(benchmark::State& state, bool animation)
{
    const int nodes = static_cast<int>(state.range(0));
    const std::string path = Zev6TakesBenchPath(nodes);
    WriteZev6TakesBenchFile(nodes, path);
    ReadZev6TakesBenchFile(path, animation);
    for (auto _ : state) {
        if (!ReadZev6TakesBenchFile(path, animation))
            state.SkipWithError("read failed");
    }
    state.SetItemsProcessed(state.iterations() * nodes);
    std::remove(path.c_str());
}

void BM_Zev6ReadNoTake(benchmark::State& state) { Zev6TakesBenchRead(state, false); }
void BM_Zev6ReadTake(benchmark::State& state) { Zev6TakesBenchRead(state, true); }

} // namespace

BENCHMARK(BM_Zev6ReadNoTake)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Zev6ReadTake)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
