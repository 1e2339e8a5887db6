#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

#include "core/map.h"

// Thermal erosion: material slides from a cell to lower neighbours. The
// terrain computes every cell's outflows first and applies them afterwards.
namespace world {

// What a cell sends toward each of its eight neighbours in one step.
struct ThermalCell {
  std::array<float, 8> outflow{};

  float& operator[](int direction) { return outflow[direction]; }
  float operator[](int direction) const { return outflow[direction]; }
};

}  // namespace world

// Neighbour offsets (x, y) by direction: even directions along the axes,
// odd ones diagonal; direction (d + 4) % 8 is the opposite of d.
inline constexpr std::array<std::array<int, 2>, 8> kThermalDirections = {
    {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}}};

namespace thermal_detail {

template <class T>
bool HoldsSample(const Map<T>& map, int i, int j) {
  return static_cast<std::size_t>(i) < map.samples.size() &&
         static_cast<std::size_t>(j) < map.samples[i].size();
}

// The thermal map's cell counts decide; the sample checks only guard maps
// whose samples do not match them (an unsized map, a smaller terrain).
template <class Vertex>
bool HasNeighbour(const Map<Vertex>& terrain, const Map<world::ThermalCell>& thermal, int i, int j) {
  return i >= 0 && j >= 0 && i <= thermal.cellsX && j <= thermal.cellsY && HoldsSample(terrain, i, j) &&
         HoldsSample(thermal, i, j);
}

template <class Vertex>
void CheckCell(const Map<Vertex>& terrain, int x, int y) {
  if (x < 0 || y < 0 || !HoldsSample(terrain, x, y))
    throw std::out_of_range("thermal flow: cell outside the terrain map");
}

}  // namespace thermal_detail

// Fills the cell's outflows toward every neighbour more than 1.0 below it,
// carrying the previous step's outflow on, and scales them down so that the
// total never exceeds ten times the cell's height. Vertex needs a float
// member `height`.
template <class Vertex>
void ComputeThermalFlow(world::ThermalCell& cell, const Map<Vertex>& terrain,
                        const Map<world::ThermalCell>& thermal, int x, int y) {
  thermal_detail::CheckCell(terrain, x, y);
  float height = terrain.samples[x][y].height;
  float total = 0;
  for (int d = 0; d < 8; ++d) {
    int i = x + kThermalDirections[d][0];
    int j = y + kThermalDirections[d][1];
    float flow = 0;
    if (thermal_detail::HasNeighbour(terrain, thermal, i, j)) {
      float diff = height - terrain.samples[i][j].height;
      if (diff > 1.0f) {
        float k = d % 2 == 0 ? 0.98f : 0.692958f;
        flow = std::max(k * diff + cell[d], 0.0f);
        total += flow;
      }
    }
    cell[d] = flow;
  }
  if (total > 0) {
    float f = std::min(std::fabs(10 / total * height), 1.0f);
    for (float& flow : cell.outflow) flow *= f;
  }
}

// Moves the material: adds what the neighbours send toward this cell,
// subtracts what it sends out, both times 0.1. Returns the new height.
template <class Vertex>
float ApplyThermalFlow(const world::ThermalCell& cell, Map<Vertex>& terrain,
                       const Map<world::ThermalCell>& thermal, int x, int y) {
  thermal_detail::CheckCell(terrain, x, y);
  float inflow = 0, outflow = 0;
  for (int d = 0; d < 8; ++d) {
    int i = x + kThermalDirections[d][0];
    int j = y + kThermalDirections[d][1];
    if (!thermal_detail::HasNeighbour(terrain, thermal, i, j)) continue;
    inflow += thermal.samples[i][j][(d + 4) % 8];
    outflow += cell[d];
  }
  float& height = terrain.samples[x][y].height;
  height += (inflow - outflow) * 0.1f;
  return height;
}
