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

  void WaitForUpdate() {
    ASSERT_TRUE(world_test::WaitUntil([this] { return !plants->IsUpdating(); }, 20s));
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
  WaitForUpdate();
  EXPECT_EQ(ReadPlant(id)->energy, 10.0f);
  EXPECT_EQ(Regions().deferredTasks.Size(), 0u);
}

TEST_F(PlantSystemTest, AnUpdateGrowsPlantsAndTopsThePopulationUp) {
  MakePlantWorld(64, 32);
  const uint32_t id = AddPlant(Grown(), 20, 20);
  // 100 new plants a region over a lifespan of 200 s: 10 in 20 s.
  plants->UpdateRegions(20.0, {RegionAt(*valley, 0, 0)});
  EXPECT_NE(plants->GetPlantThreadId(), 0u);
  WaitForUpdate();
  EXPECT_EQ(ReadPlant(id)->age, 20.0f);
  EXPECT_EQ(plants->GetLifeCounts().born, 10u);
  EXPECT_EQ(Regions().deferredTasks.Size(), 10u + 1) << "the new plants, and the mark of the update's end";
}

TEST_F(PlantSystemTest, ATickWhileAnUpdateRunsIsDropped) {
  MakePlantWorld(64, 32);
  const uint32_t id = AddPlant(Grown(), 20, 20);
  const auto plantBit = static_cast<uint32_t>(Regions().typeTable.Bit<Plant>());
  const auto ids = RegionManager::GetRegionIds(Regions().GetAllRegions());
  uint32_t first = 0, second = 0;
  // The first update waits for these locks; the second tick finds it running.
  TaskManager::Instance().RunTask(Task("Test_HoldPlants", LockSet(0, plantBit, ids), [&] {
    plants->UpdateRegions(1.0, Regions().GetAllRegions());
    first = plants->GetPlantThreadId();
    plants->UpdateRegions(1.0, Regions().GetAllRegions());
    second = plants->GetPlantThreadId();
  }));
  EXPECT_EQ(first, second);
  WaitForUpdate();
  EXPECT_EQ(ReadPlant(id)->age, 1.0f) << "one update of one second";
  // Nor does one start before the update's new plants and removals are
  // done: it would count the dead and miss the born.
  EXPECT_TRUE(plants->IsSettling());
  plants->UpdateRegions(1.0, Regions().GetAllRegions());
  EXPECT_FALSE(plants->IsUpdating());
  world::RunDeferredTasks(Regions().deferredTasks);
  EXPECT_FALSE(plants->IsSettling());
  // The dropped ticks' seconds are lived in the next update.
  plants->UpdateRegions(1.0, Regions().GetAllRegions());
  WaitForUpdate();
  EXPECT_EQ(ReadPlant(id)->age, 4.0f);
}

TEST_F(PlantSystemTest, TeardownStopsAndJoinsTheUpdate) {
  MakePlantWorld(64, 32);
  plants->UpdateRegions(1.0, Regions().GetAllRegions());
  auto running = TaskManager::Instance().FindThread(plants->GetPlantThreadId());
  EventBus::Raise<>(event_id::WorldTeardown);
  if (running) {
    EXPECT_FALSE(running->IsActive());
  }
}

}  // namespace
