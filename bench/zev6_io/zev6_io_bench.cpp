// Writing ZEV 6 binary files of 10,000 and 100,000 objects, each with 20
// user properties and connected to the previous object in chains of ten,
// and reading the property block of every object record back; to show
// both grow linearly (target: 100k objects within 12x of 10k).
// Compare BM_Zev6Write/100000 with BM_Zev6Write/10000, and
// BM_Zev6ReadProperties/100000 with /10000.
// Then a mesh of 100k and 1M vertices (quads; normals and UVs by polygon
// vertex) written as one geometry record by the writer, against the same
// values written through the field file alone (target: within 2x), and
// 1M within 12x of 100k: compare BM_Zev6WriteMesh/N with
// BM_Zev6WriteMeshValuesAlone/N. Reading that record's layer elements
// back (target: within 3x of reading their values alone): compare
// BM_Zev6ReadLayerElements/N with BM_Zev6ReadLayerValuesAlone/N.

#include "scene/core/zev_data_type.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_property_flags.h"
#include "scene/core/zev_status.h"
#include "scene/formats/zev6/zev6_file_reader.h"
#include "scene/formats/zev6/zev6_file_writer.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// At 100,000 objects this makes 2,000,000 properties, so property handling weighs heavily in both
// object benchmarks.
constexpr int kPropertiesPerObject = 20;
// Objects 0 to 9 form the first chain, 10 to 19 the next, with nine connections in each full
// chain.
constexpr int kChainLength = 10;

ZevManager& Zev6BenchManager()
{
    // Made on first use and shared by the benchmarks for the rest of the process. Each benchmark
    // therefore destroys the scenes, meshes and targets it made, so that they do not pile up in
    // later runs.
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
            // The property is marked as user-defined before it gets its value. Values differ
            // between neighbours: object 3 stores 7.0 in value4.
            ZevProperty property = ZevProperty::Create(object, number, propertyName.c_str(), "", false);
            property.ModifyFlag(ZevPropertyFlags::kUserDefined, true);
            property.Set(static_cast<double>(i + p));
        }
        // Object 9 is linked to 8, object 10 starts a new chain, and 11 is linked to 10. So 10,000
        // objects get 9,000 connections, and their number grows in step with the objects.
        if (previous && i % kChainLength != 0)
            object->GetRootProperty().ConnectSrcObject(previous);
        previous = object;
    }
    return scene;
}

// The field file gives a name without ".zev" that extension.
std::string Zev6BenchPath(int objects, const char* kind = "objects")
{
    // The process id keeps parallel runs apart, and kind keeps the object, mesh and layer files
    // apart at equal sizes. Benchmarks that share a kind and size reuse one path, each writing the
    // file anew before using it.
    return "/tmp/zev6_io_bench_" + std::to_string(getpid()) + "_" + kind + "_" + std::to_string(objects) + ".zev";
}

