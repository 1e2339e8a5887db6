#include <gtest/gtest.h>

#include <utility>

#include <algorithm>
#include <cstring>

#include <chrono>
#include <memory>
#include <vector>

#include "core/event_bus.h"
#include "core/event_ids.h"
#include "core/task_manager.h"
#include "platform/gfx/null_device.h"
#include "platform/gfx/null_objects.h"
#include "tests/world/terrain/terrain_test_support.h"

namespace {

using namespace std::chrono_literals;
using terrain_test::Mark;
using world::TerrainRegion;
using world::TerrainSystem;
using Samples = TerrainSystem::Samples;

class LevelOfDetail : public terrain_test::TerrainTest {
 protected:
  LevelOfDetail() { AssetManager::Instance()->SetDevice(platform::gfx::CreateNullDevice()); }

  // A 256-wide world of 64-wide regions over the marked height map.
  void MakeMarkedWorld() {
    valley = MakeWorld(256, 64);
    ASSERT_TRUE(AssetManager::Instance()->WriteHeightMap("terrain", terrain_test::MarkedMap(256)));
    terrain = std::make_unique<TerrainSystem>("TerrainSystem", valley.get());
  }

  void Pass(float x, float z) {
    world_test::RunWithin(20s, "a level-of-detail pass", [this, x, z] { terrain->UpdateLevelOfDetail({x, 0, z}); });
  }

  std::unique_ptr<World> valley;
  std::unique_ptr<TerrainSystem> terrain;
};

TEST_F(LevelOfDetail, LevelsDoubleWithDistanceUpToTheCap) {
  auto wide = MakeWorld(512, 64);
  TerrainSystem system("TerrainSystem", wide.get());
  // The player at the centre of region (0, 0).
  const auto levels = system.WantedLevels(32, 32);
  const auto at = [&levels](int i, int j) { return levels[static_cast<std::size_t>(i * 8 + j)]; };
  EXPECT_EQ(at(0, 0), 0u);
  EXPECT_EQ(at(1, 1), 0u);  // 90.5 away
  EXPECT_EQ(at(2, 0), 1u);  // exactly 128 away
  EXPECT_EQ(at(4, 0), 2u);  // 256
  EXPECT_EQ(at(7, 7), 3u);  // 633.6
  // Far away every region reaches the cap of 64-wide regions, 6.
  for (uint32_t level : system.WantedLevels(-100000, -100000)) EXPECT_EQ(level, 6u);
}

TEST_F(LevelOfDetail, FirstPassLoadsEveryRegionAtItsLevelAndBuildsEveryModel) {
  MakeMarkedWorld();
  Pass(32, 32);
  const auto levels = terrain->WantedLevels(32, 32);
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      const TerrainRegion& record = terrain->GetRecord(i, j);
      const uint32_t want = levels[static_cast<std::size_t>(i * 4 + j)];
      EXPECT_EQ(record.level.load(), want) << i << "," << j;
      EXPECT_TRUE(record.model) << i << "," << j;
      EXPECT_FALSE(record.modelStale.load());
      const Samples& held = record.GetSamples();
      EXPECT_EQ(held.cellsX, 64 >> want);
      // The records hold the samples as read, edges untouched.
      EXPECT_EQ(held.samples[1][0].height, Mark(i * 64 + (1 << want), j * 64));
    }
  }
  EXPECT_TRUE(terrain->GetModel(RegionAt(*valley, 3, 3)));
}

TEST_F(LevelOfDetail, FinerHeldSamplesFeedACoarserModelAndAreKept) {
  MakeMarkedWorld();
  const world::RegionSet one{RegionAt(*valley, 3, 3)};
  terrain->AcquireRegions(one);
  terrain->ReleaseRegions(one);
  ASSERT_EQ(terrain->GetRecord(3, 3).level.load(), 0u);
  // Level 2 is wanted at region (3, 3) from (-200, 224): 416 away.
  ASSERT_EQ(terrain->WantedLevels(-200, 224)[15], 2u);
  // The file no longer matters for a record that holds finer samples.
  ASSERT_TRUE(AssetManager::Instance()->WriteHeightMap("terrain", AssetManager::HeightMap(256, 256)));
  Pass(-200, 224);
  const TerrainRegion& record = terrain->GetRecord(3, 3);
  EXPECT_EQ(record.level.load(), 0u);
  EXPECT_EQ(record.GetSamples().cellsX, 64);
  EXPECT_TRUE(record.model);
}

