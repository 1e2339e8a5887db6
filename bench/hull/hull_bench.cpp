// Building a convex hull from the vertex positions of a part: adding a
// point must not cost more as the hull grows, so 4x the vertices should
// take about 4x the time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "geometry/convex_hull.h"

namespace {

using platform::math::float3;

// Positions of a closed mesh of `count` vertices: every position is used by
// two vertices, as neighbouring triangles share corners.
std::vector<float3> MeshPositions(int count) {
  std::vector<float3> positions;
  positions.reserve(count);
  const int unique = count / 2;
  for (int i = 0; i < count; ++i) {
    const int k = i % unique;
    const float t = static_cast<float>(k) / static_cast<float>(unique);
    const float angle = t * 6.2831853f * 37.0f;
    const float height = 2 * t - 1;
    const float ring = std::sqrt(1 - height * height);
    positions.push_back({ring * std::cos(angle), height, ring * std::sin(angle)});
  }
  return positions;
}

void BM_HullFromPositions(benchmark::State& state) {
  const std::vector<float3> positions = MeshPositions(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    geometry::ConvexHull hull("Materials/stone", positions);
    benchmark::DoNotOptimize(hull.GetBounds());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_HullFromPositions)->Arg(5000)->Arg(20000)->Unit(benchmark::kMicrosecond);

}  // namespace
