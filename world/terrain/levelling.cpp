#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "world/terrain/terrain_system.h"

namespace world {

namespace {

constexpr float kDiscRadius = 6.0f;
constexpr float kDiscAngleStep = 0.5235988f;
constexpr float kDiscAngleLimit = 6.2831855f;

struct Point2 {
  float x, z;
};

// The disc's outline: the accumulated angle stays just below the limit
// after twelve steps, so the last of the 13 points repeats the first.
std::vector<Point2> DiscOutline(int x, int z) {
  std::vector<Point2> outline;
  for (float a = 0; a < kDiscAngleLimit; a += kDiscAngleStep) {
    outline.push_back({static_cast<float>(x) + kDiscRadius * std::cos(a), static_cast<float>(z) + kDiscRadius * std::sin(a)});
  }
  return outline;
}

// Inside or on the outline, which runs counter-clockwise in (x, z).
bool InsideOutline(const std::vector<Point2>& outline, float px, float pz) {
  for (std::size_t k = 0; k + 1 < outline.size(); ++k) {
    const Point2 a = outline[k], b = outline[k + 1];
    const float cross = (b.x - a.x) * (pz - a.z) - (b.z - a.z) * (px - a.x);
    if (cross < -1e-5f) return false;
  }
  return true;
}

}  // namespace

void TerrainSystem::LevelDisc(int x, int z, float) {
  const std::vector<Point2> outline = DiscOutline(x, z);
  float xMin = std::numeric_limits<float>::max(), xMax = -xMin, zMin = xMin, zMax = -xMin;
  for (const Point2& p : outline) {
    xMin = std::min(xMin, p.x);
    xMax = std::max(xMax, p.x);
    zMin = std::min(zMin, p.z);
    zMax = std::max(zMax, p.z);
  }
  std::vector<std::pair<int, int>> footprint;
  for (int i = static_cast<int>(xMin); static_cast<float>(i) < xMax; ++i) {
    for (int j = static_cast<int>(zMin); static_cast<float>(j) < zMax; ++j) {
      if (InsideOutline(outline, static_cast<float>(i), static_cast<float>(j))) footprint.emplace_back(i, j);
    }
  }
  if (footprint.empty()) return;
  EditTerrain("Terrain_LevelDisc", RegionsForWrite(static_cast<int>(xMin), static_cast<int>(zMin), static_cast<int>(xMax), static_cast<int>(zMax)),
              [&] { LevelFootprint(footprint); });
}

}  // namespace world
