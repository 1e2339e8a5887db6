// Mesh speed on N x N quad grids (N 256 and 1024) with UVs and material
// indices, against plain loops over vectors in the same run:
// - building polygon by polygon against filling vectors with the same
//   records and indices (target: within 10x);
// - unsmoothed normals against a plain corner-normal loop (within 3x);
// - edges, edge-smoothed normals and tangents: time per polygon at 1024
//   within 2x of that at 256;
// - bulk normal and UV read-back against plain reads (within 3x).
// Peak resident memory is reported as a counter.

#include "scene/core/zev_manager.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_mesh.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>
#include <vector>

namespace {

using LE = ZevLayerElement;

// On Linux ru_maxrss is in kilobytes, so 204800 becomes 200. It is the high-water mark of the
// whole process and never falls, so a benchmark also reports a peak that an earlier one reached.
double PeakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Owns a manager for one scope. The mesh pointer is filled in by the caller and is not deleted
// here; the only cleanup is destroying the manager, so the mesh must not be used after the Grid is
// gone.
struct Grid {
    ZevManager* manager = ZevManager::Create();
    ZevMesh* mesh = nullptr;
    ~Grid()
    {
        if (manager)
            manager->Destroy();
    }
};

// Row-major index of a grid point. A row has n + 1 points, one more than its quads: with n 256, x
// 3, y 2 the index is 2 * 257 + 3 = 517.
int Point(int n, int x, int y) { return y * (n + 1) + x; }

// The grid built the way readers build meshes.
ZevMesh* BuildGrid(ZevManager* manager, int n)
{
    ZevMesh* mesh = ZevMesh::Create(manager, "grid");
    mesh->InitControlPoints((n + 1) * (n + 1));
    for (int y = 0; y <= n; ++y) {
        for (int x = 0; x <= n; ++x)
            mesh->SetControlPointAt(ZevVector4(x, y, std::sin(x * 0.1) * std::cos(y * 0.1)), Point(n, x, y));
    }
    // The first polygon is opened before the material and UV layers are set up, so the loop below
    // must not open it again. Its material 0 is what (0 + 0) % 4 would give.
    mesh->BeginPolygon(0);
    mesh->InitMaterialIndices(LE::ByPolygon);
    mesh->InitTextureUV(LE::ByPolygonVertex);
    // UVs are added in the same row-major order as the control points, so one index serves for
    // both. That is why AddPolygon gets the corner twice.
    for (int y = 0; y <= n; ++y) {
        for (int x = 0; x <= n; ++x)
            mesh->AddTextureUV(ZevVector2(double(x) / n, double(y) / n));
    }
    bool first = true;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            if (!first)
                mesh->BeginPolygon((x + y) % 4);
            first = false;
            // Corners run around the quad, not row by row. With n 256 the first quad is 0, 1, 258,
            // 257, and neighbouring quads share two of their points.
            for (int corner : {Point(n, x, y), Point(n, x + 1, y), Point(n, x + 1, y + 1), Point(n, x, y + 1)})
                mesh->AddPolygon(corner, corner);
            mesh->EndPolygon();
        }
    }
    return mesh;
}

void BM_BuildMesh(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // The Grid lives inside the loop, so creating and destroying its manager counts towards
        // the measured time.
        Grid grid;
        grid.mesh = BuildGrid(grid.manager, n);
        benchmark::DoNotOptimize(grid.mesh->GetPolygonVertices());
    }
    // An item is one polygon: 65536 per iteration at 256 and 1048576 at 1024. The rate can
    // therefore be compared directly between the two sizes.
    state.SetItemsProcessed(state.iterations() * n * n);
    state.counters["peak_MB"] = PeakMegabytes();
}

// One polygon as a range of the shared vertex list: its corners are the size entries starting at
// first.
struct PlainPolygon {
    int first, size, group;
};

