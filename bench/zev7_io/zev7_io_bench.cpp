// Writing and reading ZEV 7 binary files of 10,000 and 100,000 objects,
// each with 20 user properties, the class templates of the Definitions,
// and nodes in parent chains of ten; to show both grow linearly (target:
// reading 100k objects within 12x of reading 10k).
// Compare BM_Zev7Read/100000 with BM_Zev7Read/10000 (and the same for
// BM_Zev7Write), BM_Zev7ReadAttributeNodes/100000 with /10000, and
// BM_Zev7ReadQuadMesh/1000000 with /100000.
// Quad meshes (normals and UVs by polygon vertex, materials by polygon):
// the counters "ofPlainRead" (the read's throughput over that of reading
// the file's bytes and copying them; target at least 0.3) and
// "overPlainWrite" (the write's least processor time over that of writing
// the same bytes; target at most 2) are measured in the same run as the
// read or write; "overPlainSyncedWrite" compares with the plain write
// flushed to disk, as the writer's save is. Every benchmark runs five
// times: read the "_min" rows. A read's file is written once for all five.
// Writes to the oldest version ("ZEV201100") go through every change the
// writer makes before and undoes after a write: compare
// BM_Zev7WriteOldestVersion/100000 with /10000 (target: within 12x), and
// each with BM_Zev7WriteCurrentVersion of the same scene (the cost of the
// changes and their undoing).

#include "bench/scene_file_bench_support.h"
#include "scene/animation/kfcurve_key.h"
#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_data_type.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_property_flags.h"
#include "scene/core/zev_status.h"
#include "scene/formats/zev7/zev7_file_reader.h"
#include "scene/formats/zev7/zev7_file_writer.h"
#include "scene/formats/zev7/zev7_options.h"
#include "scene/io/zev_builtin_io_options.h"
#include "scene/io/zev_default_io_options.h"
#include "scene/io/zev_io_settings.h"
#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element_material.h"
#include "scene/geometry/zev_light.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_shape.h"
#include "scene/model/zev_camera.h"
#include "scene/model/zev_character.h"
#include "scene/model/zev_constraint.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_null.h"
#include "scene/model/zev_skeleton.h"
#include "scene/model/zev_scene.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kPropertiesPerObject = 20;
constexpr int kChainLength = 10;

} // namespace

// Shared with the other ZEV 7 benchmarks of this program.
namespace zev7_io_bench {

ZevManager& BenchManager()
{
    static ZevManager* manager = ZevManager::Create();
    return *manager;
}

} // namespace zev7_io_bench