TEST_F(LevelOfDetail, EdgesMeetCoarserNeighboursAndTheBorder) {
  auto small = MakeWorld(128, 64);
  TerrainSystem system("TerrainSystem", small.get());
  const auto make = [](int cells) {
    auto map = std::make_shared<Samples>(cells, cells);
    for (int a = 0; a <= cells; ++a) {
      for (int b = 0; b <= cells; ++b) map->samples[a][b].height = static_cast<float>(a * 1000 + b * b);
    }
    return map;
  };
  // [i * 2 + j]: (0, 0) and (0, 1) at level 0, (1, 0) and (1, 1) at level 1.
  const std::vector<uint32_t> levels{0, 0, 1, 1};
  TerrainSystem::SampleGrid samples{make(64), make(64), make(32), nullptr};
  const Samples before = *samples[0];
  system.MatchEdges(levels, samples, 0, 0);
  const Samples& m = *samples[0];
  const auto mean = [&before](int a0, int b0, int a1, int b1) {
    return (before.samples[a0][b0].height + before.samples[a1][b1].height) * 0.5f;
  };
  EXPECT_EQ(m.samples[64][1].height, mean(64, 0, 64, 2));  // towards the coarser (1, 0)
  EXPECT_EQ(m.samples[64][63].height, mean(64, 62, 64, 64));
  EXPECT_EQ(m.samples[64][2].height, before.samples[64][2].height);
  EXPECT_EQ(m.samples[0][5].height, mean(0, 4, 0, 6));      // the border at i = 0
  EXPECT_EQ(m.samples[7][0].height, mean(6, 0, 8, 0));      // the border at j = 0
  // Towards (0, 1), of the same level: the neighbour's own edge heights.
  EXPECT_EQ(m.samples[3][64].height, samples[1]->samples[3][0].height);

  // The coarser region leaves its edge towards the finer one alone; its
  // neighbour (1, 1) has no samples and is skipped.
  const Samples coarseBefore = *samples[2];
  system.MatchEdges(levels, samples, 1, 0);
  EXPECT_EQ(samples[2]->samples[0][1].height, coarseBefore.samples[0][1].height);
  EXPECT_EQ(samples[2]->samples[32][1].height, (coarseBefore.samples[32][0].height + coarseBefore.samples[32][2].height) * 0.5f);

  // At the cap (one cell) no odd sample has two even neighbours.
  TerrainSystem::SampleGrid capped{make(1), nullptr, nullptr, nullptr};
  const Samples cappedBefore = *capped[0];
  system.MatchEdges({6, 6, 6, 6}, capped, 0, 0);
  for (int a = 0; a <= 1; ++a) {
    for (int b = 0; b <= 1; ++b) EXPECT_EQ(capped[0]->samples[a][b].height, cappedBefore.samples[a][b].height);
  }
}

TEST_F(LevelOfDetail, StopDuringThePassChangesNoRecord) {
  MakeMarkedWorld();
  terrain->SetLodPassHook([] { TaskManager::Instance().CurrentThread()->RequestStop(); });
  Pass(32, 32);
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      EXPECT_EQ(terrain->GetRecord(i, j).level.load(), TerrainRegion::kNoSamples);
      EXPECT_FALSE(terrain->GetRecord(i, j).model);
    }
  }
}

TEST_F(LevelOfDetail, MissingHeightMapLeavesRegionsWithoutSamplesOrModels) {
  valley = MakeWorld(256, 64);
  terrain = std::make_unique<TerrainSystem>("TerrainSystem", valley.get());
  Pass(32, 32);
  EXPECT_EQ(terrain->GetRecord(0, 0).level.load(), TerrainRegion::kNoSamples);
  EXPECT_FALSE(terrain->GetRecord(0, 0).model);
  EXPECT_FALSE(terrain->GetModel(RegionAt(*valley, 0, 0)));
}

