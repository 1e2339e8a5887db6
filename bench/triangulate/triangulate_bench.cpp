// Mesh triangulation by projection and by the strip cut, timed by CPU time
// (read the medians), on meshes with corner UVs (IndexToDirect), polygon
// materials (IndexToDirect) and edges:
// - quad grids of 64x64 and 256x256: time per polygon at 256 should stay
//   within 2x of 64 for each method;
// - 20k random 5- to 12-gons (star-shaped around their centre): the strip
//   method against a plain loop writing the same corner indices and UVs
//   into std::vectors (the baseline): within 10x;
// - peak live toolkit bytes during one triangulation (counter
//   "peak_live_MB", through the allocation hooks): projection within 1.5x
//   of strip on the same mesh.

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_manager.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/processing/converter/zev_geometry_converter.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

enum MeshKind { kGrid64, kGrid256, kRandomPolygons };

// Corner UVs through an index array and one material index per polygon.
void AddTriangulationElements(ZevMesh& mesh, std::mt19937_64& random)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    ZevLayerElementUV* uv = mesh.CreateElementUV("map");
    uv->SetMappingMode(ZevLayerElement::ByPolygonVertex);
    uv->SetReferenceMode(ZevLayerElement::IndexToDirect);
    for (int i = 0; i < mesh.GetPolygonVertexCount(); ++i) {
        uv->GetDirectArray().Add(ZevVector2(unit(random), unit(random)));
        uv->GetIndexArray().Add(i);
    }
    ZevLayerElementMaterial* material = mesh.CreateElementMaterial();
    material->SetMappingMode(ZevLayerElement::ByPolygon);
    material->SetReferenceMode(ZevLayerElement::IndexToDirect);
    for (int p = 0; p < mesh.GetPolygonCount(); ++p)
        material->GetIndexArray().Add(p % 4);
    mesh.BuildMeshEdgeArray();
}

ZevMesh* BuildGrid(ZevManager* manager, int size)
{
    ZevMesh* mesh = ZevMesh::Create(manager, "grid");
    const int row = size + 1;
    mesh->InitControlPoints(row * row);
    for (int y = 0; y <= size; ++y)
        for (int x = 0; x <= size; ++x)
            mesh->SetControlPointAt(ZevVector4(x, y, 0.0, 1.0), y * row + x);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            mesh->BeginPolygon(-1, -1, -1, false);
            mesh->AddPolygon(y * row + x);
            mesh->AddPolygon(y * row + x + 1);
            mesh->AddPolygon((y + 1) * row + x + 1);
            mesh->AddPolygon((y + 1) * row + x);
            mesh->EndPolygon();
        }
    }
    return mesh;
}

ZevMesh* BuildRandomPolygons(ZevManager* manager, int count)
{
    std::mt19937_64 random(20);
    std::uniform_int_distribution<int> sides(5, 12);
    std::uniform_real_distribution<double> radius(0.5, 1.0);
    std::uniform_real_distribution<double> jitter(0.0, 0.7);
    ZevMesh* mesh = ZevMesh::Create(manager, "polygons");
    std::vector<int> sizes(count);
    int total = 0;
    for (int& n : sizes)
        total += n = sides(random);
    mesh->InitControlPoints(total);
    int next = 0;
    for (int p = 0; p < count; ++p) {
        const double cx = 3.0 * (p % 200), cy = 3.0 * (p / 200);
        mesh->BeginPolygon(-1, -1, -1, false);
        for (int k = 0; k < sizes[p]; ++k) {
            const double angle = 2.0 * M_PI * (k + jitter(random)) / sizes[p];
            const double r = radius(random);
            mesh->SetControlPointAt(ZevVector4(cx + r * std::cos(angle), cy + r * std::sin(angle), 0.0, 1.0), next);
            mesh->AddPolygon(next++);
        }
        mesh->EndPolygon();
    }
    return mesh;
}

ZevManager* BenchManager()
{
    static ZevManager* manager = ZevManager::Create();
    return manager;
}

