#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "geometry/convex_hull.h"
#include "world/systems/gjk.h"
#include "world/terrain/terrain_system.h"

namespace world {

namespace {

constexpr float kDiscRadius = 6.0f;
constexpr float kDiscAngleStep = 0.5235988f;
constexpr float kDiscAngleLimit = 6.2831855f;

struct Span {
  float xMin, xMax, zMin, zMax;
};

Span SpanOf(const geometry::CollisionVolume& volume) {
  const auto [left, right] = volume.GetExtremePoints({1, 0, 0});
  const auto [back, front] = volume.GetExtremePoints({0, 0, 1});
  return {left.x, right.x, back.z, front.z};
}

}  // namespace

void TerrainSystem::LevelDisc(int x, int z, float) {
  // The accumulated angle stays just below the limit after twelve steps,
  // so the last of the 13 points repeats the first.
  auto disc = std::make_shared<geometry::ConvexHull>();
  for (float a = 0; a < kDiscAngleLimit; a += kDiscAngleStep) {
    disc->AddPoint({static_cast<float>(x) + kDiscRadius * std::cos(a), 0, static_cast<float>(z) + kDiscRadius * std::sin(a)});
  }
  const Span span = SpanOf(*disc);
  EditTerrain("Terrain_LevelDisc",
              RegionsForWrite(static_cast<int>(span.xMin), static_cast<int>(span.zMin), static_cast<int>(span.xMax),
                              static_cast<int>(span.zMax)),
              [&] { LevelUnderVolume(disc); });
}

void TerrainSystem::LevelUnderVolume(std::shared_ptr<geometry::CollisionVolume> volume) {
  if (!volume) return;
  const Span span = SpanOf(*volume);
  // Grid points at y = 0 that the volume touches: for a flat volume in
  // that plane, the points inside its outline.
  std::vector<std::pair<int, int>> footprint;
  for (int i = static_cast<int>(span.xMin); static_cast<float>(i) < span.xMax; ++i) {
    for (int j = static_cast<int>(span.zMin); static_cast<float>(j) < span.zMax; ++j) {
      geometry::ConvexHull point;
      point.AddPoint({static_cast<float>(i), 0, static_cast<float>(j)});
      GjkSimplex simplex;
      if (GjkIntersect(*volume, point, simplex)) footprint.emplace_back(i, j);
    }
  }
  LevelFootprint(footprint);
}

}  // namespace world
