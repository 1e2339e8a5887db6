// Writing and reading ZEV 7 binary files of 10,000 and 100,000 objects,
// each with 20 user properties, the class templates of the Definitions,
// and nodes in parent chains of ten; to show both grow linearly (target:
// reading 100k objects within 12x of reading 10k).
// Compare BM_Zev7Read/100000 with BM_Zev7Read/10000 (and the same for
// BM_Zev7Write).

#include "scene/core/zev_data_type.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_property_flags.h"
#include "scene/core/zev_status.h"
#include "scene/formats/zev7/zev7_file_reader.h"
#include "scene/formats/zev7/zev7_file_writer.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr int kPropertiesPerObject = 20;
constexpr int kChainLength = 10;

ZevManager& BenchManager()
{
    static ZevManager* manager = ZevManager::Create();
    return *manager;
}

ZevScene* BuildScene(int objects)
{
    ZevManager& manager = BenchManager();
    ZevScene* scene = ZevScene::Create(&manager, "bench");
    const ZevDataType number = ZevGetBuiltInDataType(ZevBuiltInDataType::Number);
    ZevNode* parent = scene->GetRootNode();
    for (int i = 0; i < objects; ++i) {
        const std::string name = "node" + std::to_string(i);
        ZevNode* node = ZevNode::Create(scene, name.c_str());
        (i % kChainLength == 0 ? scene->GetRootNode() : parent)->AddChild(node);
        parent = node;
        for (int p = 0; p < kPropertiesPerObject; ++p) {
            const std::string propertyName = "value" + std::to_string(p);
            ZevProperty property = ZevProperty::Create(node, number, propertyName.c_str(), "", false);
            property.ModifyFlag(ZevPropertyFlags::kUserDefined, true);
            property.Set(static_cast<double>(i + p));
        }
    }
    return scene;
}

std::string BenchPath(int objects)
{
    return "/tmp/zev7_io_bench_" + std::to_string(getpid()) + "_" + std::to_string(objects) + ".zev";
}

bool WriteBenchFile(ZevScene* scene, const std::string& path)
{
    ZevStatus status;
    Zev7FileWriter writer(BenchManager(), nullptr, 1, 0, status);
    const bool wrote = writer.FileCreate(path.c_str()) && writer.Write(scene);
    return writer.FileClose() && wrote;
}

bool ReadBenchFile(const std::string& path, ZevScene* into)
{
    ZevStatus status;
    Zev7FileReader reader(BenchManager(), nullptr, 0, status);
    bool read = reader.FileOpen(path.c_str()) && reader.GetReadOptions(true) && reader.Read(into);
    reader.FileClose();
    return read;
}

void BM_Zev7Write(benchmark::State& state)
{
    const int objects = static_cast<int>(state.range(0));
    ZevScene* scene = BuildScene(objects);
    const std::string path = BenchPath(objects);
    WriteBenchFile(scene, path);
    for (auto _ : state) {
        if (!WriteBenchFile(scene, path))
            state.SkipWithError("write failed");
    }
    state.SetItemsProcessed(state.iterations() * objects);
    scene->Destroy();
    std::remove(path.c_str());
}

void BM_Zev7Read(benchmark::State& state)
{
    const int objects = static_cast<int>(state.range(0));
    const std::string path = BenchPath(objects);
    {
        ZevScene* scene = BuildScene(objects);
        WriteBenchFile(scene, path);
        scene->Destroy();
    }
    ZevScene* into = ZevScene::Create(&BenchManager(), "read");
    ReadBenchFile(path, into);
    for (auto _ : state) {
        if (!ReadBenchFile(path, into))
            state.SkipWithError("read failed");
    }
    if (into->GetRootNode()->GetChildCount(true) != objects)
        state.SkipWithError("objects lost");
    state.SetItemsProcessed(state.iterations() * objects);
    into->Destroy();
    std::remove(path.c_str());
}

BENCHMARK(BM_Zev7Write)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Zev7Read)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
