// ZEV 5 scene files: a scene of one quad mesh (a grid of one million
// vertices with UVs per vertex) written by the ZEV 5 writer, binary and
// ASCII, and imported by the ZEV 5 reader. Each beside a baseline in the
// same run, both warmed up first:
// - writing against writing the same values (points, polygon indices,
//   UVs) through the field file alone, value by value as the format
//   stores them;
// - importing against opening the same file and reading those values
//   through the field file alone;
// - a 10k-vertex scene against the 1M-vertex one, per vertex.
// "ratio" is ours / baseline in thread processor time (2 = twice as slow).
#include "scene/formats/zev5/zev5_reader.h"
#include "scene/formats/zev5/zev5_writer.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/io/zevfile/zev_file_header_info.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include "bench/scene_file_bench_support.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using scene_file_bench::Seconds;

// A side x side grid of points, (side - 1)^2 quads, a UV per point.
ZevScene* Zev5BenchScene(ZevManager& manager, int side)
{
    ZevScene* scene = ZevScene::Create(&manager, "bench");
    ZevNode* node = ZevNode::Create(scene, "grid");
    scene->GetRootNode()->AddChild(node);
    ZevMesh* mesh = ZevMesh::Create(scene, "grid");
    node->SetNodeAttribute(mesh);
    const int points = side * side;
    // The point array is sized before any point is set by index. Side 1000 gives 1,000,000 points,
    // side 100 gives 10,000.
    mesh->InitControlPoints(points);
    ZevLayerElementUV* uvs = mesh->CreateElementUV("map");
    // One UV per point, held directly: the UV at position i belongs to point i, so the loop below
    // has to append UVs in the same row order as the point indices.
    uvs->SetMappingMode(ZevLayerElement::ByControlPoint);
    uvs->SetReferenceMode(ZevLayerElement::Direct);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            mesh->SetControlPointAt(ZevVector4(x, y, 0, 1), y * side + x);
            // With side 1000 the last column gives u = 999 / 1000 = 0.999, so the coordinates
            // start at 0 and stay below 1.
            uvs->GetDirectArray().Add(ZevVector2(x / double(side), y / double(side)));
        }
    }
    // Stopping at y + 1 < side leaves (side - 1)^2 quads: 998,001 for side 1000, none for side 1.
    // The corners go around the quad, so the first one is 0, 1, 1001, 1000.
    for (int y = 0; y + 1 < side; ++y) {
        for (int x = 0; x + 1 < side; ++x) {
            mesh->BeginPolygon();
            for (int v : {y * side + x, y * side + x + 1, (y + 1) * side + x + 1, (y + 1) * side + x})
                mesh->AddPolygon(v);
            mesh->EndPolygon();
        }
    }
    return scene;
}

// Flat lists, three doubles per point and two per UV, which the baseline writes as they stand. No
// scene is touched while it is timed.
struct Zev5BenchValues {
    std::vector<double> points;
    std::vector<int> indices;
    std::vector<double> uvs;
};

// Repeats the loops of Zev5BenchScene without a scene. The two must stay in step in grid size,
// corner order and UV formula, or the ratio would compare different data.
Zev5BenchValues Zev5BenchValuesOf(int side)
{
    Zev5BenchValues values;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            values.points.insert(values.points.end(), {double(x), double(y), 0.0});
            values.uvs.insert(values.uvs.end(), {x / double(side), y / double(side)});
        }
    }
    for (int y = 0; y + 1 < side; ++y) {
        // The last corner of each quad is stored as its bitwise complement, which is negative and
        // so marks where the polygon ends. For side 1000 the first quad becomes 0, 1, 1001, -1001,
        // since ~1000 is -1001. A complement is negative even for index 0, where a plain minus
        // sign would change nothing.
        for (int x = 0; x + 1 < side; ++x)
            values.indices.insert(values.indices.end(),
                                  {y * side + x, y * side + x + 1, (y + 1) * side + x + 1, ~((y + 1) * side + x)});
    }
    return values;
}

// Builds a new writer on each call, so constructing it, creating the file and closing it are all
// part of the measured time. The callers pass mode 1 for binary and 0 for ASCII.
bool Zev5BenchWrite(ZevManager& manager, ZevScene* scene, const std::string& path, int mode)
{
    ZevStatus status;
    Zev5SceneWriter writer(manager, nullptr, 0, status);
    writer.SetFileMode(mode);
    // The chain stops at the first step that fails, so true means created, written and closed.
    return writer.FileCreate(path.c_str()) && writer.Write(scene) && writer.FileClose();
}