ZevMesh* BenchMesh(MeshKind kind)
{
    static ZevMesh* meshes[3] = {};
    if (!meshes[kind]) {
        std::mt19937_64 random(kind);
        meshes[kind] = kind == kGrid64    ? BuildGrid(BenchManager(), 64)
                       : kind == kGrid256 ? BuildGrid(BenchManager(), 256)
                                          : BuildRandomPolygons(BenchManager(), 20'000);
        AddTriangulationElements(*meshes[kind], random);
    }
    return meshes[kind];
}

// Net live and peak bytes of the toolkit's allocations from a start, by
// the C library's usable block sizes, so blocks taken before the count
// began may be freed or grown inside it.
struct LiveBytes {
    static long long& Live()
    {
        static long long live = 0;
        return live;
    }
    static long long& Peak()
    {
        static long long peak = 0;
        return peak;
    }
    static void Count(long long change)
    {
        Live() += change;
        if (Live() > Peak())
            Peak() = Live();
    }
    static void* Malloc(size_t size)
    {
        void* block = std::malloc(size);
        if (block)
            Count(static_cast<long long>(malloc_usable_size(block)));
        return block;
    }
    static void* Calloc(size_t count, size_t size)
    {
        void* block = std::calloc(count, size);
        if (block)
            Count(static_cast<long long>(malloc_usable_size(block)));
        return block;
    }
    static void Free(void* block)
    {
        if (block)
            Count(-static_cast<long long>(malloc_usable_size(block)));
        std::free(block);
    }
    static void* Realloc(void* block, size_t size)
    {
        const long long old = block ? static_cast<long long>(malloc_usable_size(block)) : 0;
        void* grown = std::realloc(block, size);
        if (grown)
            Count(static_cast<long long>(malloc_usable_size(grown)) - old);
        return grown;
    }
};

// Peak bytes above the live bytes at the start of one triangulation.
double MeasurePeakMegabytes(MeshKind kind, bool byStrip)
{
    ZevMesh* source = BenchMesh(kind);
    ZevGeometryConverter converter(BenchManager());
    // The toolkit's default handlers are the C library's, so blocks cross
    // the change of handlers freely.
    ZevMallocHandler oldMalloc = ZevGetMallocHandler();
    ZevCallocHandler oldCalloc = ZevGetCallocHandler();
    ZevReallocHandler oldRealloc = ZevGetReallocHandler();
    ZevFreeHandler oldFree = ZevGetFreeHandler();
    ZevSetMallocHandler(LiveBytes::Malloc);
    ZevSetCallocHandler(LiveBytes::Calloc);
    ZevSetReallocHandler(LiveBytes::Realloc);
    ZevSetFreeHandler(LiveBytes::Free);
    LiveBytes::Live() = 0;
    LiveBytes::Peak() = 0;
    ZevMesh* mesh = byStrip ? converter.TriangulateMeshByStrip(source) : converter.TriangulateMeshByProjection(source);
    const double peak = static_cast<double>(LiveBytes::Peak()) / (1024.0 * 1024.0);
    mesh->Destroy();
    ZevSetMallocHandler(oldMalloc);
    ZevSetCallocHandler(oldCalloc);
    ZevSetReallocHandler(oldRealloc);
    ZevSetFreeHandler(oldFree);
    return peak;
}

void BM_Triangulate(benchmark::State& state)
{
    const MeshKind kind = static_cast<MeshKind>(state.range(0));
    const bool byStrip = state.range(1) != 0;
    ZevMesh* source = BenchMesh(kind);
    ZevGeometryConverter converter(BenchManager());
    ZevMesh* warm = byStrip ? converter.TriangulateMeshByStrip(source) : converter.TriangulateMeshByProjection(source);
    warm->Destroy();
    for (auto _ : state) {
        ZevMesh* mesh = byStrip ? converter.TriangulateMeshByStrip(source) : converter.TriangulateMeshByProjection(source);
        benchmark::DoNotOptimize(mesh->GetPolygonCount());
        state.PauseTiming();
        mesh->Destroy();
        state.ResumeTiming();
    }
    state.counters["per_polygon"] = benchmark::Counter(
        source->GetPolygonCount(), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["peak_live_MB"] = MeasurePeakMegabytes(kind, byStrip);
    state.SetLabel(byStrip ? "strip" : "projection");
}

// The baseline: corner indices and UVs of the strip cut written into plain
// vectors, with no mesh, element or lock in the way.
void BM_PlainStripLoop(benchmark::State& state)
{
    ZevMesh* source = BenchMesh(static_cast<MeshKind>(state.range(0)));
    ZevLayerElementUV* uv = source->GetLayer(0)->GetUVs();
    const ZevVector2* uvValues = static_cast<const ZevVector2*>(uv->GetDirectArray().GetDataPtr());
    const int* uvIndices = static_cast<const int*>(uv->GetIndexArray().GetDataPtr());
    const int* corners = source->GetPolygonVertices();
    std::vector<int> offsets(3 * 12);
    auto run = [&] {
        std::vector<int> indices;
        std::vector<ZevVector2> uvs;
        for (int p = 0; p < source->GetPolygonCount(); ++p) {
            const int n = source->GetPolygonSize(p);
            const int first = source->GetPolygonVertexIndex(p);
            offsets.resize(3 * (n - 2));
            ZevGeometryConverter::FillStripTriangleIndices(offsets.data(), n);
            for (int offset : offsets) {
                indices.push_back(corners[first + offset]);
                uvs.push_back(uvValues[uvIndices[first + offset]]);
            }
        }
        benchmark::DoNotOptimize(indices.data());
        benchmark::DoNotOptimize(uvs.data());
    };
    run();
    for (auto _ : state)
        run();
    state.counters["per_polygon"] = benchmark::Counter(
        source->GetPolygonCount(), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_Triangulate)
    ->ArgsProduct({{kGrid64, kGrid256, kRandomPolygons}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_PlainStripLoop)
    ->Args({kRandomPolygons})
    ->Args({kGrid256})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
