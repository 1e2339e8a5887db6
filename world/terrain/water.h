#pragma once

#include <array>
#include <functional>
#include <string>

#include "core/map.h"
#include "world/terrain_vertex.h"

namespace world {

// Water of one sample during a new world's water simulation, and what it
// sends toward its neighbours (k + 1, l), (k, l + 1), (k - 1, l), (k, l - 1).
struct WaterCell {
  float water = 0;
  std::array<float, 4> outflow{};

  // Outflows from the difference of the water levels (bed plus water),
  // limited so that they do not empty more than the cell holds.
  void ComputeOutflow(const Map<TerrainVertex>& vertices, const Map<WaterCell>& waterMap, int k, int l);
  // A tenth of the net flow moves.
  void Exchange(const Map<WaterCell>& waterMap, int k, int l);
  // 0.001 of water; draws once.
  void Rain();
  void Evaporate();
};

// 300 iterations of flow, rain (first 30 %) and evaporation over the land
// above sea level, then 50 sweeps of evaporation everywhere. Progress gets
// the fraction done.
void SimulateWater(const Map<TerrainVertex>& vertices, Map<WaterCell>& waterMap,
                   const std::function<void(float)>& progress);

}  // namespace world
