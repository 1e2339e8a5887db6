/*
 * Runs a plant world through its whole life: created with pre-simulation, closed, then loaded
 * again from the same save folder. The first world's plants are brought to rest and kept as raw
 * bytes, and their tree models are checked against the asset manager and the files on disk. The
 * second world must hold the same bytes, and must also give each region a terrain model once a
 * player position is raised. Each world lives in its own scope, so the thread counts after a scope
 * see what its destruction left running.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "core/event_bus.h"
#include "core/event_ids.h"
#include "core/lock_set.h"
#include "core/task.h"
#include "core/task_manager.h"
#include "platform/gfx/null_device.h"
#include "tests/world/environment/plant_test_support.h"
#include "world/asset_entity_manager.h"
#include "world/deferred_tasks.h"
#include "world/terrain_component.h"

namespace {

using namespace std::chrono_literals;
using world::Plant;
using world::PlantSystem;

const char* const kTerrainConfig = R"({"enabled": true, "updatePeriod": 1,
  "mountains": {"biomeAmplitude": 40, "biomeShift": 0.5, "biomeWidth": 0.3, "continentShift": 4, "continentWidth": 0.5},
  "sampleSpacing": 8, "landAmplitude": 0.1, "oceanAmplitude": 0.2, "biomeDeviationConst": 0.5,
  "terrainMap": {"initialDeviation": 0.05, "deviationDecrease": 1.1}, "flat": false,
  "continentMap": {"offset": 0.2, "zoom": 1, "deviationDecrease": 1.2, "initialDeviation": 0.5},
  "biomeMap": {"zoom": 1, "deviationDecrease": 1.3, "initialDeviation": 1.0}, "erosion": false})";

// Every plant by entity id: its position and record, as bytes.
using PlantBytes = std::map<uint32_t, std::string>;

// Records are copied whole, so two results are equal only if ids, count and each byte match, any
// padding included. The map sorts by id, which keeps the order in which regions are visited out of
// the comparison.
PlantBytes Plants(RegionManager& regions) {
  const auto& types = regions.typeTable;
  ComponentView<world::Position, Plant> view(types.Bit<world::Position>() | types.Bit<Plant>(), regions.GetAllRegions());
  regions.CollectView(view, 0, false);
  PlantBytes plants;
  for (const auto& entity : view) {
    std::string bytes(sizeof(world::Position) + sizeof(Plant), '\0');
    std::memcpy(bytes.data(), &entity.Get<world::Position>(), sizeof(world::Position));
    std::memcpy(bytes.data() + sizeof(world::Position), &entity.Get<Plant>(), sizeof(Plant));
    plants[entity.Get<Plant>().id] = bytes;
  }
  return plants;
}

// "tree_<leaf>_<kind>_<seed>_<seeds>" of the plant's appearance.
std::string AppearanceName(const Plant& plant) {
  // Leaf 2, kind 0, seed 1 with seeds gives "tree_2_0_1_1". The name must match the stored one
  // exactly, since it serves both as a lookup path and as a file name.
  const auto [leaf, kind, seed, seeds] = PlantSystem::KeyOf(plant);
  return "tree_" + std::to_string(leaf) + "_" + std::to_string(kind) + "_" + std::to_string(seed) + "_" +
         (seeds ? "1" : "0");
}

// Threads of this process whose system name starts with the prefix (the
// system keeps 15 characters of a name).
int ThreadsNamed(const std::string& prefix) {
  int count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string name = world_test::ReadBytes(task.path() / "comm");
    // The text of comm ends in a newline, so the start is compared and not the whole string.
    if (name.rfind(prefix, 0) == 0) ++count;
  }
  return count;
}

class PlantsEndToEnd : public plant_test::PlantTest {};

TEST_F(PlantsEndToEnd, PreSimulatedPlantsAreSavedReloadedAndTheTerrainGetsModels) {
  // MakePlantWorld isn't used here, so the models it would have loaded have to be loaded before
  // the world is created.
  plant_test::LoadGameModels();
  WriteTemplate(R"({"width": 128, "regionWidth": 32, "loadRange": 1, "preSimulation": true})");
  WriteSystemConfig("TerrainSystem", kTerrainConfig);
  WriteSystemConfig("PlantSystem",
                    R"({"enabled": true, "updatePeriod": 1, "geneticPlants": true, "trees": true, "grass": true})");
  WriteSystemConfig("DeferredTaskSystem", R"({"enabled": true, "updatePeriod": 1})");
  WriteSystemConfig("AtmosphereSystem", R"({"voxelWidth": 16, "atmosphereHeight": 64, "pressureDampening": 0.5})");
  // 128 / 32 = 4 regions a side, 4 x 4 in all.
  const int regionCount = 16;

  PlantBytes saved;
  {
    World created(Saves(), "Grove", Template());
    created.Create(42, {});
    auto plants = created.GetSystem<PlantSystem>("PlantSystem");
    ASSERT_TRUE(plants);
    ASSERT_NE(plants->GetPlantThreadId(), 0u) << "pre-simulation started no plant update";
    // The update thread must be stopped before the snapshot, or plants could still change while
    // they are read.
    plants->StopUpdateThread();
    RegionManager& regions = *created.GetRegionManager();
    // Runs until the queue is empty, so tasks queued by other tasks are done too before the plants
    // are read.
    world_test::RunWithin(20s, "the deferred tasks", [&regions] {
      while (regions.deferredTasks.Size() > 0) world::RunDeferredTasks(regions.deferredTasks);
    });
    saved = Plants(regions);
    // The limit, plus at most one top-up pass of one region per update.
    EXPECT_GT(saved.size(), 0u);
    // 100 x 16 + 16 = 1616 plants at most.
    EXPECT_LE(saved.size(), static_cast<std::size_t>(100 * regionCount + regionCount));

    // Every grown plant is drawn as the model of its own appearance.
    AssetEntityManager& worldAssets = *AssetManager::Instance()->GetWorldEntityManager();
    const auto& types = regions.typeTable;
    ComponentView<world::Model, Plant> drawn(types.Bit<world::Model>() | types.Bit<Plant>(), regions.GetAllRegions());
    regions.CollectView(drawn, 0, false);
    std::set<std::string> appearances;
    for (const auto& entity : drawn) {
      const world::Model& model = entity.Get<world::Model>();
      // Only models from source 1 are looked up in the world's own assets; other plants are passed
      // over.
      if (model.assetSource != 1) continue;
      std::shared_ptr<Entity> asset;
      ASSERT_TRUE(AssetManager::Instance()->GetEntity(model.modelAssetId, 1, asset));
      std::shared_ptr<Entity> byName;
      ASSERT_TRUE(worldAssets.FindByPath(AppearanceName(entity.Get<Plant>()), byName));
      EXPECT_EQ(byName->GetId(), asset->GetId());
      appearances.insert(AppearanceName(entity.Get<Plant>()));
    }
    // Without this the loop above would also pass if it had skipped every plant.
    EXPECT_FALSE(appearances.empty());
    for (const std::string& name : appearances) {
      EXPECT_TRUE(std::filesystem::is_regular_file(created.GetFolder() / "Assets" / (name + ".cmf"))) << name;
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(created.GetFolder() / "Assets" / "tree.cmf"));
  }
  EXPECT_EQ(ThreadsNamed("Plant_Update"), 0);

  auto device = platform::gfx::CreateNullDevice();
  AssetManager::Instance()->SetDevice(device);
  {
    World loaded(Saves(), "Grove", Template());
    ASSERT_TRUE(loaded.Load(device, device->GetImmediateContext()));
    EXPECT_EQ(Plants(*loaded.GetRegionManager()), saved);
    auto terrain = loaded.GetSystem<world::TerrainSystem>("TerrainSystem");
    ASSERT_TRUE(terrain);
    // The middle of the 128 wide world; 64 / 32 = 2 gives the region grid[2][2] asked for below.
    EventBus::Raise<float, float>(event_id::PlayerPosition, 64, 64);
    // The level-of-detail thread sets the models inside tasks that write the
    // terrain of the regions: they are read under the same locks.
    RegionManager& regions = *loaded.GetRegionManager();
    const LockSet readTerrain(static_cast<uint32_t>(regions.typeTable.Bit<world::Terrain>()), 0,
                              RegionManager::GetRegionIds(regions.GetAllRegions()));
    // The task writes to a captured local that is returned right after, so this relies on RunTask
    // coming back only when the body has run.
    const auto allModels = [&terrain, &readTerrain] {
      bool all = true;
      TaskManager::Instance().RunTask(Task("Test_ReadTerrainModels", readTerrain, [&] {
        for (int i = 0; i < 4; ++i) {
          for (int j = 0; j < 4; ++j) all = all && terrain->GetRecord(i, j).model != nullptr;
        }
      }));
      return all;
    };
    // The models come from another thread, so the check is repeated for up to 30 seconds.
    EXPECT_TRUE(world_test::WaitUntil(allModels, 30s));
    EXPECT_TRUE(terrain->GetModel(loaded.GetRegionManager()->grid[2][2]));
  }
  EXPECT_EQ(ThreadsNamed("Terrain_LOD_Upd"), 0);
  EXPECT_EQ(ThreadsNamed("Plant_Update"), 0);
}

}  // namespace
