/*
 * Checks levelling, which moves a set of grid points to their mean height and adjusts their dirt
 * to match. The points are chosen in three ways: a disc around a TerrainEdit event, the outline of
 * a volume, or a list passed straight to LevelFootprint. The tests start from a map of height 0,
 * raise one or two points through SetVertex, level, and read the outcome back with GetVertex.
 */
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "core/event_bus.h"
#include "core/event_ids.h"
#include "geometry/box.h"
#include "tests/world/terrain/terrain_test_support.h"

namespace {

using world::TerrainSystem;

class TerrainLevelling : public terrain_test::TerrainTest {
 protected:
  // A new world's system over a flat map of height 0.
  std::shared_ptr<TerrainSystem> FlatTerrain(World& w) {
    auto terrain = std::make_shared<TerrainSystem>("TerrainSystem", &w);
    // Installs the map directly, so neither Generate nor a height map file is needed. Its 64 cells
    // match the width of the worlds made below.
    terrain->SetWholeWorldMap(std::make_unique<Map<world::TerrainVertex>>(64, 64));
    return terrain;
  }
};

TEST_F(TerrainLevelling, TheDiscSelectsTheGridPointsInsideItsOutline) {
  auto valley = MakeWorld(64, 32);
  auto terrain = FlatTerrain(*valley);
  // One raised point spreads over the footprint: what ends above 0 is it.
  world::TerrainVertex peak = terrain->GetVertex(10, 20);
  peak.height = 1000;
  terrain->SetVertex(10, 20, peak);
  // The system is reached only through the event, so it must still be alive when this is raised.
  EventBus::Raise<int32_t, int32_t, float>(event_id::TerrainEdit, 10, 20, 0.0f);

  std::set<std::pair<int, int>> footprint;
  for (int x = 0; x <= 64; ++x) {
    for (int z = 0; z <= 64; ++z) {
      if (terrain->GetVertex(x, z).height > 0) footprint.emplace(x, z);
    }
  }
  EXPECT_TRUE(footprint.count({10, 20}));
  EXPECT_TRUE(footprint.count({15, 20}));
  EXPECT_TRUE(footprint.count({10, 15}));
  EXPECT_TRUE(footprint.count({5, 20}));
  EXPECT_FALSE(footprint.count({15, 25})) << "outside the twelve-sided outline";
  for (auto [x, z] : footprint) {
    EXPECT_GE(x, 4);
    EXPECT_LT(x, 16);
    EXPECT_GE(z, 14);
    EXPECT_LT(z, 26);
  }
  // Levelling keeps the sum of the heights: the single 1000 is shared equally by the n points of
  // the footprint, giving 1000 / n at each of them.
  const float mean = 1000.0f / static_cast<float>(footprint.size());
  EXPECT_NEAR(terrain->GetVertex(12, 22).height, mean, 1e-3f);
  // Low points got dirt, the high one was dug.
  EXPECT_NEAR(terrain->GetVertex(12, 22).layers[world::kDirt].amount, mean, 1e-3f);
}

TEST_F(TerrainLevelling, AVolumeLevelsTheGridPointsItTouchesBelowItsLargestExtremes) {
  auto valley = MakeWorld(64, 32);
  auto terrain = FlatTerrain(*valley);
  world::TerrainVertex peak = terrain->GetVertex(20, 20);
  // Chosen to divide evenly: 160 over the 4 x 4 points of the box is 10 each.
  peak.height = 160;
  terrain->SetVertex(20, 20, peak);
  // A box around (20, 0, 20), 4 wide: x and z from 18 to 22, the scan
  // stopping below 22.
  terrain->LevelUnderVolume(std::make_shared<geometry::Box>(platform::math::float3{20, 0, 20},
                                                            platform::math::quaternion{0, 0, 0, 1},
                                                            platform::math::float3{4, 1, 4}));
  int levelled = 0;
  for (int x = 0; x <= 64; ++x) {
    for (int z = 0; z <= 64; ++z) {
      // Untouched points are still exactly 0 while levelled ones are 10, so the height alone tells
      // them apart.
      if (terrain->GetVertex(x, z).height == 0) continue;
      ++levelled;
      EXPECT_TRUE(x >= 18 && x <= 21 && z >= 18 && z <= 21) << x << "," << z;
      EXPECT_FLOAT_EQ(terrain->GetVertex(x, z).height, 10.0f);
    }
  }
  EXPECT_EQ(levelled, 16);
}

TEST_F(TerrainLevelling, HeightsOneAndThreeMeetAtTwo) {
  auto valley = MakeWorld(64, 32);
  auto terrain = FlatTerrain(*valley);
  // The mean is 2. The low point rises by 1 and its dirt grows from 0.5 to 1.5; the high point
  // loses 1, more than its 0.5 of dirt, so its dirt stops at 0 and does not go negative.
  for (auto [x, h] : {std::pair{3, 1.0f}, std::pair{4, 3.0f}}) {
    world::TerrainVertex v = terrain->GetVertex(x, 5);
    v.height = h;
    v.layers[world::kDirt].amount = 0.5f;
    terrain->SetVertex(x, 5, v);
  }
  terrain->LevelFootprint({{3, 5}, {4, 5}});
  EXPECT_FLOAT_EQ(terrain->GetVertex(3, 5).height, 2.0f);
  EXPECT_FLOAT_EQ(terrain->GetVertex(3, 5).layers[world::kDirt].amount, 1.5f);
  EXPECT_FLOAT_EQ(terrain->GetVertex(4, 5).height, 2.0f);
  EXPECT_FLOAT_EQ(terrain->GetVertex(4, 5).layers[world::kDirt].amount, 0.0f);
  // Already flat: nothing moves.
  terrain->LevelFootprint({{3, 5}, {4, 5}});
  EXPECT_FLOAT_EQ(terrain->GetVertex(4, 5).height, 2.0f);
  // An empty footprint has no mean to take; the call must simply return.
  terrain->LevelFootprint({});
}

}  // namespace
