// Building a convex hull from a mesh part: finding repeated positions and
// adding a point must not cost more as the hull grows, so 4x the vertices
// should take about 4x the time.
#include <benchmark/benchmark.h>

#include <cmath>

#include "geometry/convex_hull.h"
#include "geometry/mesh_part.h"

namespace {

// A part of `count` vertices on a sphere: every position is used by two
// vertices, as the corners of a mesh with split normals are.
geometry::MeshPart SpherePart(int count) {
  geometry::MeshPart part;
  part.materialName = "Materials/stone";
  const int unique = count / 2;
  for (int i = 0; i < count; ++i) {
    const int k = i % unique;
    const float t = static_cast<float>(k) / static_cast<float>(unique);
    const float angle = t * 6.2831853f * 37.0f;
    const float height = 2 * t - 1;
    const float ring = std::sqrt(1 - height * height);
    MeshVertex vertex;
    vertex.position = {ring * std::cos(angle), height, ring * std::sin(angle)};
    part.AddVertex(vertex);
  }
  return part;
}

void BM_HullFromPart(benchmark::State& state) {
  const geometry::MeshPart part = SpherePart(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    geometry::ConvexHull hull(part);
    benchmark::DoNotOptimize(hull.GetBounds());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_HullFromPart)->Arg(5000)->Arg(20000)->Unit(benchmark::kMicrosecond);

}  // namespace
