/*
 * Exercises the height records that a TerrainSystem keeps, one for each region of the world's
 * grid, and the queries and writes that go through them. Samples come from the "terrain" height
 * map when a region is acquired, change through vertex writes, and return to the file when the
 * system is destroyed. Tests that rely on recognisable heights therefore write the marked map
 * before they acquire or load a region. The dirt test takes the same path through the event bus,
 * so its TerrainSystem has to exist before the event is raised.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>

#include "core/event_bus.h"
#include "core/event_ids.h"
#include "tests/world/terrain/terrain_test_support.h"
#include "world/deferred_tasks.h"

namespace {

using terrain_test::Mark;
using world::TerrainRegion;
using world::TerrainSystem;

class TerrainRecords : public terrain_test::TerrainTest {};

// Reduces regions to their grid coordinates so that results compare by value and not by pointer.
// The set is ordered by i and then j, which lets callers read the lowest and highest cell from its
// two ends.
std::set<std::pair<int, int>> Cells(const world::RegionSet& regions) {
  std::set<std::pair<int, int>> cells;
  for (const auto& region : regions) cells.emplace(region->i, region->j);
  return cells;
}

TEST_F(TerrainRecords, OneRecordPerRegionEmptyUntilLoaded) {
  auto valley = MakeWorld(1024, 64);
  TerrainSystem terrain("TerrainSystem", valley.get());
  // 1024 / 64 gives 16 regions a side, so the last index is 15 and its record starts at 15 * 64 =
  // 960.
  ASSERT_EQ(terrain.GetRegionsPerSide(), 16);
  const TerrainRegion& last = terrain.GetRecord(15, 15);
  EXPECT_EQ(last.GetSamples().header, (TerrainSystem::Rect{960, 960, 64, 64}));
  EXPECT_EQ(last.level.load(), TerrainRegion::kNoSamples);
  EXPECT_EQ(terrain.GetBounds(), (TerrainSystem::Rect{0, 0, 1024, 1024}));
  // Nothing held: default vertices, and writes go nowhere.
  EXPECT_EQ(terrain.GetVertex(1000, 1000).TopLayer().kind, world::kStone);
  terrain.SetVertex(1000, 1000, world::TerrainVertex());
  EXPECT_FALSE(terrain.GetRecord(15, 15).modified.load());
}

TEST_F(TerrainRecords, RegionsAroundGrowTheRectangleAndStayOnTheGrid) {
  auto valley = MakeWorld(512, 64);
  TerrainSystem terrain("TerrainSystem", valley.get());
  // The rectangle is counted in regions, not in samples, and the call changes it in place: one
  // region is added on each side, so {3, 4, 1, 1} becomes {2, 3, 3, 3} with 9 regions.
  TerrainSystem::Rect middle{3, 4, 1, 1};
  EXPECT_EQ(terrain.GetRegionsAround(middle).size(), 9u);
  EXPECT_EQ(middle, (TerrainSystem::Rect{2, 3, 3, 3}));
  // At the corner the grown rectangle would start at -1; clipped to the grid it leaves 2 * 2
  // regions instead of 9.
  TerrainSystem::Rect corner{0, 0, 1, 1};
  EXPECT_EQ(Cells(terrain.GetRegionsAround(corner)), (std::set<std::pair<int, int>>{{0, 0}, {0, 1}, {1, 0}, {1, 1}}));

  // For a set of regions the result is the grown bounding rectangle, not the union of the
  // neighbourhoods. Cells (2, 2) and (4, 3) span i 2..4 and j 2..3, which grow to 1..5 and 1..4,
  // so 20 regions; two 3 * 3 blocks sharing 2 cells would give only 16.
  const auto around = Cells(terrain.GetRegionsAround(world::RegionSet{RegionAt(*valley, 2, 2), RegionAt(*valley, 4, 3)}));
  EXPECT_EQ(around.size(), 5u * 4u);
  EXPECT_EQ(around.begin()->first, 1);
  EXPECT_EQ(around.rbegin()->first, 5);
  EXPECT_EQ(around.begin()->second, 1);
  EXPECT_EQ(around.rbegin()->second, 4);
  EXPECT_TRUE(terrain.GetRegionsAround(world::RegionSet{}).empty());
}

TEST_F(TerrainRecords, AcquiringLoadsFullResolutionOnceAndReleasingCounts) {
  auto valley = MakeWorld(256, 64);
  ASSERT_TRUE(AssetManager::Instance()->WriteHeightMap("terrain", terrain_test::MarkedMap(256)));
  TerrainSystem terrain("TerrainSystem", valley.get());
  // Region (1, 2) covers x from 64 and z from 128, so (64, 128) is its first sample and (100, 150)
  // lies inside it.
  const world::RegionSet one{RegionAt(*valley, 1, 2)};
  terrain.AcquireRegions(one);
  TerrainRegion& record = terrain.GetRecord(1, 2);
  // Level 0 is full resolution, with one sample for each unit of the world.
  EXPECT_EQ(record.level.load(), 0u);
  EXPECT_EQ(record.useCount, 1);
  EXPECT_TRUE(record.modelStale.load());
  EXPECT_EQ(terrain.GetVertex(100, 150).height, Mark(100, 150));
  EXPECT_EQ(terrain.GetVertex(64, 128).height, Mark(64, 128));
  // A height between two samples is interpolated: halfway from 100150 to 101150 is 100650.
  EXPECT_EQ(terrain.GetHeight(100.5f, 150.0f), (Mark(100, 150) + Mark(101, 150)) / 2);

  // The second acquisition does not read the file again.
  ASSERT_TRUE(AssetManager::Instance()->WriteHeightMap("terrain", AssetManager::HeightMap(256, 256)));
  // The file now holds an unmarked map, so a second read would show up as a lost mark at (100,
  // 150).
  terrain.AcquireRegions(one);
  EXPECT_EQ(record.useCount, 2);
  EXPECT_EQ(terrain.GetVertex(100, 150).height, Mark(100, 150));
  terrain.ReleaseRegions(one);
  terrain.ReleaseRegions(one);
  // A use count of 0 does not drop the samples; the record keeps them for the next acquisition.
  EXPECT_EQ(record.useCount, 0);
  // Still held at full resolution: acquiring again loads nothing.
  terrain.AcquireRegions(one);
  EXPECT_EQ(terrain.GetVertex(100, 150).height, Mark(100, 150));
}

TEST_F(TerrainRecords, AWriteReachesEveryRecordHoldingThePointAndIsSavedAtTeardown) {
  auto valley = MakeWorld(256, 64);
  ASSERT_TRUE(AssetManager::Instance()->WriteHeightMap("terrain", terrain_test::MarkedMap(256)));
  {
    // The inner scope destroys the terrain system, which saves its modified records, before the
    // file is read back below.
    TerrainSystem terrain("TerrainSystem", valley.get());
    world::RegionSet four;
    // Sample (128, 128) is the common corner of these four regions, as 2 * 64 = 128. Neighbouring
    // records each hold their own copy of the shared border.
    for (int i : {1, 2}) {
      for (int j : {1, 2}) four.insert(RegionAt(*valley, i, j));
    }
    terrain.AcquireRegions(four);
    // Starting from the current vertex keeps its layers and other fields; only the height differs
    // in the write.
    world::TerrainVertex written = terrain.GetVertex(128, 128);
    written.height = -7;
    terrain.SetVertex(128, 128, written);
    // Each entry is the record's i and j, then the point's place inside it. Record (1, 2) starts
    // at (64, 128), so the point is at 128 - 64 = 64 and 128 - 128 = 0. Index 64 is valid because
    // 64 cells have 65 samples.
    for (auto [i, j, lx, lz] : {std::array{2, 2, 0, 0}, std::array{1, 2, 64, 0}, std::array{2, 1, 0, 64}, std::array{1, 1, 64, 64}}) {
      const TerrainRegion& record = terrain.GetRecord(i, j);
      EXPECT_TRUE(record.modified.load()) << i << "," << j;
      EXPECT_EQ(record.GetSamples().samples[lx][lz].height, -7.0f) << i << "," << j;
    }
    // The neighbours' normals follow the new height: (127, 128) now leans
    // toward +x, down the new hole.
    EXPECT_GT(terrain.GetVertex(127, 128).normal.x, 0.5f);
    // A region nobody acquired takes no write.
    terrain.SetVertex(10, 10, written);
    EXPECT_FALSE(terrain.GetRecord(0, 0).modified.load());
  }
  // Reads the whole map at step 1 with a cancel callback that never asks to stop. The write must
  // be there, while the refused one at (10, 10) and the neighbour at (129, 128) must still have
  // their marked heights.
  const auto file = AssetManager::Instance()->ReadHeightMap("terrain", {0, 0, 256, 256}, [] { return false; }, 1);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->samples[128][128].height, -7.0f);
  EXPECT_EQ(file->samples[10][10].height, Mark(10, 10));
  EXPECT_EQ(file->samples[129][128].height, Mark(129, 128));
}

TEST_F(TerrainRecords, ACoarseRecordIsNeverWrittenBack) {
  auto valley = MakeWorld(256, 64);
  ASSERT_TRUE(AssetManager::Instance()->WriteHeightMap("terrain", terrain_test::MarkedMap(256)));
  const std::string before = world_test::ReadBytes(Saves() / "Valley" / "Assets" / "terrain.map");
  {
    TerrainSystem terrain("TerrainSystem", valley.get());
    // A step of 4 gives level 2, since 4 is 2 to the power 2, and 64 / 4 = 16 cells. Sample [1][2]
    // then stands for the point (64 + 1 * 4, 64 + 2 * 4) = (68, 72).
    auto coarse = terrain.LoadRegion(1, 1, 4, [] { return false; });
    ASSERT_TRUE(coarse);
    EXPECT_EQ(coarse->level.load(), 2u);
    EXPECT_EQ(coarse->GetSamples().cellsX, 16);
    EXPECT_EQ(coarse->GetSamples().samples[1][2].height, Mark(68, 72));
    TerrainRegion& record = terrain.GetRecord(1, 1);
    // LoadRegion returns a separate region, so its map and level are put into the system's own
    // record by hand to make that record coarse.
    record.AdoptMap(coarse->ShareMap());
    record.level.store(2);
    // Its samples are 4 apart: a write would land in the wrong place.
    terrain.SetVertex(65, 65, world::TerrainVertex());
    EXPECT_FALSE(record.modified.load());
    // Sets the flag by force, so that only the coarse level can keep teardown from writing this
    // record.
    record.modified.store(true);
  }
  // The files are compared inside EXPECT_TRUE, so a mismatch does not print two whole maps.
  EXPECT_TRUE(world_test::ReadBytes(Saves() / "Valley" / "Assets" / "terrain.map") == before);
  TerrainSystem again("TerrainSystem", valley.get());
  // A cancel callback that returns true makes the load return nothing.
  EXPECT_FALSE(again.LoadRegion(1, 1, 1, [] { return true; })) << "cancelled";
}

TEST_F(TerrainRecords, QueriesOfANewWorldGoToTheWholeMap) {
  auto valley = MakeWorld(128, 32);
  TerrainSystem terrain("TerrainSystem", valley.get());
  auto whole = std::make_unique<Map<world::TerrainVertex>>(128, 128);
  whole->samples[5][5].height = 1;
  whole->samples[6][5].height = 3;
  whole->samples[7][7].waterDepth = 0.5f;
  // The system takes over the map, and the queries below are answered from it although no region
  // has been acquired.
  terrain.SetWholeWorldMap(std::move(whole));
  EXPECT_EQ(terrain.GetHeight(5, 5), 1.0f);
  EXPECT_EQ(terrain.GetHeight(5.5f, 5.0f), 2.0f);
  // Point (5, 5) is 1 high and its neighbour (6, 5) is 3, but the untouched points around them are
  // 0.
  EXPECT_EQ(terrain.GetLowestNeighbourHeight(5, 5), 0.0f);
  EXPECT_EQ(terrain.GetLowestNeighbourHeight(6, 6), 0.0f);
  EXPECT_EQ(terrain.WaterInRadius({7, 7}, 0), 0.5f);
  // The radius includes points at exactly that distance: the water at (7, 7) is 1 away from (7, 6)
  // and counts, but is 2 away from (7, 5) and does not.
  EXPECT_EQ(terrain.WaterInRadius({7, 6}, 1), 0.5f);
  EXPECT_EQ(terrain.WaterInRadius({7, 5}, 1), 0.0f);
  // 128 cells have samples 0 to 128, so -1 and 129 are outside and 128 is the last valid index. If
  // 129 were clamped to 128, the height below would be 2 and not 1.
  terrain.AddMaterial(-1, 3, world::MaterialLayer(world::kDirt, 1));
  terrain.AddMaterial(129, 3, world::MaterialLayer(world::kDirt, 1));
  terrain.AddMaterial(128, 3, world::MaterialLayer(world::kDirt, 1));
  EXPECT_EQ(terrain.GetVertex(128, 3).height, 1.0f);
  // Takes the 1 of dirt and then 0.5 of the stone under it, hence two pieces and a height of 1 -
  // 1.5 = -0.5.
  EXPECT_EQ(terrain.RemoveMaterial(128, 3, 1.5f).size(), 2u);
  EXPECT_EQ(terrain.GetVertex(128, 3).height, -0.5f);
}

TEST_F(TerrainRecords, DirtReturnsToTheTerrainAndItsItemIsRemoved) {
  const terrain_test::GameAssets& game = terrain_test::LoadGameAssets();
  auto valley = MakeWorld(256, 64);
  ASSERT_TRUE(AssetManager::Instance()->WriteHeightMap("terrain", terrain_test::MarkedMap(256)));
  TerrainSystem terrain("TerrainSystem", valley.get());
  RegionManager& regions = *valley->GetRegionManager();
  // Returns copies made after CreateEntity, because the lookups at the end of the test need the
  // entity's id from the position.
  const auto makeDirt = [&regions, &game](float x, float z) {
    world::Position position({x, 0, z}, {0, 0, 0, 1}, {1, 1, 1});
    world::Collision collision(game.dirt, 0, 1.0f, true);
    regions.CreateEntity(position, collision);
    return std::pair{position, collision};
  };

  // World assets are not the game's Dirt, whatever the id says.
  auto [worldPosition, worldDirt] = makeDirt(10, 10);
  // The asset id still equals the game's Dirt; only the source differs, and that alone must make
  // the handler ignore the event.
  worldDirt.assetSource = 1;
  EventBus::Raise<world::Position, world::Collision>(event_id::RemoveDirt, worldPosition, worldDirt);
  EXPECT_EQ(regions.deferredTasks.Size(), 0u);

  // Outside the world: nothing is written, the item still goes.
  auto [outside, dirt] = makeDirt(2.5f, -3.5f);
  EventBus::Raise<world::Position, world::Collision>(event_id::RemoveDirt, outside, dirt);
  EXPECT_EQ(regions.deferredTasks.Size(), 1u);
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) EXPECT_FALSE(terrain.GetRecord(i, j).modified.load());
  }

  auto [inside, dirt2] = makeDirt(100.5f, 20.4f);
  EventBus::Raise<world::Position, world::Collision>(event_id::RemoveDirt, inside, dirt2);
  // Removal is deferred, so the task for the item outside is still waiting and this one makes two.
  EXPECT_EQ(regions.deferredTasks.Size(), 2u);
  // The position is rounded to the nearest sample: (100.5, 20.4) goes to (101, 20), which lies in
  // region (1, 0).
  EXPECT_FLOAT_EQ(terrain.GetVertex(101, 20).height, Mark(101, 20) + 0.1f);
  EXPECT_FLOAT_EQ(terrain.GetVertex(101, 20).layers[2].amount, 0.1f);
  // Acquired for the write and released afterwards.
  EXPECT_EQ(terrain.GetRecord(1, 0).useCount, 0);

  // The items disappear only when the queue runs; the entity with the world asset has no task and
  // stays.
  world::RunDeferredTasks(regions.deferredTasks);
  EntityIdTableEntry* entry = nullptr;
  EXPECT_FALSE(regions.entityIds.Find(outside.id, entry));
  EXPECT_FALSE(regions.entityIds.Find(inside.id, entry));
  EXPECT_TRUE(regions.entityIds.Find(worldPosition.id, entry));
}

}  // namespace
