/*
 * Sorts points into a sparse grid of cells, from which a box query gathers those near it. The
 * constructor fixes the grid's origin and cell size before it files the first point, and Erase
 * relies on both staying unchanged, since it finds a point's cell by the same calculation.
 */
#include "geometry/cut_point_index.h"

#include <algorithm>
#include <cmath>

namespace geometry {

CutPointIndex::CutPointIndex(const std::vector<float3>& points) {
  if (points.empty()) return;
  float3 low = points.front(), high = points.front();
  for (float3 p : points) {
    low = platform::math::Min(low, p);
    high = platform::math::Max(high, p);
  }
  origin = low;
  // About one point per cell for points along a curve in a plane.
  cellsPerAxis = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(std::sqrt(double(points.size())))));
  // With 10 points there are 4 cells per axis, so an extent of 8 gives 0.5 cells per unit.
  auto perUnit = [this](float extent) { return extent > 0 ? static_cast<float>(cellsPerAxis) / extent : 0.0f; };
  inverseCellSize = {perUnit(high.x - low.x), perUnit(high.y - low.y), perUnit(high.z - low.z)};
  for (float3 p : points) {
    const Cell c = CellOf(p);
    cells[Key(c.x, c.y, c.z)].push_back(p);
  }
}

CutPointIndex::Cell CutPointIndex::CellOf(float3 p) const {
  auto axis = [this](float value, float start, float perUnit) {
    const double cell = std::floor(double(value - start) * perUnit);
    if (!(cell > 0)) return std::int64_t{0};  // also NaN
    // Capped before the cast, which is undefined for a double too large for the integer.
    return std::min<std::int64_t>(cellsPerAxis, static_cast<std::int64_t>(std::min(cell, 1e9)));
  };
  return {axis(p.x, origin.x, inverseCellSize.x), axis(p.y, origin.y, inverseCellSize.y),
          axis(p.z, origin.z, inverseCellSize.z)};
}

void CutPointIndex::Erase(float3 point) {
  const Cell c = CellOf(point);
  const auto found = cells.find(Key(c.x, c.y, c.z));
  if (found == cells.end()) return;
  auto& points = found->second;
  const auto at = std::find(points.begin(), points.end(), point);
  // Takes out one of several equal points.
  if (at != points.end()) points.erase(at);
  // ForEachNear compares cells.size() with the cells a box spans, so emptied cells must not stay.
  if (points.empty()) cells.erase(found);
}

}  // namespace geometry
