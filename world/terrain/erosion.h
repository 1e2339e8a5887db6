#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "core/map.h"
#include "core/thermal_flow.h"
#include "platform/math/vector.h"
#include "world/terrain_vertex.h"

namespace world {

// A drop of rain running downhill over a new world's vertex map, taking
// material where it speeds up and leaving dirt where it slows down.
struct Droplet {
  platform::math::float2 direction{0, 0};
  platform::math::float2 position{0, 0};  // x along the map's first index, y along its second
  float speed = 0;
  float water = 0;
  float sediment = 0;
  float radius = 1;

  // A fresh droplet of radius 1 at a random sample away from the border.
  static Droplet Make(int worldWidth);
  // y first, then x, each 1 .. width - 1.
  void Place(int worldWidth);
  void Step(Map<TerrainVertex>& vertices);
  // Leaves the sediment here and starts again elsewhere.
  void Respawn(Map<TerrainVertex>& vertices);
  // Spreads `amount` of dirt over the disc of twice the radius, more on
  // low points.
  void Deposit(Map<TerrainVertex>& vertices, platform::math::float2 centre, float low, float high, float amount);
};

// trunc(width² × 0.071) droplets, placed.
std::shared_ptr<std::vector<Droplet>> MakeDroplets(int worldWidth);

// 700 iterations: thermal slumping during the first 100, droplets from 101.
// Progress gets the fraction done.
void Erode(Map<TerrainVertex>& vertices, std::vector<Droplet>& droplets, Map<ThermalCell>& thermal,
           const std::function<void(float)>& progress);

// The thermal pass: every cell's outflows (cells not below -100), then
// every cell's exchange.
void ThermalPass(Map<TerrainVertex>& vertices, Map<ThermalCell>& thermal);

}  // namespace world
