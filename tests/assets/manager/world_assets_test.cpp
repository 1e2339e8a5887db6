/*
 * Exercises the process-wide AssetManager alongside the life of a World, in scratch folders. That
 * manager outlives each test, so a test that leaves a world asset set loaded unloads it at its
 * end.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "assets/manager/asset_manager.h"
#include "core/task_manager.h"
#include "tests/assets/manager/asset_test_support.h"
#include "world/asset_entity_manager.h"
#include "world/world.h"

namespace {

// A world's set-up loads its asset set and its teardown saves it, through
// the process-wide manager.
TEST(WorldAssets, WorldLoadsItsAssetSetAndSavesItAtTeardown) {
  TaskManager::Instance();
  test_support::ScratchFolder scratch;
  std::filesystem::create_directories(scratch.path / "Template");
  std::ofstream(scratch.path / "Template" / "world.json") << R"({"width": 128, "regionWidth": 64, "loadRange": 1})";
  AssetManager* assets = AssetManager::Instance();
  // Declared outside the block because the file named after it is looked for only once the world
  // has been destroyed.
  int id = 0;
  {
    World world(scratch.path / "Saves", "valley", scratch.path / "Template");
    world.ReadConfig();
    ASSERT_NE(assets->GetWorldEntityManager(), nullptr);
    EXPECT_EQ(assets->GetWorldEntityManager()->GetFolder(), scratch.path / "Saves" / "valley" / "Assets");
    id = assets->AddModel(asset_test::Model("tree"), AssetManager::kWorldSource);
  }
  EXPECT_TRUE(std::filesystem::exists(scratch.path / "Saves" / "valley" / "Assets" / "PathID" /
                                      (std::to_string(id) + ".dat")));
  assets->UnloadWorldAssets();
}

// A world that never set up its folders leaves the loaded asset set alone.
TEST(WorldAssets, WorldNeverSetUpSavesNothing) {
  TaskManager::Instance();
  test_support::ScratchFolder scratch;
  AssetManager* assets = AssetManager::Instance();
  assets->LoadWorldAssets(scratch.path / "Loaded");
  const int id = assets->GetWorldEntityManager()->CreateAsset("tree")->GetId();
  { World unused(scratch.path / "Saves", "never", scratch.path / "Template"); }
  // The tree was created in memory and never saved by the test, so a file here could only come
  // from the unused world's teardown.
  EXPECT_FALSE(std::filesystem::exists(scratch.path / "Loaded" / "PathID" / (std::to_string(id) + ".dat")));
  assets->UnloadWorldAssets();
}

// Models look their materials up through the process-wide manager.
TEST(WorldAssets, ModelsFindMaterialsThroughTheManager) {
  AssetManager* assets = AssetManager::Instance();
  assets->AddMaterial(std::make_shared<geometry::Material>("bark"));
  geometry::CMF model("m");
  model.AddLodGroup(1);
  model.AddMesh(asset_test::Model("x", "bark")->GetLodGroups()[0].GetMeshes()[0], 0);
  // The model was put together by hand and not loaded by a manager, so the identical pointer shows
  // that it reached the process-wide one by itself.
  EXPECT_EQ(model.GetMaterials().at("bark"), assets->GetMaterial("bark"));
}

}  // namespace