void BM_BuildPlain(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // The vectors start empty and unreserved in each iteration, so their growth and release
        // are timed too.
        std::vector<PlainPolygon> polygons;
        std::vector<int> vertices, uvIndices, materials;
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                // The record is pushed before its corners, while the size of the vertex list is
                // still the start of this polygon: 0, 4, 8 and so on.
                polygons.push_back({static_cast<int>(vertices.size()), 4, -1});
                materials.push_back((x + y) % 4);
                for (int corner : {Point(n, x, y), Point(n, x + 1, y), Point(n, x + 1, y + 1), Point(n, x, y + 1)}) {
                    vertices.push_back(corner);
                    uvIndices.push_back(corner);
                }
            }
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(uvIndices.data());
    }
    state.SetItemsProcessed(state.iterations() * n * n);
}

// A mesh built once per benchmark; the timed part is the operation only.
template <typename Operation>
void TimeOnGrid(benchmark::State& state, Operation operation)
{
    // The same mesh is passed to each iteration, so from the second one on the operation meets a
    // mesh that already carries its earlier result.
    const int n = static_cast<int>(state.range(0));
    Grid grid;
    grid.mesh = BuildGrid(grid.manager, n);
    for (auto _ : state)
        operation(*grid.mesh);
    state.SetItemsProcessed(state.iterations() * n * n);
    state.counters["peak_MB"] = PeakMegabytes();
}

void BM_NormalsFlat(benchmark::State& state)
{
    TimeOnGrid(state, [](ZevMesh& mesh) { mesh.GenerateNormals(true); });
}

void BM_NormalsPlainCorners(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<double> points;
    std::vector<int> vertices;
    for (int y = 0; y <= n; ++y) {
        for (int x = 0; x <= n; ++x) {
            // The same wave surface as in BuildGrid, three doubles per point, so both normal
            // benchmarks work on equal geometry.
            points.insert(points.end(), {double(x), double(y), std::sin(x * 0.1) * std::cos(y * 0.1)});
        }
    }
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x)
            vertices.insert(vertices.end(), {Point(n, x, y), Point(n, x + 1, y), Point(n, x + 1, y + 1), Point(n, x, y + 1)});
    }
    // Four doubles per polygon corner, not per point: x, y, z and a constant 1.
    std::vector<double> normals(vertices.size() * 4);
    for (auto _ : state) {
        for (size_t p = 0; p < vertices.size(); p += 4) {
            for (size_t k = 0; k < 4; ++k) {
                const double* c = &points[3 * vertices[p + k]];
                // Adding 3 instead of subtracting 1 finds the previous corner without going below
                // zero in an unsigned type: for k 0 it gives 3. The next corner wraps the other
                // way, from 3 to 0.
                const double* a = &points[3 * vertices[p + (k + 3) % 4]];
                const double* b = &points[3 * vertices[p + (k + 1) % 4]];
                const double e1[3] = {a[0] - c[0], a[1] - c[1], a[2] - c[2]};
                const double e2[3] = {b[0] - c[0], b[1] - c[1], b[2] - c[2]};
                // Next edge cross previous edge, in this order so that normals point to positive
                // z. At the first corner of a flat quad, (1, 0, 0) cross (0, 1, 0) gives (0, 0,
                // 1).
                double nx = e2[1] * e1[2] - e2[2] * e1[1], ny = e2[2] * e1[0] - e2[0] * e1[2],
                       nz = e2[0] * e1[1] - e2[1] * e1[0];
                // Never zero here: with points one unit apart in x and y, nz is 1 at each corner,
                // so the divisions are well defined.
                const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
                double* out = &normals[4 * (p + k)];
                out[0] = nx / length;
                out[1] = ny / length;
                out[2] = nz / length;
                out[3] = 1.0;
            }
        }
        benchmark::DoNotOptimize(normals.data());
        // Makes the compiler treat the normals as read, so the stores of each iteration are really
        // carried out.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n * n);
}

void BM_Edges(benchmark::State& state)
{
    TimeOnGrid(state, [](ZevMesh& mesh) { mesh.BuildMeshEdgeArray(); });
}

