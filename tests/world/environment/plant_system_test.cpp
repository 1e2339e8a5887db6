#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "core/event_bus.h"
#include "core/event_ids.h"
#include "core/lock_set.h"
#include "core/task.h"
#include "core/task_manager.h"
#include "platform/debug_output.h"
#include "world/asset_entity_manager.h"
#include "world/deferred_tasks.h"
#include "tests/support/scratch_folder.h"
#include "tests/world/environment/plant_test_support.h"

namespace {

using namespace std::chrono_literals;
using world::Plant;
using world::PlantSystem;

class PlantSystemTest : public plant_test::PlantTest {
 protected:
  int CountTrees() {
    const auto& types = Regions().typeTable;
    ComponentView<world::Position, world::Model> placed(types.Bit<world::Position>() | types.Bit<world::Model>(),
                                                        Regions().GetAllRegions());
    Regions().CollectView(placed, 0, false);
    int trees = 0;
    for (const auto& entity : placed) {
      EXPECT_EQ(entity.Mask() & types.Bit<Plant>(), 0u);
      EXPECT_LT(entity.Get<world::Position>().position.x, 32.0f) << "a tree on steep ground";
      ++trees;
    }
    return trees;
  }

  void FinishUpdate() {
    world_test::RunWithin(20s, "finishing the plant update", [this] { plants->FinishUpdate(); });
  }

  std::size_t PlantCount() {
    const auto& types = Regions().typeTable;
    ComponentView<world::Position, Plant> view(types.Bit<world::Position>() | types.Bit<Plant>(),
                                               Regions().GetAllRegions());
    Regions().CollectView(view, 0, false);
    return view.Count();
  }

