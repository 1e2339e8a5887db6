#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "assets/asset_components.h"
#include "assets/manager/asset_manager.h"
#include "core/task_manager.h"
#include "tests/assets/manager/asset_test_support.h"
#include "tests/world/store_test_support.h"
#include "world/asset_entity_manager.h"
#include "world/component_view.h"
#include "world/model_component.h"
#include "world/position.h"
#include "world/region_manager.h"
#include "world/region_saver.h"

// Models made during play take their ids at once, and regions that use
// those ids are saved later. Whatever single file operation the play and
// the saves die at, a reopened world gives every saved entity the model it
// was made with, and no model id is handed out twice.
namespace {

using ModelNames = std::map<int32_t, std::string>;

// The crashes are simulated by the fault hook: memory-backed storage where
// there is one spares the real flushes.
std::filesystem::path MemoryBackedFolder() {
  std::error_code error;
  const std::filesystem::path memory = "/dev/shm";
  return std::filesystem::is_directory(memory, error) ? memory : std::filesystem::temp_directory_path();
}

class WorldModelIdsCrashTest : public ::testing::Test {
 protected:
  WorldModelIdsCrashTest() : scratch(MemoryBackedFolder()) { TaskManager::Instance(); }

  std::filesystem::path Assets() const { return scratch.path / "World" / "Assets"; }
  std::filesystem::path Regions() const { return scratch.path / "World" / "Component"; }

  void MakeEmptyWorld() {
    std::filesystem::remove_all(scratch.path / "World");
    std::filesystem::create_directories(Assets());
    std::filesystem::create_directories(Regions());
  }

  // Three models made during play, each on an entity of its own, then
  // every region saved. Models and entities that could not be made are
  // left out of `made`.
  static void Play(AssetManager& assets, RegionManager& regions, ModelNames& made) {
    for (int n = 0; n < 3; ++n) {
      const std::string name = "made_" + std::to_string(n);
      int32_t id = 0;
      try {
        id = assets.AddModel(asset_test::Model(name), AssetManager::kWorldSource);
      } catch (const std::exception&) {
        continue;
      }
      world::Position position({10.0f + 40 * n, 0, 10}, {0, 0, 0, 1}, {1, 1, 1});
      world::Model model(id, AssetManager::kWorldSource);
      if (regions.CreateEntity(position, model) != 0) made[id] = name;
    }
    for (const auto& row : regions.grid) {
      for (const auto& region : row) world::SaveRegion(*region);
    }
  }

  // Model id and name of every saved entity with a model (the name empty
  // when the model is lost); the entity's model must load.
  static ModelNames SavedModels(AssetManager& assets, RegionManager& regions, int step) {
    const auto& types = regions.typeTable;
    ComponentView<world::Position, world::Model> view(types.Bit<world::Position>() | types.Bit<world::Model>(),
                                                      regions.GetAllRegions());
    regions.CollectView(view, 0, false);
    ModelNames saved;
    for (const auto& entity : view) {
      const world::Model& model = entity.Get<world::Model>();
      std::shared_ptr<Entity> asset;
      std::shared_ptr<PathID> path;
      if (assets.GetEntity(model.modelAssetId, AssetManager::kWorldSource, asset)) {
        path = asset->GetComponent<PathID>(std::string(PathID::kName));
        EXPECT_NE(assets.GetModelById(model.modelAssetId, AssetManager::kWorldSource), nullptr) << "step " << step;
      } else {
        ADD_FAILURE() << "entity " << model.id << " lost its model " << model.modelAssetId << ", step " << step;
      }
      const bool fresh = saved.emplace(model.modelAssetId, path ? path->path : "").second;
      EXPECT_TRUE(fresh) << "two entities share model id " << model.modelAssetId << ", step " << step;
    }
    return saved;
  }

  store_test::ScratchFolder scratch;
};

TEST_F(WorldModelIdsCrashTest, EverySavedEntityKeepsItsModelAndNoIdIsHandedOutTwice) {
  for (int step = 1;; ++step) {
    MakeEmptyWorld();
    ModelNames made;
    auto crash = std::make_unique<store_test::CrashAfter>(step);
    {
      AssetManager assets;
      assets.LoadWorldAssets(Assets());
      RegionManager regions(Regions(), 128, 64, 1);
      Play(assets, regions, made);
      // Leaving saves the manager's tables and regions into the same crash.
    }
    const bool crashed = crash->fired;
    crash.reset();

    AssetManager assets;
    assets.LoadWorldAssets(Assets());
    RegionManager regions(Regions(), 128, 64, 1);
    const ModelNames saved = SavedModels(assets, regions, step);
    for (const auto& [id, name] : saved) {
      ASSERT_TRUE(made.contains(id)) << "model " << id << " was never made, step " << step;
      EXPECT_EQ(name, made.at(id)) << "entity's model " << id << " became another model, step " << step;
    }
    if (!crashed) {
      EXPECT_EQ(saved, made) << "a save that did not crash lost entities";
    }
    const int32_t later = assets.AddModel(asset_test::Model("later"), AssetManager::kWorldSource);
    EXPECT_FALSE(saved.contains(later)) << "model id " << later << " handed out again, step " << step;
    if (!crashed) break;
    ASSERT_LT(step, 600) << "the play and its saves never completed";
  }
}

}  // namespace