bool WriteZev6BenchFile(ZevScene* scene, const std::string& path)
{
    ZevStatus status;
    Zev6FileWriter writer(Zev6BenchManager(), nullptr, 0, status);
    const bool wrote = writer.FileCreate(path.c_str()) && writer.Write(scene);
    // FileClose stands first so that it runs even when creating or writing failed; with the
    // operands swapped, a failure would skip it.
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
    // The reader works on the file opened here instead of opening one itself. This function moves
    // to each record, and ReadProperties takes over from that position.
    reader.AttachFieldFile(&file);
    int read = 0;
    if (file.FieldReadBegin("Objects") && file.FieldReadBlockBegin()) {
        const int count = file.FieldGetInstanceCount("GenericNode");
        // Bounded by the targets as well as by the record count, so a file with more records than
        // targets does not index past the vector.
        for (int i = 0; i < count && i < static_cast<int>(targets.size()); ++i) {
            // The loop relies on each begin entering the next record of this name once the
            // previous one has been ended.
            if (!file.FieldReadBegin("GenericNode"))
                break;
            if (file.FieldReadBlockBegin()) {
                // The same targets are filled again on each pass, so the timed passes meet objects
                // that already went through the warm-up read.
                reader.ReadProperties(targets[i], file, true);
                file.FieldReadBlockEnd();
                // Counts a record only when its block could be entered, which lets the caller
                // notice a short read by comparing with the number of objects.
                ++read;
            }
            // Ends the record whether or not it had a block; the block itself is ended only where
            // it was begun.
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
    // An untimed first write, so that the loop starts with the scene and the writer's code already
    // used once.
    WriteZev6BenchFile(scene, path);
    for (auto _ : state) {
        if (!WriteZev6BenchFile(scene, path))
            state.SkipWithError("write failed");
    }
    // Items are objects, so linear growth shows as an equal items rate at both sizes, while the
    // time itself grows tenfold.
    state.SetItemsProcessed(state.iterations() * objects);
    scene->Destroy();
    std::remove(path.c_str());
}

void BM_Zev6ReadProperties(benchmark::State& state)
{
    const int objects = static_cast<int>(state.range(0));
    const std::string path = Zev6BenchPath(objects);
    {
        // The source scene is gone before any reading starts, so it takes no memory beside the
        // targets while the loop runs.
        ZevScene* scene = BuildZev6BenchScene(objects);
        WriteZev6BenchFile(scene, path);
        scene->Destroy();
    }
    // One target per record, made outside the loop so that creating the objects is not timed.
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

// A grid of quads with about the given number of vertices, normals and
// UVs (IndexToDirect) by polygon vertex.
ZevMesh* BuildZev6BenchMesh(int vertices)
{
    // Finds the largest side whose square still fits: 100,000 gives 316, as 316^2 is 99,856 and
    // 317^2 is 100,489, and 1,000,000 gives exactly 1000. The search starts at 2, so fewer than
    // four vertices still yield one quad.
    int side = 2;
    while ((side + 1) * (side + 1) <= vertices)
        ++side;
    ZevMesh* mesh = ZevMesh::Create(&Zev6BenchManager(), "grid");
    mesh->InitControlPoints(side * side);
    // Column and row come from the index, and the height steps from 0 to 3 in halves. With side
    // 316, point 320 lies at x = 4, y = 1 and z = 2.5, because 320 % 7 is 5.
    for (int i = 0; i < side * side; ++i)
        mesh->SetControlPointAt(ZevVector4(i % side, i / side, 0.5 * (i % 7), 1), i);
    for (int y = 0; y + 1 < side; ++y)
        for (int x = 0; x + 1 < side; ++x) {
            mesh->BeginPolygon();
            for (int corner : {y * side + x, y * side + x + 1, (y + 1) * side + x + 1, (y + 1) * side + x})
                mesh->AddPolygon(corner);
            mesh->EndPolygon();
        }
    // The elements below need a layer 0 to go into, so one is created only if the mesh has none
    // yet.
    if (mesh->GetLayerCount() == 0)
        mesh->CreateLayer();
    ZevLayer* layer = mesh->GetLayer(0);
    ZevLayerElementNormal* normals = ZevLayerElementNormal::Create(mesh, "");
    normals->SetMappingMode(ZevLayerElement::ByPolygonVertex);
    ZevLayerElementUV* uvs = ZevLayerElementUV::Create(mesh, "");
    uvs->SetMappingMode(ZevLayerElement::ByPolygonVertex);
    uvs->SetReferenceMode(ZevLayerElement::IndexToDirect);
    // Read after the polygons are built, since it sizes both lists: side 316 has 99,225 quads and
    // so 396,900 polygon vertices.
    const int polygonVertices = mesh->GetPolygonVertexCount();
    for (int i = 0; i < polygonVertices; ++i) {
        // One normal per polygon vertex, pointing down for even positions and up for odd ones.
        normals->GetDirectArray().Add(ZevVector4(0, (i & 1) ? 1 : -1, 0, 0));
        // Works because each polygon has four corners: i % 4 is the corner's place within its
        // quad, and so an index into the four shared UVs below.
        uvs->GetIndexArray().Add(i % 4);
    }
    // The low bit gives u and the high bit v, so corners 0 to 3 become (0,0), (1,0), (0,1) and
    // (1,1).
    for (int corner = 0; corner < 4; ++corner)
        uvs->GetDirectArray().Add(ZevVector2(corner & 1, corner >> 1));
    layer->SetNormals(normals);
    layer->SetUVs(uvs);
    return mesh;
}

// Opens the record by hand on the writer's own field file and lets WriteMesh fill its block, so
// that the time covers one geometry record and not a whole scene.
bool WriteZev6BenchMesh(ZevMesh* mesh, const std::string& path)
{
    ZevStatus status;
    Zev6FileWriter writer(Zev6BenchManager(), nullptr, 0, status);
    if (!writer.FileCreate(path.c_str()))
        return false;
    ZevStreamFieldFile& file = *writer.GetFieldFile();
    file.FieldWriteBegin("Geometry");
    file.FieldWriteString("Geometry::grid");
    file.FieldWriteBlockBegin();
    writer.WriteMesh(mesh);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    file.CloseSection();
    // Records written one by one, not a whole document: placed here, as
    // the writer keeps the old file when no document went in.
    const bool placed = file.Close();
    // FileClose is called before placed is looked at, so the writer is closed even when placing
    // the file failed.
    return writer.FileClose() && placed;
}

// Writes one field holding a list. count is the number of elements, not of values: for 99,856
// points the callback for Vertices emits 299,568 doubles.
template <typename T, typename WriteOne>
void WriteZev6BenchValues(ZevStreamFieldFile& file, const char* field, int count, const T* values, WriteOne writeOne)
{
    file.FieldWriteBegin(field);
    for (int i = 0; i < count; ++i)
        writeOne(values[i]);
    file.FieldWriteEnd();
}

// The same lists of values, straight from the mesh's arrays into the field
// file: the floor the writer is measured against.
bool WriteZev6BenchMeshValuesAlone(ZevMesh* mesh, const std::string& path)
{
    ZevStatus status;
    ZevStreamFieldFile file(false, &status);
    ZevFileHeaderInfo header;
    header.mFileVersion = 6100;
    if (!file.Create(path.c_str(), nullptr, true, false, &header))
        return false;
    // Expects a mesh as BuildZev6BenchMesh makes it, with normals and UVs in layer 0; neither is
    // checked here.
    ZevLayer* layer = mesh->GetLayer(0);
    auto& normals = layer->GetNormals()->GetDirectArray();
    auto& uvs = layer->GetUVs()->GetDirectArray();
    auto& uvIndices = layer->GetUVs()->GetIndexArray();
    // Locking yields plain pointers, so the loops read memory directly and the baseline does not
    // pay for a call per element. The pointers are used until the last field is written, so the
    // locks are released only after that.
    ZevVector4* normalValues = normals.GetLocked(ZevLayerElementArray::LockRead);
    ZevVector2* uvValues = uvs.GetLocked(ZevLayerElementArray::LockRead);
    int* uvIndexValues = uvIndices.GetLocked(ZevLayerElementArray::LockRead);
    file.FieldWriteBegin("Geometry");
    file.FieldWriteString("Geometry::grid");
    file.FieldWriteBlockBegin();
    WriteZev6BenchValues(file, "Vertices", mesh->GetControlPointsCount(), mesh->GetControlPoints(),
                         [&](const ZevVector4& p) {
                             file.FieldWriteDouble(p[0]);
                             file.FieldWriteDouble(p[1]);
                             file.FieldWriteDouble(p[2]);
                         });
    WriteZev6BenchValues(file, "PolygonVertexIndex", mesh->GetPolygonVertexCount(), mesh->GetPolygonVertices(),
                         [&](int v) { file.FieldWriteInt(v); });
    WriteZev6BenchValues(file, "Normals", normals.GetCount(), normalValues, [&](const ZevVector4& n) {
        file.FieldWriteDouble(n[0]);
        file.FieldWriteDouble(n[1]);
        file.FieldWriteDouble(n[2]);
    });
    // Only the four shared UVs go out here, eight doubles in all. The bulk of the UV data is the
    // index list that follows.
    WriteZev6BenchValues(file, "UV", uvs.GetCount(), uvValues, [&](const ZevVector2& uv) {
        file.FieldWriteDouble(uv[0]);
        file.FieldWriteDouble(uv[1]);
    });
    WriteZev6BenchValues(file, "UVIndex", uvIndices.GetCount(), uvIndexValues, [&](int v) { file.FieldWriteInt(v); });
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    normals.Release(&normalValues);
    uvs.Release(&uvValues);
    uvIndices.Release(&uvIndexValues);
    file.CloseSection();
    return file.Close();
}

// The write function is a template argument, so the writer and its baseline run through the same
// harness on an equal mesh and differ only in that call.
template <bool (*Write)(ZevMesh*, const std::string&)>
void BM_Zev6MeshWrite(benchmark::State& state)
{
    const int vertices = static_cast<int>(state.range(0));
    ZevMesh* mesh = BuildZev6BenchMesh(vertices);
    const std::string path = Zev6BenchPath(vertices, "mesh");
    Write(mesh, path);
    for (auto _ : state) {
        if (!Write(mesh, path))
            state.SkipWithError("write failed");
    }
    // Uses the real point count, 99,856 for a request of 100,000, as the grid is rounded down to a
    // square.
    state.SetItemsProcessed(state.iterations() * mesh->GetControlPointsCount());
    mesh->Destroy();
    std::remove(path.c_str());
}

// Enters the written mesh record and hands its block to read.
template <typename Read>
bool ReadZev6BenchMeshRecord(const std::string& path, Read read)
{
    ZevStatus status;
    ZevStreamFieldFile file(false, &status);
    if (!file.OpenFile(path.c_str()))
        return false;
    // Stays false when the record or its block is absent. The outcome of read is kept here so that
    // block, field and file are closed before it is returned.
    bool ok = false;
    if (file.FieldReadBegin("Geometry")) {
        if (file.FieldReadBlockBegin()) {
            ok = read(file);
            file.FieldReadBlockEnd();
        }
        file.FieldReadEnd();
    }
    file.Close();
    return ok;
}

bool ReadZev6BenchLayerElements(const std::string& path)
{
    return ReadZev6BenchMeshRecord(path, [&](ZevStreamFieldFile& file) {
        ZevStatus status;
        Zev6FileReader reader(Zev6BenchManager(), nullptr, 0, status);
        reader.AttachFieldFile(&file);
        // Made and destroyed within the timed pass, so the reader's figure includes the cost of
        // the mesh that receives the elements.
        ZevMesh* mesh = ZevMesh::Create(&Zev6BenchManager(), "read");
        reader.ReadLayerElements(mesh);
        // Has to be worked out before the mesh is destroyed.
        const bool placed = mesh->GetLayerCount() > 0 && mesh->GetLayer(0)->GetNormals();
        mesh->Destroy();
        return placed;
    });
}

// The same values into plain vectors: the floor of the layer reader.
bool ReadZev6BenchLayerValuesAlone(const std::string& path)
{
    return ReadZev6BenchMeshRecord(path, [&](ZevStreamFieldFile& file) {
        // One vector per field, sized once, as the reader sizes its arrays.
        std::vector<double> normals;
        std::vector<double> uvs;
        std::vector<int> uvIndices;
        // Enters an element, then its block, then the one field, and copies the values. A name
        // that is not found leaves the vector empty, which the check at the end turns into a
        // failed read.
        auto values = [&](const char* element, const char* field, auto& into) {
            if (!file.FieldReadBegin(element))
                return;
            if (file.FieldReadBlockBegin()) {
                if (file.FieldReadBegin(field)) {
                    const int count = file.FieldReadGetValueCount();
                    into.reserve(static_cast<size_t>(count));
                    for (int i = 0; i < count; ++i) {
                        // Chosen at compile time from the vector's type: integer vectors use
                        // FieldReadInt, the others FieldReadDouble, with no test left in the loop.
                        if constexpr (std::is_same_v<std::decay_t<decltype(into)>, std::vector<int>>)
                            into.push_back(file.FieldReadInt());
                        else
                            into.push_back(file.FieldReadDouble());
                    }
                    file.FieldReadEnd();
                }
                file.FieldReadBlockEnd();
            }
            file.FieldReadEnd();
            // Lets the next call search from the start again. LayerElementUV is entered twice,
            // once for UV and once for UVIndex, so the second lookup must find an element already
            // passed.
            file.FieldReadRewind();
        };
        values("LayerElementNormal", "Normals", normals);
        values("LayerElementUV", "UV", uvs);
        values("LayerElementUV", "UVIndex", uvIndices);
        return !normals.empty() && !uvs.empty() && !uvIndices.empty();
    });
}

// Runs either reader on a file from WriteZev6BenchMesh, so the layer reader and its floor decode
// the same record.
template <bool (*Read)(const std::string&)>
void BM_Zev6LayerRead(benchmark::State& state)
{
    const int vertices = static_cast<int>(state.range(0));
    const std::string path = Zev6BenchPath(vertices, "layers");
    {
        ZevMesh* mesh = BuildZev6BenchMesh(vertices);
        WriteZev6BenchMesh(mesh, path);
        // Only the file is needed from here on.
        mesh->Destroy();
    }
    Read(path);
    for (auto _ : state) {
        if (!Read(path))
            state.SkipWithError("read failed");
    }
    // Counts the requested size, not the rounded grid. Both read benchmarks do the same, so
    // comparing them is not affected.
    state.SetItemsProcessed(state.iterations() * vertices);
    std::remove(path.c_str());
}

// Plain functions around the template instances give the benchmarks the short names that appear in
// the report.
void BM_Zev6ReadLayerElements(benchmark::State& state) { BM_Zev6LayerRead<ReadZev6BenchLayerElements>(state); }
void BM_Zev6ReadLayerValuesAlone(benchmark::State& state) { BM_Zev6LayerRead<ReadZev6BenchLayerValuesAlone>(state); }

void BM_Zev6WriteMesh(benchmark::State& state) { BM_Zev6MeshWrite<WriteZev6BenchMesh>(state); }
void BM_Zev6WriteMeshValuesAlone(benchmark::State& state) { BM_Zev6MeshWrite<WriteZev6BenchMeshValuesAlone>(state); }

} // namespace

// Each Arg arrives as state.range(0) and is appended to the reported name, as in
// BM_Zev6WriteMesh/100000. The two sizes lie a factor of ten apart, so linear cost shows as about
// ten times the time.
BENCHMARK(BM_Zev6WriteMeshValuesAlone)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Zev6WriteMesh)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Zev6ReadLayerValuesAlone)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Zev6ReadLayerElements)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Zev6Write)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Zev6ReadProperties)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