bool Zev5BenchWriteBaseline(const Zev5BenchValues& values, const std::string& path, bool binary)
{
    ZevStreamFieldFile file;
    ZevFileHeaderInfo info;
    info.mFileVersion = 5800;
    if (!file.Create(path.c_str(), nullptr, binary, false, &info))
        return false;
    // One record: its name, then a block with three fields. Each begin is matched by an end,
    // innermost first, and a field holds its whole list of values.
    file.FieldWriteBegin("Model");
    file.FieldWriteString("Model::grid");
    file.FieldWriteBlockBegin();
    file.FieldWriteBegin("Vertices");
    for (double v : values.points)
        file.FieldWriteDouble(v);
    file.FieldWriteEnd();
    file.FieldWriteBegin("PolygonVertexIndex");
    for (int v : values.indices)
        file.FieldWriteInt(v);
    file.FieldWriteEnd();
    file.FieldWriteBegin("TextureUV");
    for (double v : values.uvs)
        file.FieldWriteDouble(v);
    file.FieldWriteEnd();
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    return file.Close();
}

bool Zev5BenchImport(ZevManager& manager, const std::string& path)
{
    ZevStatus status;
    ZevScene* scene = ZevScene::Create(&manager, "read");
    bool ok = false;
    {
        // The inner scope ends the reader's life before the scene it filled is destroyed.
        Zev5SceneReader reader(manager, nullptr, 0, status);
        ok = reader.FileOpen(path.c_str()) && reader.Read(scene);
        // Reached also when opening or reading failed; ok already holds the outcome.
        reader.FileClose();
    }
    // The scene is made and torn down inside the timed call, so the import figure includes both.
    scene->DestroyWithContent();
    return ok;
}

// The same values read through the field file alone.
double Zev5BenchReadBaseline(const std::string& path)
{
    ZevStreamFieldFile file;
    // The sum is returned so that the caller can pass it to DoNotOptimize, which keeps the
    // compiler from dropping the reads. A file that does not open gives 0, and a field that is not
    // found adds nothing.
    double sum = 0;
    if (!file.OpenFile(path.c_str()))
        return sum;
    if (file.FieldReadBegin("Model") && file.FieldReadBlockBegin()) {
        // Fields are looked up by name in the file made by the ZEV 5 writer, so these names have
        // to match its output. The two lists of doubles share this loop; the integer indices need
        // FieldReadInt below.
        for (const char* name : {"Vertices", "TextureUV"}) {
            if (file.FieldReadBegin(name)) {
                for (int i = file.FieldReadGetValueCount(); i > 0; --i)
                    sum += file.FieldReadDouble();
                file.FieldReadEnd();
            }
        }
        if (file.FieldReadBegin("PolygonVertexIndex")) {
            for (int i = file.FieldReadGetValueCount(); i > 0; --i)
                sum += file.FieldReadInt();
            file.FieldReadEnd();
        }
        file.FieldReadBlockEnd();
        file.FieldReadEnd();
    }
    file.Close();
    return sum;
}

void Zev5BenchWriteCase(benchmark::State& state, int mode)
{
    constexpr int kSide = 1000;
    ZevManager* manager = ZevManager::Create();
    ZevScene* scene = Zev5BenchScene(*manager, kSide);
    // Computed once, outside the timed lambdas, so the baseline pays for writing alone.
    const Zev5BenchValues values = Zev5BenchValuesOf(kSide);
    const auto folder = scene_file_bench::RunFolder("zev5_io");
    const std::string ours = (folder / "writer.zev").string();
    const std::string base = (folder / "baseline.zev").string();
    Zev5BenchWrite(*manager, scene, ours, mode);
    Zev5BenchWriteBaseline(values, base, mode != 0);
    double oursTime = 0, baseTime = 0;
    int runs = 0;
    for (auto _ : state) {
        // Both sides run in each iteration, one right after the other, so a slow spell of the
        // machine tends to touch both.
        oursTime += Seconds([&] { benchmark::DoNotOptimize(Zev5BenchWrite(*manager, scene, ours, mode)); });
        baseTime += Seconds([&] { benchmark::DoNotOptimize(Zev5BenchWriteBaseline(values, base, mode != 0)); });
        ++runs;
    }
    // Seconds summed over the runs become milliseconds per run: 1.5 s over 3 runs is 500 ms. The
    // ratio needs no division by runs, as both sums cover the same number of them.
    state.counters["writer_ms"] = oursTime / runs * 1e3;
    state.counters["field_file_ms"] = baseTime / runs * 1e3;
    state.counters["ratio"] = oursTime / baseTime;
    manager->Destroy();
}