void BM_NormalsEdgeSmoothed(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Grid grid;
    grid.mesh = BuildGrid(grid.manager, n);
    // The edges must exist before the smoothing layer is sized, because it holds one entry per
    // edge.
    grid.mesh->BuildMeshEdgeArray();
    ZevLayerElementSmoothing* smoothing = grid.mesh->CreateElementSmoothing();
    smoothing->SetMappingMode(LE::ByEdge);
    smoothing->GetDirectArray().SetCount(grid.mesh->GetMeshEdgeCount());
    // Marks edges 0, 2, 4 and so on, so that the normals are computed on a mix of marked and
    // unmarked edges.
    for (int e = 0; e < grid.mesh->GetMeshEdgeCount(); e += 2)
        smoothing->GetDirectArray().SetAt(e, 1);
    for (auto _ : state)
        grid.mesh->GenerateNormals(true);
    state.SetItemsProcessed(state.iterations() * n * n);
    state.counters["peak_MB"] = PeakMegabytes();
}

void BM_Tangents(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Grid grid;
    grid.mesh = BuildGrid(grid.manager, n);
    // Done before the loop, so the timed part is the tangent step alone on a mesh that already has
    // normals and UVs.
    grid.mesh->GenerateNormals(true);
    for (auto _ : state)
        grid.mesh->GenerateTangentsData(0, true);
    state.SetItemsProcessed(state.iterations() * n * n);
    state.counters["peak_MB"] = PeakMegabytes();
}

void BM_ReadBackNormalsAndUVs(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Grid grid;
    grid.mesh = BuildGrid(grid.manager, n);
    grid.mesh->GenerateNormals(true);
    // Both arrays live outside the loop, so each read-back after the first is handed the arrays
    // filled by the one before.
    ZevArray<ZevVector4> normals;
    ZevArray<ZevVector2> uvs;
    for (auto _ : state) {
        grid.mesh->GetPolygonVertexNormals(normals);
        grid.mesh->GetPolygonVertexUVs("", uvs);
        benchmark::DoNotOptimize(normals.GetArray());
        benchmark::DoNotOptimize(uvs.GetArray());
    }
    state.SetItemsProcessed(state.iterations() * n * n);
}

void BM_ReadBackPlain(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const size_t count = static_cast<size_t>(n) * n * 4;
    std::vector<ZevVector4> sourceNormals(count, ZevVector4(0, 0, 1, 1));
    std::vector<ZevVector2> sourceUVs((n + 1) * (n + 1));
    std::vector<int> uvIndices(count);
    for (size_t i = 0; i < count; ++i)
        uvIndices[i] = static_cast<int>(i % sourceUVs.size());
    std::vector<ZevVector4> normals;
    std::vector<ZevVector2> uvs;
    for (auto _ : state) {
        // Resets each element before the copy. The vectors keep their capacity, so only the first
        // iteration allocates.
        normals.assign(count, ZevVector4());
        uvs.assign(count, ZevVector2());
        for (size_t i = 0; i < count; ++i) {
            normals[i] = sourceNormals[i];
            // UVs go through an index while normals are copied straight across, so the loop covers
            // both direct and indexed reads.
            uvs[i] = sourceUVs[uvIndices[i]];
        }
        benchmark::DoNotOptimize(normals.data());
        benchmark::DoNotOptimize(uvs.data());
    }
    state.SetItemsProcessed(state.iterations() * n * n);
}

} // namespace

// Each Arg becomes state.range(0), the grid side n. Going from 256 to 1024 means 16 times the
// polygons.
BENCHMARK(BM_BuildPlain)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildMesh)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NormalsPlainCorners)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NormalsFlat)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Edges)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NormalsEdgeSmoothed)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tangents)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBackPlain)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBackNormalsAndUVs)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);

// Supplies main, which runs the benchmarks that the lines above registered during static
// initialization.
BENCHMARK_MAIN();
