// The polygon triangulator, timed by thread CPU time (read the medians):
// - star polygons of 10k and 100k vertices with random radii, with and
//   without a reversed star hole of a quarter as many vertices, start
//   index n as the converter passes it; the 10k runs are the baseline:
//   time per vertex at 100k should stay within 2x of it;
// - 100k random 4- to 12-gons through one triangulator against a new
//   triangulator per polygon (the baseline); with one triangulator no pool
//   chunk is allocated per polygon after the warm-up (counter
//   "chunk_allocations", counted through the allocation hooks, expected 0).

#include "scene/core/zev_alloc.h"
#include "scene/processing/triangulation/zev_array_descriptors.h"
#include "scene/processing/triangulation/zev_polygon_triangulator.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr int kSmallPolygonCount = 100'000;

// One polygon's input arrays, built once.
struct PolygonInput {
    ZevGenericArray points{&ZevPoint2ArrayDescriptor};
    ZevGenericArray indices{&ZevIntArrayDescriptor};
    ZevGenericArray sizes{&ZevIntArrayDescriptor};

    void AddStar(std::mt19937_64& random, int count, double minRadius, double maxRadius, bool reversed)
    {
        std::uniform_real_distribution<double> jitter(0.0, 0.8);
        std::uniform_real_distribution<double> radius(minRadius, maxRadius);
        const int first = points.GetCount();
        for (int i = 0; i < count; ++i) {
            const double angle = 2.0 * M_PI * (i + jitter(random)) / count;
            const double r = radius(random);
            const ZevGeomPoint2 point(r * std::cos(angle), r * std::sin(angle));
            points.PushBack(&point);
        }
        for (int i = 0; i <= count; ++i) {
            const int32_t index = first + (reversed ? (count - i) % count : i % count);
            indices.PushBack(&index);
        }
        const int32_t size = count + 1;
        sizes.PushBack(&size);
    }
};

PolygonInput& StarInput(int vertices, bool withHole)
{
    static PolygonInput inputs[2][2];
    PolygonInput& input = inputs[vertices > 10'000 ? 1 : 0][withHole ? 1 : 0];
    if (input.points.GetCount() == 0) {
        std::mt19937_64 random(static_cast<uint64_t>(vertices) * 2 + (withHole ? 1 : 0));
        input.AddStar(random, vertices, 0.9, 1.1, false);
        if (withHole)
            input.AddStar(random, vertices / 4, 0.2, 0.3, true);
    }
    return input;
}

void BM_StarPolygon(benchmark::State& state)
{
    const int vertices = static_cast<int>(state.range(0));
    PolygonInput& input = StarInput(vertices, state.range(1) != 0);
    ZevGenericArray triangles(&ZevIntArrayDescriptor);
    ZevPolygonTriangulator triangulator;
    const int n = input.points.GetCount();
    bool ok = triangulator.Triangulate(input.points, n, input.indices, input.sizes, true, triangles);
    for (auto _ : state) {
        ok = triangulator.Triangulate(input.points, n, input.indices, input.sizes, true, triangles) && ok;
        benchmark::DoNotOptimize(triangles.GetData());
    }
    if (!ok)
        state.SkipWithError("triangulation failed");
    state.SetItemsProcessed(state.iterations() * n);
    // Seconds per vertex, shown with its SI prefix.
    state.counters["per_vertex"] =
        benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    triangles.Destroy();
}

const std::vector<PolygonInput*>& SmallPolygons()
{
    static const std::vector<PolygonInput*> polygons = [] {
        std::mt19937_64 random(4912);
        std::uniform_int_distribution<int> corners(4, 12);
        std::vector<PolygonInput*> made;
        for (int i = 0; i < kSmallPolygonCount; ++i) {
            auto* input = new PolygonInput;
            input->AddStar(random, corners(random), 0.5, 1.5, false);
            made.push_back(input);
        }
        return made;
    }();
    return polygons;
}

// Allocations of at least a pool chunk, counted through the hooks.
int64_t& ChunkAllocations()
{
    static int64_t count = 0;
    return count;
}

void* CountingMalloc(size_t size)
{
    if (size >= ZevTriangulationMesh::kChunkBytes)
        ++ChunkAllocations();
    return std::malloc(size);
}

void* CountingRealloc(void* block, size_t size)
{
    if (size >= ZevTriangulationMesh::kChunkBytes)
        ++ChunkAllocations();
    return std::realloc(block, size);
}

void RunSmallPolygons(benchmark::State& state, bool oneTriangulator)
{
    const std::vector<PolygonInput*>& polygons = SmallPolygons();
    ZevGenericArray triangles(&ZevIntArrayDescriptor);
    ZevPolygonTriangulator shared;
    auto runAll = [&] {
        int failures = 0;
        for (PolygonInput* input : polygons) {
            const int n = input->points.GetCount();
            if (oneTriangulator) {
                failures += shared.Triangulate(input->points, n, input->indices, input->sizes, true, triangles) ? 0 : 1;
            } else {
                ZevPolygonTriangulator fresh;
                failures += fresh.Triangulate(input->points, n, input->indices, input->sizes, true, triangles) ? 0 : 1;
            }
        }
        return failures;
    };
    int failures = runAll();
    ZevMallocHandler oldMalloc = ZevGetMallocHandler();
    ZevReallocHandler oldRealloc = ZevGetReallocHandler();
    ZevSetMallocHandler(CountingMalloc);
    ZevSetReallocHandler(CountingRealloc);
    ChunkAllocations() = 0;
    for (auto _ : state)
        failures += runAll();
    ZevSetMallocHandler(oldMalloc);
    ZevSetReallocHandler(oldRealloc);
    if (failures)
        state.SkipWithError("a polygon failed");
    state.SetItemsProcessed(state.iterations() * kSmallPolygonCount);
    state.counters["chunk_allocations"] = static_cast<double>(ChunkAllocations());
    state.counters["per_polygon"] = benchmark::Counter(kSmallPolygonCount, benchmark::Counter::kIsIterationInvariantRate |
                                                                                benchmark::Counter::kInvert);
    triangles.Destroy();
}

void BM_SmallPolygonsNewTriangulatorEach(benchmark::State& state) { RunSmallPolygons(state, false); }
void BM_SmallPolygonsOneTriangulator(benchmark::State& state) { RunSmallPolygons(state, true); }

} // namespace

BENCHMARK(BM_StarPolygon)
    ->Args({10'000, 0})
    ->Args({100'000, 0})
    ->Args({10'000, 1})
    ->Args({100'000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3);
BENCHMARK(BM_SmallPolygonsNewTriangulatorEach)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(3);
BENCHMARK(BM_SmallPolygonsOneTriangulator)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(3);
