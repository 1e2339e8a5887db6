/*
 * Lets water run over the terrain of a new world on a grid where a cell trades with its four
 * neighbours. SimulateWater alternates two passes: even iterations set the outflows of the land
 * cells from the levels around them, odd ones move water by those outflows, then rain and
 * evaporate. The passes must stay apart, because Exchange reads outflows its neighbours set in the
 * pass before. Cells at height 0 or below skip both, so water sent to them leaves the land without
 * being added there.
 */
#include "world/terrain/water.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/debug_log.h"
#include "core/random.h"

namespace world {

namespace {

constexpr int kOffsets[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
// The float one step above 0.0001.
constexpr float kEvaporation = 0.000100000005f;

// Both upper bounds are inclusive: cellsX and cellsY are themselves valid sample indices.
bool Inside(const Map<WaterCell>& waterMap, int k, int l) {
  return k >= 0 && l >= 0 && k <= waterMap.cellsX && l <= waterMap.cellsY;
}

void ReportEvery(float t, const std::function<void(float)>& progress) {
  if (progress) progress(t);
  char text[64];
  std::snprintf(text, sizeof text, "%f", t * 100);
  ProgressLog(std::string("\nWater Sim @ ") + text + "%");
}

}  // namespace

void WaterCell::ComputeOutflow(const Map<TerrainVertex>& vertices, const Map<WaterCell>& waterMap, int k, int l) {
  const float level = vertices.samples[k][l].height + water;
  float sum = 0;
  for (int d = 0; d < 4; ++d) {
    const int i = k + kOffsets[d][0], j = l + kOffsets[d][1];
    if (!Inside(waterMap, i, j)) {
      outflow[d] = 0;
      continue;
    }
    const float other = vertices.samples[i][j].height + waterMap.samples[i][j].water;
    // The previous outflow carries over, so a flow builds up while a level difference lasts; a
    // higher neighbour reduces it, at most to 0.
    outflow[d] = std::max((level - other) * 0.98f + outflow[d], 0.0f);
    sum += outflow[d];
  }
  if (sum > 0.01f && sum > water) {
    // Exchange moves a tenth of the outflow, so a sum of up to ten times the water is allowed.
    // With water 0.5 and sum 20 the factor is 0.25: the outflows shrink to 5 in total, and a tenth
    // of that is the whole 0.5.
    const float f = std::min(std::fabs(10 / sum * water), 1.0f);
    for (float& o : outflow) o *= f;
  }
}

void WaterCell::Exchange(const Map<WaterCell>& waterMap, int k, int l) {
  float inflow = 0, out = 0;
  for (int d = 0; d < 4; ++d) {
    const int i = k + kOffsets[d][0], j = l + kOffsets[d][1];
    if (!Inside(waterMap, i, j)) continue;
    // Offsets d and d + 2 are opposite, so this is the neighbour's flow toward this cell: for d =
    // 0, the cell at k + 1, it is outflow 2, toward k - 1.
    inflow += waterMap.samples[i][j].outflow[(d + 2) % 4];
    out += outflow[d];
  }
  water += (inflow - out) * 0.1f;
}

void WaterCell::Rain() {
  RandomChance(1);
  water += 0.001f;
}

void WaterCell::Evaporate() { water = std::max(water - kEvaporation, 0.0f); }

void SimulateWater(const Map<TerrainVertex>& vertices, Map<WaterCell>& waterMap,
                   const std::function<void(float)>& progress) {
  const int cellsX = std::min(waterMap.cellsX, vertices.cellsX);
  const int cellsZ = std::min(waterMap.cellsY, vertices.cellsY);
  // Within one iteration a cell reads only what the other cells do not
  // change in it (levels on even iterations, outflows on odd ones), so the
  // sweep may run row by row, as the map is laid out.
  for (int i = 0; i < 300; ++i) {
    const float t = static_cast<float>(i) * 0.0033333334f;
    for (int k = 0; k <= cellsX; ++k) {
      for (int l = 0; l <= cellsZ; ++l) {
        WaterCell& cell = waterMap.samples[k][l];
        if (vertices.samples[k][l].height > 0) {
          if (i % 2 == 1) {
            cell.Exchange(waterMap, k, l);
            // Only odd iterations get here, so it rains in 1, 3, up to 89: 45 times, 0.045 of
            // water per land cell.
            if (t <= 0.3f) cell.Rain();
            cell.Evaporate();
          } else {
            cell.ComputeOutflow(vertices, waterMap, k, l);
          }
        }
        if (std::fabs(cell.water) > 1000) cell.water = 0;
      }
    }
    ReportEvery(t, progress);
  }
  for (int sweep = 0; sweep < 50; ++sweep) {
    for (int k = 0; k <= cellsX; ++k) {
      for (int l = 0; l <= cellsZ; ++l) waterMap.samples[k][l].Evaporate();
    }
  }
}

}  // namespace world
