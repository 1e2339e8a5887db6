#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/math/vector.h"

namespace geometry {

// The cut points of one cut face in a uniform grid of cells, so that the
// ear test of the cap filling looks only at points near the ear instead
// of at every point of the face.
class CutPointIndex {
 public:
  using float3 = platform::math::float3;

  explicit CutPointIndex(const std::vector<float3>& points);

  void Erase(float3 point);

  // Calls visit(point) for every point in the box [low, high] and possibly
  // some near it; every point when the box spans more cells than points.
  template <class Visit>
  void ForEachNear(float3 low, float3 high, Visit visit) const {
    const auto [x0, y0, z0] = CellOf(low);
    const auto [x1, y1, z1] = CellOf(high);
    const std::uint64_t spanned = std::uint64_t(x1 - x0 + 1) * (y1 - y0 + 1) * (z1 - z0 + 1);
    if (spanned > cells.size()) {
      for (const auto& [key, points] : cells)
        for (float3 p : points) visit(p);
      return;
    }
    for (std::int64_t x = x0; x <= x1; ++x)
      for (std::int64_t y = y0; y <= y1; ++y)
        for (std::int64_t z = z0; z <= z1; ++z) {
          const auto found = cells.find(Key(x, y, z));
          if (found == cells.end()) continue;
          for (float3 p : found->second) visit(p);
        }
  }

 private:
  struct Cell {
    std::int64_t x, y, z;
  };
  Cell CellOf(float3 p) const;
  static std::uint64_t Key(std::int64_t x, std::int64_t y, std::int64_t z) {
    return (std::uint64_t(x) << 42) ^ (std::uint64_t(y) << 21) ^ std::uint64_t(z);
  }

  float3 origin;
  float3 inverseCellSize;  // cells per unit along each axis, 0 for a flat axis
  std::int64_t cellsPerAxis = 1;
  std::unordered_map<std::uint64_t, std::vector<float3>> cells;
};

}  // namespace geometry
