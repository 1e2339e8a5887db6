#include "core/thermal_flow.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

struct Vertex {
  float height = 0;
};

// A 3 x 3 sample terrain (2 x 2 cells) with the given heights, [x][y].
Map<Vertex> Terrain(const std::vector<std::vector<float>>& heights) {
  Map<Vertex> terrain(2);
  for (int x = 0; x <= 2; ++x)
    for (int y = 0; y <= 2; ++y) terrain.samples[x][y].height = heights[x][y];
  return terrain;
}

float Total(const world::ThermalCell& cell) { return std::accumulate(cell.outflow.begin(), cell.outflow.end(), 0.0f); }

void ErosionStep(Map<Vertex>& terrain, Map<world::ThermalCell>& thermal) {
  for (int x = 0; x <= 2; ++x)
    for (int y = 0; y <= 2; ++y) ComputeThermalFlow(thermal.samples[x][y], terrain, thermal, x, y);
  for (int x = 0; x <= 2; ++x)
    for (int y = 0; y <= 2; ++y) ApplyThermalFlow(thermal.samples[x][y], terrain, thermal, x, y);
}

TEST(ThermalFlow, NothingFlowsToNeighboursAtMostOneBelow) {
  Map<Vertex> terrain = Terrain({{1, 1, 1}, {1, 2, 1}, {1, 1, 3}});
  Map<world::ThermalCell> thermal(2);
  world::ThermalCell& cell = thermal.samples[1][1];
  cell.outflow.fill(5);  // last step's flows are dropped too
  ComputeThermalFlow(cell, terrain, thermal, 1, 1);
  EXPECT_EQ(cell.outflow, (std::array<float, 8>{}));
}

TEST(ThermalFlow, AxisAndDiagonalRatesCarryTheLastStep) {
  // Neighbour (2, 1) is direction 0, (2, 2) direction 1; both 2 below.
  Map<Vertex> terrain = Terrain({{100, 100, 100}, {100, 100, 100}, {100, 98, 98}});
  Map<world::ThermalCell> thermal(2);
  world::ThermalCell& cell = thermal.samples[1][1];
  cell[0] = 0.5f;
  cell[1] = -5;  // a flow cannot turn negative
  cell[4] = 3;   // no drop toward (0, 1): cleared
  ComputeThermalFlow(cell, terrain, thermal, 1, 1);
  EXPECT_FLOAT_EQ(cell[0], 0.98f * 2 + 0.5f);
  EXPECT_FLOAT_EQ(cell[1], 0);
  EXPECT_FLOAT_EQ(cell[4], 0);

  cell.outflow = {};
  ComputeThermalFlow(cell, terrain, thermal, 1, 1);
  EXPECT_FLOAT_EQ(cell[1], 0.692958f * 2);
}

TEST(ThermalFlow, TotalOutflowIsCappedAtTenTimesTheHeight) {
  struct Case {
    float height, neighbours, expectedTotal;
  };
  const float uncapped = 4 * (0.98f + 0.692958f) * 50;  // height 0 above -50
  const std::vector<Case> cases = {
      {2, -100, 20},           // scaled down to 10 x 2
      {-2, -200, 20},          // the cap uses the height's magnitude
      {0, -50, 0},             // nothing may leave a cell at height 0
      {100, 50, uncapped},     // below the cap: unchanged
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.height);
    float n = c.neighbours;
    Map<Vertex> terrain = Terrain({{n, n, n}, {n, c.height, n}, {n, n, n}});
    Map<world::ThermalCell> thermal(2);
    world::ThermalCell& cell = thermal.samples[1][1];
    ComputeThermalFlow(cell, terrain, thermal, 1, 1);
    EXPECT_NEAR(Total(cell), c.expectedTotal, 1e-3f);
    if (c.expectedTotal > 0) {
      EXPECT_FLOAT_EQ(cell[0] / cell[1], 0.98f / 0.692958f);
    }
  }
}

TEST(ThermalFlow, OnlyNeighboursInsideTheMapCount) {
  Map<Vertex> terrain = Terrain({{50, 0, 0}, {0, 0, 0}, {0, 0, 0}});
  Map<world::ThermalCell> thermal(2);
  world::ThermalCell& corner = thermal.samples[0][0];
  corner.outflow.fill(1);
  ComputeThermalFlow(corner, terrain, thermal, 0, 0);
  for (int d : {3, 4, 5, 6, 7}) EXPECT_EQ(corner[d], 0) << d;
  EXPECT_FLOAT_EQ(corner[0], 0.98f * 50 + 1);
  EXPECT_FLOAT_EQ(corner[1], 0.692958f * 50 + 1);
  EXPECT_FLOAT_EQ(corner[2], 0.98f * 50 + 1);

  // Outflows toward missing neighbours are not subtracted.
  corner.outflow.fill(1);
  EXPECT_FLOAT_EQ(ApplyThermalFlow(corner, terrain, thermal, 0, 0), 50 - 3 * 0.1f);
  EXPECT_THROW(ComputeThermalFlow(corner, terrain, thermal, 3, 0), std::out_of_range);
}

TEST(ThermalFlow, DiagonalPairThreeAndSevenMovesMaterial) {
  // (1, 1) stands 10 above its (+1, -1) neighbour (2, 0); everything else is level with it.
  Map<Vertex> terrain = Terrain({{10, 10, 10}, {10, 10, 10}, {0, 10, 10}});
  Map<world::ThermalCell> thermal(2);
  ErosionStep(terrain, thermal);

  const float moved = 0.692958f * 10 * 0.1f;
  EXPECT_FLOAT_EQ(thermal.samples[1][1][7], 0.692958f * 10);
  EXPECT_FLOAT_EQ(terrain.samples[1][1].height, 10 - moved);
  // (2, 0) also takes from (1, 0) and (2, 1), each 10 above it along an axis.
  EXPECT_FLOAT_EQ(terrain.samples[2][0].height, moved + 2 * 0.98f * 10 * 0.1f);
  float total = 0;
  for (const auto& row : terrain.samples)
    for (const auto& v : row) total += v.height;
  EXPECT_FLOAT_EQ(total, 80);  // material is moved, not made
}

TEST(ThermalFlow, ApplyAddsOppositeOutflowsOfNeighbours) {
  Map<Vertex> terrain = Terrain({{0, 0, 0}, {0, 5, 0}, {0, 0, 0}});
  Map<world::ThermalCell> thermal(2);
  thermal.samples[2][1][4] = 2;    // (2, 1) sends west, toward (1, 1)
  thermal.samples[0][0][1] = 3;    // (0, 0) sends north-east, toward (1, 1)
  thermal.samples[2][1][0] = 100;  // sent elsewhere: ignored
  world::ThermalCell& cell = thermal.samples[1][1];
  cell[6] = 1;
  EXPECT_FLOAT_EQ(ApplyThermalFlow(cell, terrain, thermal, 1, 1), 5 + (2 + 3 - 1) * 0.1f);
  EXPECT_FLOAT_EQ(terrain.samples[1][1].height, 5 + (2 + 3 - 1) * 0.1f);
}

}  // namespace