TEST_F(LevelOfDetail, GetModelRebuildsOnlyAStaleModel) {
  MakeMarkedWorld();
  Pass(32, 32);
  TerrainRegion& record = terrain->GetRecord(1, 1);
  auto kept = std::make_shared<platform::gfx::Model>();
  record.model = kept;
  EXPECT_EQ(terrain->GetModel(RegionAt(*valley, 1, 1)), kept);
  record.modelStale.store(true);
  auto rebuilt = terrain->GetModel(RegionAt(*valley, 1, 1));
  EXPECT_TRUE(rebuilt);
  EXPECT_NE(rebuilt, kept);
  EXPECT_FALSE(record.modelStale.load());
  EXPECT_EQ(terrain->GetModel(RegionAt(*valley, 1, 1)), rebuilt);
}

// Triangles of a terrain model, and the heights its vertices carry.
struct Drawn {
  std::size_t triangles = 0;
  std::vector<float> heights;
};

Drawn DrawnTerrain(const std::shared_ptr<platform::gfx::Model>& model) {
  Drawn drawn;
  if (!model) return drawn;
  for (const auto& mesh : model->meshes) {
    for (const auto& part : mesh->meshParts) {
      drawn.triangles += part->indexCount / 3;
      auto* buffer = dynamic_cast<platform::gfx::NullBuffer*>(part->vertexBuffer.get());
      if (buffer == nullptr) continue;
      const std::vector<std::uint8_t>& bytes = buffer->Bytes();
      for (std::size_t at = 0; at + sizeof(MeshVertex) <= bytes.size(); at += part->vertexStride) {
        MeshVertex vertex;
        std::memcpy(&vertex, bytes.data() + at, sizeof vertex);
        drawn.heights.push_back(vertex.position.y);
      }
    }
  }
  return drawn;
}

// Systems that read the whole map (the plants' window, the agents'
// evolution) acquire every region, which gives the records full-resolution
// samples; a far region is still drawn as coarse as its distance asks, with
// the edits of its samples.
TEST_F(LevelOfDetail, AnAcquiredRegionIsDrawnAtTheLevelItsDistanceAsks) {
  MakeMarkedWorld();
  Pass(32, 32);
  const auto levels = terrain->WantedLevels(32, 32);
  ASSERT_EQ(levels[0], 0u);
  ASSERT_EQ(levels[15], 2u);  // region (3, 3), 271.5 away
  const world::RegionSet both{RegionAt(*valley, 0, 0), RegionAt(*valley, 3, 3)};
  terrain->AcquireRegions(both);
  ASSERT_EQ(terrain->GetRecord(3, 3).level.load(), 0u);
  ASSERT_TRUE(terrain->GetRecord(3, 3).modelStale.load());
  // A sample every fourth one of region (3, 3), so one its level shows.
  world::TerrainVertex raised = terrain->GetVertex(200, 200);
  raised.height = -5;
  terrain->SetVertex(200, 200, raised);

  const Drawn far = DrawnTerrain(terrain->GetModel(RegionAt(*valley, 3, 3)));
  EXPECT_EQ(far.triangles, 2u * 16 * 16);
  EXPECT_NE(std::find(far.heights.begin(), far.heights.end(), -5.0f), far.heights.end());
  // The player's own region stays whole.
  EXPECT_EQ(DrawnTerrain(terrain->GetModel(RegionAt(*valley, 0, 0))).triangles, 2u * 64 * 64);
  terrain->ReleaseRegions(both);
}

TEST_F(LevelOfDetail, PlayerPositionsStartPassesAndTeardownJoinsEveryOne) {
  MakeMarkedWorld();
  EventBus::Raise<float, float>(event_id::PlayerPosition, 32, 32);
  const uint32_t first = terrain->GetLodThreadId();
  auto firstThread = TaskManager::Instance().FindThread(first);
  EventBus::Raise<float, float>(event_id::PlayerPosition, 200, 200);
  const uint32_t second = terrain->GetLodThreadId();
  auto secondThread = TaskManager::Instance().FindThread(second);
  EventBus::Raise<>(event_id::WorldTeardown);
  // Joined, or already ended and let go by the task manager (a pass can end
  // before the next one starts; the record held here is then never joined).
  for (const auto& [id, thread] : {std::pair{first, firstThread}, std::pair{second, secondThread}}) {
    if (thread) {
      EXPECT_TRUE(!thread->IsActive() || !TaskManager::Instance().FindThread(id)) << id;
    }
  }
}

}  // namespace