  Plant Grown() {
    Plant plant;
    plant.plantKind[0] = 3;
    plant.leafKind[0] = 1;
    plant.volume = 20;
    plant.energy = 10;
    return plant;
  }
};

TEST_F(PlantSystemTest, GrassCoversDryDirtThickerThanATenth) {
  MakePlantWorld(64, 32, R"({"grass": true})");
  Vertex(1, 1).waterDepth = 0.2f;
  Vertex(2, 2).layers[world::kDirt].amount = 0.1f;
  plants->Generate(nullptr);
  EXPECT_NEAR(terrain->GetVertex(3, 3).height, 10.1f, 1e-6f);
  EXPECT_EQ(terrain->GetVertex(3, 3).TopLayer().kind, world::kGrass);
  EXPECT_EQ(terrain->GetVertex(1, 1).height, 10.0f);
  EXPECT_EQ(terrain->GetVertex(2, 2).height, 10.0f);
  EXPECT_EQ(terrain->GetVertex(2, 2).TopLayer().kind, world::kDirt);
}

TEST_F(PlantSystemTest, TreesNeedTheTreeAssetAndGentleDryGround) {
  MakePlantWorld(64, 32, R"({"trees": true})");
  // Steep from x = 32 on.
  for (int x = 32; x <= 64; ++x) {
    for (int z = 0; z <= 64; ++z) Vertex(x, z).normal = {0.866f, 0.5f, 0};
  }
  plants->Generate(nullptr);
  EXPECT_EQ(CountTrees(), 0) << "no world asset \"tree\"";
  PlantSystem::AddStaticTreeAsset();
  std::shared_ptr<Entity> tree;
  ASSERT_TRUE(AssetManager::Instance()->GetWorldEntityManager()->FindByPath("tree", tree));
  plants->Generate(nullptr);
  // About 0.005 a vertex on the gentle half's 2145 vertices.
  const int trees = CountTrees();
  EXPECT_GT(trees, 0);
  EXPECT_LT(trees, 40);
}

// Trees are planted at every new world: the log stays for what goes wrong.
TEST_F(PlantSystemTest, PlantingTreesWritesNothingToTheLog) {
  MakePlantWorld(64, 32, R"({"trees": true})");
  PlantSystem::AddStaticTreeAsset();
  test_support::ScratchFolder folder;
  ASSERT_TRUE(platform::SetDebugLogFile(folder / "log.txt"));
  plants->Generate(nullptr);
  platform::CloseDebugLogFile();
  EXPECT_EQ(test_support::ReadFileBytes(folder / "log.txt"), "");
}

TEST_F(PlantSystemTest, WithoutGeneticPlantsTicksChangeNoPlant) {
  MakePlantWorld(64, 32, R"({"enabled": true})");
  EXPECT_FALSE(plants->IsGenetic());
  const uint32_t id = AddPlant(Grown(), 20, 20);
  plants->UpdateRegions(1.0, Regions().GetAllRegions());
  FinishUpdate();
  EXPECT_EQ(ReadPlant(id)->energy, 10.0f);
  EXPECT_EQ(PlantCount(), 1u);
  EXPECT_EQ(Regions().deferredTasks.Size(), 0u);
}

// An update's results enter the world on the next due tick (or when it is
// finished), never while the thread runs, however quick it is.
TEST_F(PlantSystemTest, AnUpdateGrowsPlantsAndTopsThePopulationUpWhenItIsApplied) {
  MakePlantWorld(64, 32);
  const uint32_t id = AddPlant(Grown(), 20, 20);
  // 100 new plants a region over a lifespan of 200 s: 10 in 20 s.
  plants->UpdateRegions(20.0, {RegionAt(*valley, 0, 0)});
  const uint32_t started = plants->GetPlantThreadId();
  ASSERT_NE(started, 0u);
  // Its thread ends on its own; the world does not change for it.
  ASSERT_TRUE(world_test::WaitUntil([&] { return plants->IsUpdateDone(); }, 20s));
  EXPECT_TRUE(plants->IsUpdating());
  EXPECT_EQ(ReadPlant(id)->age, 0.0f);
  EXPECT_EQ(PlantCount(), 1u);
  EXPECT_EQ(plants->GetLifeCounts().born, 0u);
  FinishUpdate();
  EXPECT_FALSE(plants->IsUpdating());
  EXPECT_EQ(ReadPlant(id)->age, 20.0f);
  EXPECT_EQ(plants->GetLifeCounts().born, 10u);
  EXPECT_EQ(PlantCount(), 11u);
  EXPECT_EQ(Regions().deferredTasks.Size(), 0u) << "made by the update's own tasks, not queued";
}

// A due tick that finds the last update under way waits for it, applies it
// and hands the next to the same thread: no tick's time is lost, and no two
// updates run at once.
TEST_F(PlantSystemTest, EachDueTickAppliesTheLastUpdateAndStartsTheNext) {
  MakePlantWorld(64, 32);
  const uint32_t id = AddPlant(Grown(), 20, 20);
  plants->UpdateRegions(1.0, Regions().GetAllRegions());
  const uint32_t first = plants->GetPlantThreadId();
  plants->UpdateRegions(2.0, Regions().GetAllRegions());
  EXPECT_EQ(plants->GetPlantThreadId(), first) << "one thread serves the updates";
  EXPECT_EQ(plants->GetUpdatesStarted(), 2u);
  EXPECT_EQ(ReadPlant(id)->age, 1.0f) << "the first update, applied by the second tick";
  plants->UpdateRegions(4.0, Regions().GetAllRegions());
  EXPECT_EQ(ReadPlant(id)->age, 3.0f);
  FinishUpdate();
  EXPECT_EQ(ReadPlant(id)->age, 7.0f);
  EXPECT_EQ(plants->GetLifeCounts().updates, 3u);
}

// The terrain an update reads is the terrain of the frame that started it:
// a write on that frame after the start waits for the update, which sees
// the plant's ground still dry; the next update sees the flood.
TEST_F(PlantSystemTest, AnUpdateReadsTheTerrainAsItStoodWhenItStarted) {
  MakePlantWorld(64, 32);
  const uint32_t id = AddPlant(Grown(), 20, 20);
  const auto terrainBit = static_cast<uint32_t>(Regions().typeTable.Bit<world::Terrain>());
  const auto all = RegionManager::GetRegionIds(Regions().GetAllRegions());
  plants->UpdateRegions(1.0, Regions().GetAllRegions());
  TaskManager::Instance().RunTask(Task("Test_Flood", LockSet(0, terrainBit, all), [this] { Vertex(20, 20).waterDepth = 1; }));
  FinishUpdate();
  ASSERT_TRUE(ReadPlant(id)) << "drowned by a flood that came after its update started";
  EXPECT_EQ(ReadPlant(id)->age, 1.0f);
  plants->UpdateRegions(1.0, Regions().GetAllRegions());
  FinishUpdate();
  EXPECT_FALSE(ReadPlant(id)) << "the next update saw the flood";
}

// The world closes with the plants as the last applied update left them.
TEST_F(PlantSystemTest, TeardownStopsAndJoinsTheUpdateAndDropsIt) {
  MakePlantWorld(64, 32);
  const uint32_t id = AddPlant(Grown(), 20, 20);
  plants->UpdateRegions(1.0, Regions().GetAllRegions());
  auto running = TaskManager::Instance().FindThread(plants->GetPlantThreadId());
  ASSERT_TRUE(running);
  EventBus::Raise<>(event_id::WorldTeardown);
  EXPECT_FALSE(running->IsActive());
  EXPECT_FALSE(plants->IsUpdating());
  FinishUpdate();
  EXPECT_EQ(ReadPlant(id)->age, 0.0f);
  EXPECT_EQ(PlantCount(), 1u);
}

}  // namespace
