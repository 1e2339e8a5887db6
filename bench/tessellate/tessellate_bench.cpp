// Tessellation of a 64 x 64-point order-4 rational NURBS into a triangle
// mesh with its weighted mapping, at steps 4 (the baseline) and 8. Step 8
// makes about four times the vertices; read "per_vertex": the time per
// output vertex at step 8 should stay within 1.5x of step 4.
// "peak_bytes_per_vertex" is the peak of live toolkit bytes during one
// tessellation (evaluator tables, mapping and mesh) per output vertex,
// counted through the allocation hooks.

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_manager.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_nurbs_surface.h"
#include "scene/processing/converter/zev_geometry_converter.h"
#include "scene/processing/converter/zev_surface_tessellation.h"
#include "scene/processing/zev_weighted_mapping.h"

#include "bench/toolkit_memory_meter.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr int kGridPoints = 64;


// Clamped uniform knots and gently varying weights.
ZevNurbs* MakeBenchSurface(ZevManager* manager, int step)
{
    ZevNurbs* nurbs = ZevNurbs::Create(manager, "surface");
    nurbs->SetOrder(4, 4);
    nurbs->InitControlPoints(kGridPoints, ZevNurbs::eOpen, kGridPoints, ZevNurbs::eOpen);
    nurbs->SetStep(step, step);
    ZevVector4* points = nurbs->GetControlPoints();
    for (int j = 0; j < kGridPoints; ++j)
        for (int i = 0; i < kGridPoints; ++i)
            points[j * kGridPoints + i] =
                ZevVector4(i, j, std::sin(0.3 * i) * std::cos(0.2 * j), 1.0 + 0.25 * std::sin(0.7 * (i + j)));
    for (double* knots : {nurbs->GetUKnotVector(), nurbs->GetVKnotVector()}) {
        const int count = kGridPoints + 4;
        for (int k = 0; k < count; ++k)
            knots[k] = k < 4 ? 0.0 : (k >= count - 4 ? kGridPoints - 3 : k - 3);
    }
    return nurbs;
}

bool TessellateOnce(ZevGeometryConverter& converter, ZevNurbs* surface, int& vertices)
{
    ZevWeightedMapping mapping(0, 0);
    ZevMesh* mesh = TessellateSurfaceGrid(converter, surface, 1, false, mapping);
    if (!mesh)
        return false;
    vertices = mesh->GetControlPointsCount();
    benchmark::DoNotOptimize(mesh->GetControlPoints());
    mesh->Destroy();
    return true;
}

void BM_TessellateNurbsWithMapping(benchmark::State& state)
{
    const int step = static_cast<int>(state.range(0));
    ToolkitMemoryMeter::Install();
    int vertices = 0;
    bool ok = true;
    size_t peak = 0;
    {
        ZevManager* manager = ZevManager::Create();
        ZevGeometryConverter converter(manager);
        ZevNurbs* surface = MakeBenchSurface(manager, step);
        const size_t baseline = ToolkitMemoryMeter::live;
        ToolkitMemoryMeter::peak = baseline;
        // An untimed round first: warms the memory and measures the peak.
        ok = TessellateOnce(converter, surface, vertices);
        peak = ToolkitMemoryMeter::peak - baseline;
        for (auto _ : state)
            ok = TessellateOnce(converter, surface, vertices) && ok;
        manager->Destroy();
    }
    ToolkitMemoryMeter::Uninstall();
    if (!ok || vertices == 0) {
        state.SkipWithError("tessellation failed");
        return;
    }
    state.counters["vertices"] = vertices;
    // Seconds per output vertex.
    state.counters["per_vertex"] =
        benchmark::Counter(static_cast<double>(vertices),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["peak_bytes_per_vertex"] = static_cast<double>(peak) / vertices;
}

} // namespace

BENCHMARK(BM_TessellateNurbsWithMapping)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);
