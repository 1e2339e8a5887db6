/*
 * Maps viewing distance to a stepped cell size for simplifying models, with the smallest step
 * serving as the floor when a finer size is asked for.
 */
#include "render/detail_level.h"

#include <algorithm>
#include <cmath>

#include "geometry/material_groups.h"

namespace render {

namespace math = platform::math;

float DetailCellSize(float distance, const math::float4x4& world, float pixelAngle, float tolerancePixels) {
  // Written as negated comparisons so that NaN also ends in 0, full detail.
  if (!(pixelAngle > 0) || !(tolerancePixels > 0)) return 0;
  float scale = 0;
  for (int row = 0; row < 3; ++row) {
    const math::float4 r = world.Row(row);
    scale = std::max(scale, std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z));
  }
  if (!(scale > 0)) return 0;
  const float ownDistance = distance / scale;
  if (!(ownDistance >= kFullDetailDistance) || std::isinf(ownDistance)) return 0;
  // Rounds down to 16 times a power of two: for 40, 40 / 16 = 2.5, whose log2 floors to 1, giving
  // 32.
  const float nearEnd = kFullDetailDistance * std::exp2(std::floor(std::log2(ownDistance / kFullDetailDistance)));
  return tolerancePixels * pixelAngle * nearEnd;
}

float FinestDetailCellSize(float pixelAngle, float tolerancePixels) {
  return tolerancePixels * pixelAngle * kFullDetailDistance;
}

float FinerDetailCellSize(float cellSize, float pixelAngle, float tolerancePixels) {
  return geometry::FinerCellSize(cellSize, FinestDetailCellSize(pixelAngle, tolerancePixels));
}

}  // namespace render