void BM_WriteBinaryVsFieldFile(benchmark::State& state) { Zev5BenchWriteCase(state, 1); }
void BM_WriteAsciiVsFieldFile(benchmark::State& state) { Zev5BenchWriteCase(state, 0); }

void Zev5BenchImportCase(benchmark::State& state, int mode)
{
    constexpr int kSide = 1000;
    ZevManager* manager = ZevManager::Create();
    ZevScene* scene = Zev5BenchScene(*manager, kSide);
    const std::string path = (scene_file_bench::RunFolder("zev5_io") / "import.zev").string();
    // Both sides read this one file, so they work on the same bytes.
    Zev5BenchWrite(*manager, scene, path, mode);
    Zev5BenchImport(*manager, path);
    Zev5BenchReadBaseline(path);
    double oursTime = 0, baseTime = 0;
    int runs = 0;
    for (auto _ : state) {
        oursTime += Seconds([&] { benchmark::DoNotOptimize(Zev5BenchImport(*manager, path)); });
        baseTime += Seconds([&] { benchmark::DoNotOptimize(Zev5BenchReadBaseline(path)); });
        ++runs;
    }
    state.counters["import_ms"] = oursTime / runs * 1e3;
    state.counters["field_file_ms"] = baseTime / runs * 1e3;
    state.counters["ratio"] = oursTime / baseTime;
    manager->Destroy();
}

void BM_ImportBinaryVsFieldFile(benchmark::State& state) { Zev5BenchImportCase(state, 1); }
void BM_ImportAsciiVsFieldFile(benchmark::State& state) { Zev5BenchImportCase(state, 0); }

// Per-vertex write time of a 10k-vertex scene against the 1M-vertex one.
void BM_WritePerVertexSmallVsLarge(benchmark::State& state)
{
    ZevManager* manager = ZevManager::Create();
    // 100 x 100 is 10,000 vertices and 1000 x 1000 is 1,000,000. The divisors 1e4 and 1e6 below
    // depend on these two sides.
    ZevScene* small = Zev5BenchScene(*manager, 100);
    ZevScene* large = Zev5BenchScene(*manager, 1000);
    const auto folder = scene_file_bench::RunFolder("zev5_io");
    const std::string smallPath = (folder / "small.zev").string();
    const std::string largePath = (folder / "large.zev").string();
    Zev5BenchWrite(*manager, small, smallPath, 1);
    Zev5BenchWrite(*manager, large, largePath, 1);
    double smallTime = 0, largeTime = 0;
    int runs = 0;
    for (auto _ : state) {
        // Ten small writes per iteration, 100,000 vertices in all, make the small sum less
        // sensitive to the noise of a single short write.
        for (int i = 0; i < 10; ++i)
            smallTime += Seconds([&] { benchmark::DoNotOptimize(Zev5BenchWrite(*manager, small, smallPath, 1)); });
        largeTime += Seconds([&] { benchmark::DoNotOptimize(Zev5BenchWrite(*manager, large, largePath, 1)); });
        ++runs;
    }
    // The ten writes per iteration are divided out here. With 2 runs, 0.2 s in total is 20 writes
    // of 10 ms, or 1,000 ns per vertex.
    const double smallPerVertex = smallTime / (runs * 10) / 1e4;
    const double largePerVertex = largeTime / runs / 1e6;
    state.counters["small_ns_per_vertex"] = smallPerVertex * 1e9;
    state.counters["large_ns_per_vertex"] = largePerVertex * 1e9;
    // Large over small: 1 means the cost per vertex stays level, more than 1 that it grows with
    // the scene.
    state.counters["ratio"] = largePerVertex / smallPerVertex;
    manager->Destroy();
}

} // namespace

// Iterations fixes the number of loop passes instead of letting the library choose it, so the
// averages cover three runs here and two for the ASCII case.
BENCHMARK(BM_WriteBinaryVsFieldFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WriteAsciiVsFieldFile)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ImportBinaryVsFieldFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportAsciiVsFieldFile)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_WritePerVertexSmallVsLarge)->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK_MAIN();