namespace {

using zev7_io_bench::BenchManager;

// Node i of the scene, in parent chains of ten; parent is the previous node.
ZevNode* AddChainedNode(ZevScene* scene, int i, ZevNode*& parent)
{
    const std::string name = "node" + std::to_string(i);
    ZevNode* node = ZevNode::Create(scene, name.c_str());
    (i % kChainLength == 0 ? scene->GetRootNode() : parent)->AddChild(node);
    parent = node;
    return node;
}

ZevScene* BuildScene(int objects)
{
    ZevManager& manager = BenchManager();
    ZevScene* scene = ZevScene::Create(&manager, "bench");
    const ZevDataType number = ZevGetBuiltInDataType(ZevBuiltInDataType::Number);
    ZevNode* parent = scene->GetRootNode();
    for (int i = 0; i < objects; ++i) {
        ZevNode* node = AddChainedNode(scene, i, parent);
        for (int p = 0; p < kPropertiesPerObject; ++p) {
            const std::string propertyName = "value" + std::to_string(p);
            ZevProperty property = ZevProperty::Create(node, number, propertyName.c_str(), "", false);
            property.ModifyFlag(ZevPropertyFlags::kUserDefined, true);
            property.Set(static_cast<double>(i + p));
        }
    }
    return scene;
}

std::string BenchPath(int objects, const char* kind = "nodes")
{
    return "/tmp/zev7_io_bench_" + std::to_string(getpid()) + "_" + kind + "_" + std::to_string(objects) + ".zev";
}

// Export settings that leave arrays uncompressed: what is measured is the
// writer and reader, not deflate.
ZevIOSettings* RawArraySettings()
{
    static ZevIOSettings* settings = [] {
        ZevIOSettings* made = ZevIOSettings::Create(&BenchManager(), "IOSRoot");
        ZevAddCommonIOSettings(*made, false);
        ZevDeclareZevExportOptions(*made);
        Zev7SetOptionBool(made, "Export|AdvOptGrp|Zev|Compress_Arrays", false);
        return made;
    }();
    return settings;
}

bool WriteBenchFile(ZevScene* scene, const std::string& path, ZevIOSettings* settings = nullptr,
                    const char* version = nullptr)
{
    ZevStatus status;
    Zev7FileWriter writer(BenchManager(), nullptr, 1, 0, status);
    writer.SetIOSettings(settings);
    if (version)
        writer.SetFileExportVersion(ZevString(version));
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

// The file of the built scene, written at its first use and kept for the
// later repetitions in the run's folder (removed at the end): building and
// writing 100k nodes costs several reads, five times over.
template <typename Build>
std::string Zev7CachedBenchFile(const char* kind, int objects, Build build, ZevIOSettings* settings = nullptr)
{
    static std::map<std::string, std::string> written;
    const std::string key = std::string(kind) + "_" + std::to_string(objects);
    auto found = written.find(key);
    if (found != written.end())
        return found->second;
    const std::string path = (scene_file_bench::RunFolder("zev7_io_bench") / (key + ".zev")).string();
    ZevScene* scene = build(objects);
    const bool wrote = WriteBenchFile(scene, path, settings);
    scene->Destroy();
    if (!wrote)
        return {};
    written.emplace(key, path);
    return path;
}

// Reads the built scene's file each iteration into a new scene, destroyed
// outside the timing; every node must come back.
template <typename Build>
void RunNodeReadBenchmark(benchmark::State& state, const char* kind, Build build)
{
    const int objects = static_cast<int>(state.range(0));
    const std::string path = Zev7CachedBenchFile(kind, objects, build);
    if (path.empty()) {
        state.SkipWithError("write failed");
        return;
    }
    for (auto _ : state) {
        ZevScene* into = ZevScene::Create(&BenchManager(), "read");
        if (!ReadBenchFile(path, into) || into->GetRootNode()->GetChildCount(true) != objects)
            state.SkipWithError("read failed or objects lost");
        state.PauseTiming();
        into->Destroy();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * objects);
}

void BM_Zev7Read(benchmark::State& state)
{
    RunNodeReadBenchmark(state, "nodes", BuildScene);
}

// Nodes each holding a null, a skeleton or a camera, in chains of ten.
ZevScene* BuildAttributeScene(int objects)
{
    ZevScene* scene = ZevScene::Create(&BenchManager(), "attributes");
    ZevNode* parent = scene->GetRootNode();
    for (int i = 0; i < objects; ++i) {
        ZevNode* node = AddChainedNode(scene, i, parent);
        const char* name = node->GetName();
        ZevNodeAttribute* attribute = nullptr;
        switch (i % 3) {
        case 0: attribute = ZevNull::Create(scene, name); break;
        case 1: attribute = ZevSkeleton::Create(scene, name); break;
        default: attribute = ZevCamera::Create(scene, name); break;
        }
        node->SetNodeAttribute(attribute);
    }
    return scene;
}

void BM_Zev7ReadAttributeNodes(benchmark::State& state)
{
    RunNodeReadBenchmark(state, "attributes", BuildAttributeScene);
}

} // namespace

namespace zev7_io_bench {

// A side x side grid of control points in quads, with per-polygon-vertex
// normals and UVs (IndexToDirect) and by-polygon materials, under a node
// of the scene's root.
void AddQuadGridMesh(ZevScene* scene, const char* name, int side)
{
    ZevMesh* mesh = ZevMesh::Create(scene, name);
    mesh->InitControlPoints(side * side);
    ZevVector4* points = mesh->GetControlPoints();
    for (int i = 0; i < side * side; ++i)
        points[i] = ZevVector4(i % side, i / side, 0.0, 0.0);
    const int quads = (side - 1) * (side - 1);
    mesh->ClearPolygons(quads, quads * 4);
    for (int y = 0; y + 1 < side; ++y) {
        for (int x = 0; x + 1 < side; ++x) {
            mesh->BeginPolygon();
            for (int corner : {y * side + x, y * side + x + 1, (y + 1) * side + x + 1, (y + 1) * side + x})
                mesh->AddPolygon(corner);
            mesh->EndPolygon();
        }
    }
    if (mesh->GetLayerCount() == 0)
        mesh->CreateLayer();
    ZevLayer* layer = mesh->GetLayer(0);
    const int polygonVertices = mesh->GetPolygonVertexCount();
    ZevLayerElementNormal* normals = ZevLayerElementNormal::Create(mesh, "");
    normals->SetMappingMode(ZevLayerElement::ByPolygonVertex);
    normals->GetDirectArray().Resize(polygonVertices);
    ZevVector4* normalValues = normals->GetDirectArray().GetLocked(ZevLayerElementArray::LockWrite);
    for (int i = 0; i < polygonVertices; ++i)
        normalValues[i] = ZevVector4(0.0, 0.0, 1.0, 0.0);
    normals->GetDirectArray().Release(&normalValues);
    layer->SetNormals(normals);
    ZevLayerElementUV* uvs = ZevLayerElementUV::Create(mesh, "map1");
    uvs->SetMappingMode(ZevLayerElement::ByPolygonVertex);
    uvs->SetReferenceMode(ZevLayerElement::IndexToDirect);
    uvs->GetDirectArray().Resize(side * side);
    ZevVector2* uvValues = uvs->GetDirectArray().GetLocked(ZevLayerElementArray::LockWrite);
    for (int i = 0; i < side * side; ++i)
        uvValues[i] = ZevVector2(static_cast<double>(i % side) / side, static_cast<double>(i / side) / side);
    uvs->GetDirectArray().Release(&uvValues);
    uvs->GetIndexArray().Resize(polygonVertices);
    int* uvIndices = uvs->GetIndexArray().GetLocked(ZevLayerElementArray::LockWrite);
    std::memcpy(uvIndices, mesh->GetPolygonVertices(), sizeof(int) * polygonVertices);
    uvs->GetIndexArray().Release(&uvIndices);
    layer->SetUVs(uvs);
    ZevLayerElementMaterial* materials = ZevLayerElementMaterial::Create(mesh, "");
    materials->SetMappingMode(ZevLayerElement::ByPolygon);
    materials->SetReferenceMode(ZevLayerElement::IndexToDirect);
    materials->GetIndexArray().Resize(quads);
    int* materialIndices = materials->GetIndexArray().GetLocked(ZevLayerElementArray::LockWrite);
    for (int i = 0; i < quads; ++i)
        materialIndices[i] = i % 4;
    materials->GetIndexArray().Release(&materialIndices);
    layer->SetMaterials(materials);
    ZevNode* node = ZevNode::Create(scene, name);
    scene->GetRootNode()->AddChild(node);
    node->SetNodeAttribute(mesh);
}

} // namespace zev7_io_bench

namespace {

using zev7_io_bench::AddQuadGridMesh;

ZevScene* BuildQuadMeshScene(int vertices)
{
    const int side = static_cast<int>(std::lround(std::sqrt(static_cast<double>(vertices))));
    ZevScene* scene = ZevScene::Create(&BenchManager(), "mesh");
    AddQuadGridMesh(scene, "grid", side);
    return scene;
}

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::string bytes(static_cast<size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// Reading the file's bytes and copying them once: the plain read.
double PlainReadSeconds(const std::string& path)
{
    return scene_file_bench::Seconds([&] {
        const std::string bytes = ReadBytes(path);
        std::vector<char> copy(bytes.size());
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
    });
}

double PlainWriteSeconds(const std::string& bytes, const std::string& path)
{
    return scene_file_bench::Seconds([&] {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    });
}

// The plain write made durable as every save of the toolkit is (flushed to
// the disk before the temporary file is renamed over the old one): the
// flush hands the page cache to the disk on the writer's own time.
double PlainSyncedWriteSeconds(const std::string& bytes, const std::string& path)
{
    return scene_file_bench::Seconds([&] {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return;
        for (size_t done = 0; done < bytes.size();) {
            const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
            if (written <= 0)
                break;
            done += static_cast<size_t>(written);
        }
        fsync(fd);
        close(fd);
    });
}

void BM_Zev7ReadQuadMesh(benchmark::State& state)
{
    const int vertices = static_cast<int>(state.range(0));
    const std::string path = Zev7CachedBenchFile("mesh", vertices, BuildQuadMeshScene, RawArraySettings());
    if (path.empty()) {
        state.SkipWithError("write failed");
        return;
    }
    ZevScene* into = ZevScene::Create(&BenchManager(), "read");
    ReadBenchFile(path, into);
    PlainReadSeconds(path);
    double zevSeconds = 0.0;
    double plainSeconds = 0.0;
    for (auto _ : state) {
        zevSeconds += scene_file_bench::Seconds([&] {
            if (!ReadBenchFile(path, into))
                state.SkipWithError("read failed");
        });
        state.PauseTiming();
        plainSeconds += PlainReadSeconds(path);
        state.ResumeTiming();
    }
    const double bytes = static_cast<double>(ReadBytes(path).size());
    state.counters["ofPlainRead"] = zevSeconds > 0.0 ? plainSeconds / zevSeconds : 0.0;
    state.counters["MB"] = bytes / 1e6;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    into->Destroy();
}

// Every write, the toolkit's and the plain ones, goes to a name of its own,
// removed after it with the timing paused: renamed over an older file, the
// save would also pay for dropping that file's pages, which the plain
// write (truncating its own) pays differently.
void BM_Zev7WriteQuadMesh(benchmark::State& state)
{
    const int vertices = static_cast<int>(state.range(0));
    const std::filesystem::path folder = scene_file_bench::RunFolder("zev7_io_bench");
    const std::string stem = (folder / ("meshout_" + std::to_string(vertices))).string();
    ZevScene* scene = BuildQuadMeshScene(vertices);
    const std::string firstPath = stem + ".zev";
    WriteBenchFile(scene, firstPath, RawArraySettings());
    const std::string bytes = ReadBytes(firstPath);
    std::remove(firstPath.c_str());
    // The least disturbed write of each: the page cache both fill is
    // shared with the whole machine, and reclaiming it for one write or
    // the other swings single ratios several times over.
    double zevSeconds = 1e30;
    double plainSeconds = 1e30;
    double syncedSeconds = 1e30;
    int round = 0;
    for (auto _ : state) {
        const std::string suffix = "_" + std::to_string(round++);
        const std::string path = stem + suffix + ".zev";
        zevSeconds = std::min(zevSeconds, scene_file_bench::Seconds([&] {
            if (!WriteBenchFile(scene, path, RawArraySettings()))
                state.SkipWithError("write failed");
        }));
        state.PauseTiming();
        const std::string plainPath = stem + suffix + ".plain";
        const std::string syncedPath = stem + suffix + ".synced";
        plainSeconds = std::min(plainSeconds, PlainWriteSeconds(bytes, plainPath));
        syncedSeconds = std::min(syncedSeconds, PlainSyncedWriteSeconds(bytes, syncedPath));
        for (const std::string& written : {path, plainPath, syncedPath})
            std::remove(written.c_str());
        state.ResumeTiming();
    }
    state.counters["overPlainWrite"] = plainSeconds > 0.0 ? zevSeconds / plainSeconds : 0.0;
    state.counters["overPlainSyncedWrite"] = syncedSeconds > 0.0 ? zevSeconds / syncedSeconds : 0.0;
    state.counters["zev_s"] = zevSeconds;
    state.counters["plain_s"] = plainSeconds;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    scene->Destroy();
}

// Three linear keys on the property's first channel in the layer.
void KeyFirstChannel(ZevProperty property, ZevAnimLayer* layer, const char* nodeName)
{
    ZevAnimCurve* curve = property.GetCurve(layer, nodeName, nullptr, true);
    if (!curve)
        return;
    curve->KeyModifyBegin();
    for (int k = 0; k < 3; ++k) {
        const ZevTime time(ZevTime::kTicksPerSecond * k);
        curve->KeySet(curve->KeyAdd(time), time, static_cast<float>(k * 10), KFCurveKeyFlag::Linear,
                      KFCurveKeyFlag::TangeantAuto, 0.0f, 0.0f, 0, 0.3333f, 0.3333f, 0.0f, 0.0f);
    }
    curve->KeyModifyEnd();
}

// A quad with a blend shape whose one channel (weight animated) lifts a
// corner: what the oldest version carries on the geometry.
ZevMesh* MorphedQuad(ZevScene* scene, const std::string& name, ZevAnimLayer* layer)
{
    ZevMesh* mesh = ZevMesh::Create(scene, name.c_str());
    mesh->InitControlPoints(4);
    for (int i = 0; i < 4; ++i)
        mesh->SetControlPointAt(ZevVector4(i & 1, i >> 1, 0.0, 0.0), i);
    mesh->BeginPolygon();
    for (int corner : {0, 1, 3, 2})
        mesh->AddPolygon(corner);
    mesh->EndPolygon();
    ZevBlendShape* blendShape = ZevBlendShape::Create(scene, (name + "Morph").c_str());
    mesh->AddDeformer(blendShape);
    ZevBlendShapeChannel* channel = ZevBlendShapeChannel::Create(scene, (name + "Lift").c_str());
    blendShape->AddBlendShapeChannel(channel);
    ZevShape* shape = ZevShape::Create(scene, (name + "LiftShape").c_str());
    shape->InitControlPoints(4);
    for (int i = 0; i < 4; ++i)
        shape->SetControlPointAt(mesh->GetControlPointAt(i), i);
    shape->SetControlPointAt(ZevVector4(1.0, 1.0, 0.5, 0.0), 3);
    channel->AddTargetShape(shape);
    KeyFirstChannel(channel->DeformPercent, layer, "DeformPercent");
    return mesh;
}

// Animated nodes in chains of ten; every tenth holds an area light with an
// animated inner angle, every hundredth a morphed quad and a position
// constraint on the node before it; a character and a stack "Take".
ZevScene* BuildChangedScene(int objects)
{
    ZevScene* scene = ZevScene::Create(&BenchManager(), "changed");
    ZevAnimStack* stack = ZevAnimStack::Create(scene, "Take");
    ZevAnimLayer* layer = ZevAnimLayer::Create(scene, "Take layer");
    stack->ConnectMember(layer);
    scene->CreateCharacter("Rig");
    ZevNode* parent = scene->GetRootNode();
    ZevNode* previous = nullptr;
    for (int i = 0; i < objects; ++i) {
        ZevNode* node = AddChainedNode(scene, i, parent);
        KeyFirstChannel(node->LclTranslation, layer, "T");
        if (i % 100 == 99) {
            node->SetNodeAttribute(MorphedQuad(scene, node->GetName(), layer));
            ZevConstraintPosition* constraint = ZevConstraintPosition::Create(scene, node->GetName());
            constraint->SetConstrainedObject(previous);
            constraint->AddConstraintSource(node);
        } else if (i % 10 == 9) {
            ZevLight* light = ZevLight::Create(scene, node->GetName());
            light->LightType.Set(3);
            KeyFirstChannel(light->InnerAngle, layer, "InnerAngle");
            node->SetNodeAttribute(light);
        }
        previous = node;
    }
    return scene;
}

// Writes the changed scene to the version each iteration; the scene must
// come back from every write as it was (area lights stay area lights).
void RunVersionWriteBenchmark(benchmark::State& state, const char* version, const char* kind)
{
    const int objects = static_cast<int>(state.range(0));
    ZevScene* scene = BuildChangedScene(objects);
    const std::string path = BenchPath(objects, kind);
    WriteBenchFile(scene, path, nullptr, version);
    for (auto _ : state) {
        if (!WriteBenchFile(scene, path, nullptr, version))
            state.SkipWithError("write failed");
    }
    ZevNode* lit = objects >= 10 ? scene->FindNodeByName("node9") : nullptr;
    if (lit && (!lit->GetLight() || lit->GetLight()->LightType.Get() != 3))
        state.SkipWithError("scene not given back");
    state.SetItemsProcessed(state.iterations() * objects);
    scene->Destroy();
    std::remove(path.c_str());
}

void BM_Zev7WriteOldestVersion(benchmark::State& state)
{
    RunVersionWriteBenchmark(state, "ZEV201100", "oldest");
}

void BM_Zev7WriteCurrentVersion(benchmark::State& state)
{
    RunVersionWriteBenchmark(state, "ZEV201900", "current");
}

// The least disturbed of five repetitions: single runs on a shared machine
// swing the scaling ratios by more than their targets.
double Zev7BenchMinimum(const std::vector<double>& values)
{
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

void Zev7ScalingRuns(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Repetitions(5)
        ->ComputeStatistics("min", Zev7BenchMinimum)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Zev7Write)->Arg(10000)->Arg(100000)->Apply(Zev7ScalingRuns);
BENCHMARK(BM_Zev7ReadAttributeNodes)->Arg(10000)->Arg(100000)->Apply(Zev7ScalingRuns);
BENCHMARK(BM_Zev7ReadQuadMesh)->Arg(100000)->Arg(1000000)->Apply(Zev7ScalingRuns);
BENCHMARK(BM_Zev7WriteQuadMesh)->Arg(100000)->Arg(1000000)->Apply(Zev7ScalingRuns);
BENCHMARK(BM_Zev7Read)->Arg(10000)->Arg(100000)->Apply(Zev7ScalingRuns);
BENCHMARK(BM_Zev7WriteOldestVersion)->Arg(10000)->Arg(100000)->Apply(Zev7ScalingRuns);
BENCHMARK(BM_Zev7WriteCurrentVersion)->Arg(10000)->Arg(100000)->Apply(Zev7ScalingRuns);

} // namespace
