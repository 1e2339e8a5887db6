// Writing ZEV 6 binary files of 10,000 and 100,000 objects, each with 20
// user properties and connected to the previous object in chains of ten,
// and reading the property block of every object record back; to show
// both grow linearly (target: 100k objects within 12x of 10k).
// Compare BM_Zev6Write/100000 with BM_Zev6Write/10000, and
// BM_Zev6ReadProperties/100000 with /10000.

#include "scene/core/zev_data_type.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_property_flags.h"
#include "scene/core/zev_status.h"
#include "scene/formats/zev6/zev6_file_reader.h"
#include "scene/formats/zev6/zev6_file_writer.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kPropertiesPerObject = 20;
constexpr int kChainLength = 10;

ZevManager& Zev6BenchManager()
{
    static ZevManager* manager = ZevManager::Create();
    return *manager;
}

// Generic nodes (their records are written whole by the ZEV 6 writer),
// each connected to the one before it in chains of ten.
ZevScene* BuildZev6BenchScene(int objects)
{
    ZevScene* scene = ZevScene::Create(&Zev6BenchManager(), "bench");
    const ZevDataType number = ZevGetBuiltInDataType(ZevBuiltInDataType::Number);
    ZevGenericNode* previous = nullptr;
    for (int i = 0; i < objects; ++i) {
        const std::string name = "object" + std::to_string(i);
        ZevGenericNode* object = ZevGenericNode::Create(scene, name.c_str());
        scene->AddGenericNode(object);
        for (int p = 0; p < kPropertiesPerObject; ++p) {
            const std::string propertyName = "value" + std::to_string(p);
            ZevProperty property = ZevProperty::Create(object, number, propertyName.c_str(), "", false);
            property.ModifyFlag(ZevPropertyFlags::kUserDefined, true);
            property.Set(static_cast<double>(i + p));
        }
        if (previous && i % kChainLength != 0)
            object->GetRootProperty().ConnectSrcObject(previous);
        previous = object;
    }
    return scene;
}

std::string Zev6BenchPath(int objects)
{
    return "/tmp/zev6_io_bench_" + std::to_string(getpid()) + "_" + std::to_string(objects) + ".zev";
}

bool WriteZev6BenchFile(ZevScene* scene, const std::string& path)
{
    ZevStatus status;
    Zev6FileWriter writer(Zev6BenchManager(), nullptr, 0, status);
    const bool wrote = writer.FileCreate(path.c_str()) && writer.Write(scene);
    return writer.FileClose() && wrote;
}

// Reads the property block of every "GenericNode" record into objects
// made beforehand; the number of records read.
int ReadZev6BenchProperties(const std::string& path, std::vector<ZevGenericNode*>& targets)
{
    ZevStatus status;
    ZevStreamFieldFile file(false, &status);
    if (!file.OpenFile(path.c_str()))
        return 0;
    Zev6FileReader reader(Zev6BenchManager(), nullptr, 0, status);
    reader.AttachFieldFile(&file);
    int read = 0;
    if (file.FieldReadBegin("Objects") && file.FieldReadBlockBegin()) {
        const int count = file.FieldGetInstanceCount("GenericNode");
        for (int i = 0; i < count && i < static_cast<int>(targets.size()); ++i) {
            if (!file.FieldReadBegin("GenericNode"))
                break;
            if (file.FieldReadBlockBegin()) {
                reader.ReadProperties(targets[i], file, true);
                file.FieldReadBlockEnd();
                ++read;
            }
            file.FieldReadEnd();
        }
        file.FieldReadBlockEnd();
        file.FieldReadEnd();
    }
    file.Close();
    return read;
}

void BM_Zev6Write(benchmark::State& state)
{
    const int objects = static_cast<int>(state.range(0));
    ZevScene* scene = BuildZev6BenchScene(objects);
    const std::string path = Zev6BenchPath(objects);
    WriteZev6BenchFile(scene, path);
    for (auto _ : state) {
        if (!WriteZev6BenchFile(scene, path))
            state.SkipWithError("write failed");
    }
    state.SetItemsProcessed(state.iterations() * objects);
    scene->Destroy();
    std::remove(path.c_str());
}

void BM_Zev6ReadProperties(benchmark::State& state)
{
    const int objects = static_cast<int>(state.range(0));
    const std::string path = Zev6BenchPath(objects);
    {
        ZevScene* scene = BuildZev6BenchScene(objects);
        WriteZev6BenchFile(scene, path);
        scene->Destroy();
    }
    std::vector<ZevGenericNode*> targets;
    for (int i = 0; i < objects; ++i)
        targets.push_back(ZevGenericNode::Create(&Zev6BenchManager(), "target"));
    ReadZev6BenchProperties(path, targets);
    for (auto _ : state) {
        if (ReadZev6BenchProperties(path, targets) != objects)
            state.SkipWithError("not every record was read");
    }
    state.SetItemsProcessed(state.iterations() * objects);
    for (ZevGenericNode* target : targets)
        target->Destroy();
    std::remove(path.c_str());
}

} // namespace

BENCHMARK(BM_Zev6Write)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Zev6ReadProperties)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
