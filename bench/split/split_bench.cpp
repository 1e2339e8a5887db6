// Cutting a closed sphere through its middle and closing both cut faces:
// 4x the triangles should cost well under 6x the time (the cut loop grows
// with the square root of the triangles, so its filling must not grow with
// the square of the loop). This is the work of a mesh part's split on the
// positions alone: a part holds at most 65536 vertices, so half of a
// 100k-triangle sphere could not be one output part.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <vector>

#include "geometry/plane_cut.h"

namespace {

using geometry::float3;
using Triangle = std::array<float3, 3>;

// A UV sphere of about `count` triangles, wound clockwise seen from outside.
std::vector<Triangle> Sphere(int count) {
  const int rings = static_cast<int>(std::sqrt(count / 2.0));
  const int segments = count / (2 * rings);
  auto at = [&](int ring, int segment) {
    const float theta = 3.14159265f * static_cast<float>(ring) / static_cast<float>(rings);
    const float phi = 6.28318531f * static_cast<float>(segment % segments) / static_cast<float>(segments);
    return float3{std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
  };
  std::vector<Triangle> triangles;
  for (int r = 0; r < rings; ++r)
    for (int s = 0; s < segments; ++s) {
      const float3 a = at(r, s), b = at(r, s + 1), c = at(r + 1, s + 1), d = at(r + 1, s);
      if (r != 0) triangles.push_back({a, c, b});
      if (r != rings - 1) triangles.push_back({a, d, c});
    }
  return triangles;
}

void BM_SplitSphere(benchmark::State& state) {
  const std::vector<Triangle> sphere = Sphere(static_cast<int>(state.range(0)));
  // Tilted a little, so the cut meets edges as well as vertices.
  const geometry::CutPlane plane{{0, 0, 0}, platform::math::Normalize(float3{0.1f, 1, 0.05f})};
  for (auto _ : state) {
    geometry::CutEdgeMap edges;
    std::size_t emitted = 0;
    for (const Triangle& t : sphere) emitted += geometry::CutTriangleByPlane(t, plane, edges).count;
    const auto caps = geometry::FillCutFace(std::move(edges), plane.normal);
    benchmark::DoNotOptimize(emitted);
    benchmark::DoNotOptimize(caps.data());
  }
  state.counters["triangles"] = static_cast<double>(sphere.size());
}

BENCHMARK(BM_SplitSphere)->Arg(25000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
