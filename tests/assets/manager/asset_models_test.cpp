/*
 * Checks how AssetManager turns entity ids, paths and names into models, materials and items. The
 * fixture loads a scratch folder as the game's assets; tests then register entities and write .cmf
 * and .mat files there, so that a lookup runs from id to entity, from the entity's path to a file,
 * and from the model read to the materials it names. Returned pointers are compared for identity,
 * which is how caching shows. Two ways of loading differ on failure: LoadModel throws, while
 * GetModelById answers null.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <utility>
#include <stdexcept>
#include <thread>
#include <vector>

#include "assets/asset_components.h"
#include "assets/manager/asset_manager.h"
#include "tests/assets/manager/asset_test_support.h"
#include "tests/world/entity_manager_test_support.h"
#include "world/asset_entity_manager.h"

namespace {

using asset_test::Model;
using asset_test::WriteRecord;

class AssetModelsTest : public ::testing::Test {
 protected:
  void SetUp() override { manager.LoadGameAssets(scratch.path); }

  // A game asset with a PathID of `path` and, unless empty, its model file.
  int GameAsset(const std::string& path, bool withFile = true) {
    // The path doubles as the file's stem and the model's name, so "rock" becomes rock.cmf in the
    // scratch folder. The entity exists even when the file is not written, which is how tests
    // reach the missing-file case.
    auto entity = manager.GetGameEntityManager()->CreateAsset(path);
    if (withFile) WriteRecord(scratch.path / (path + ".cmf"), *Model(path));
    return entity->GetId();
  }

  // Declared before the manager and so destroyed after it: the folder outlives the object that was
  // loaded from it.
  test_support::ScratchFolder scratch;
  AssetManager manager;
};

TEST_F(AssetModelsTest, ModelIsReadOnceByIdOrPathWithItsMaterials) {
  geometry::Material stone("stone");
  stone.alpha = 0.5f;
  WriteRecord(scratch.path / "stone.mat", stone);
  const int id = GameAsset("rock");

  auto model = manager.GetModelById(id, AssetManager::kGameSource);
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->GetName(), "rock");
  ASSERT_NE(model->GetMaterials().at("stone"), nullptr);
  EXPECT_EQ(model->GetMaterials().at("stone")->alpha, 0.5f);
  // The same pointer on both sides: the model shares the manager's cached material and holds no
  // copy of its own.
  EXPECT_EQ(model->GetMaterials().at("stone"), manager.GetMaterial("stone"));

  // With the file gone, only the cache can answer, and id and path must both lead to the object
  // read earlier.
  std::filesystem::remove(scratch.path / "rock.cmf");
  EXPECT_EQ(manager.GetModelById(id, 0), model);
  EXPECT_EQ(manager.GetModelByName("rock", 0), model);
}

TEST_F(AssetModelsTest, UnknownIdsPathsAndSourcesGiveNothing) {
  const int id = GameAsset("rock");
  EXPECT_EQ(manager.GetModelById(id, 2), nullptr);
  EXPECT_EQ(manager.GetModelById(id + 1, 0), nullptr);
  EXPECT_EQ(manager.GetModelById(id, AssetManager::kWorldSource), nullptr);  // no world set
  EXPECT_EQ(manager.GetModelByName("bush", 0), nullptr);
  // The path exists in the game set, so it is the negative source alone that turns this lookup
  // down.
  EXPECT_EQ(manager.GetModelByName("rock", -1), nullptr);
}

TEST_F(AssetModelsTest, UnreadableModelsThrowNamingTheFileAndCacheNothing) {
  const int missing = GameAsset("ghost", false);
  std::shared_ptr<Entity> ghost;
  ASSERT_TRUE(manager.GetEntity(missing, 0, ghost));
  try {
    manager.LoadModel(ghost, 0);
    FAIL() << "a missing model file gave a model";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("ghost.cmf"), std::string::npos) << error.what();
  }
  // The failed attempt must not be remembered: once the file exists, the same entity loads.
  WriteRecord(scratch.path / "ghost.cmf", *Model("ghost"));
  EXPECT_NE(manager.LoadModel(ghost, 0), nullptr);

  const int shortFile = GameAsset("short", false);
  std::shared_ptr<Entity> cut;
  ASSERT_TRUE(manager.GetEntity(shortFile, 0, cut));
  // The length is given because a plain literal would end at its first zero byte: the file holds
  // five letters and two zero bytes, 7 in all.
  std::ofstream(scratch.path / "short.cmf", std::ios::binary) << std::string("short\0\0", 7);
  try {
    manager.LoadModel(cut, 0);
    FAIL() << "a short model file gave a model";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("short.cmf"), std::string::npos) << error.what();
  }

  auto noPath = manager.GetGameEntityManager()->CreateEntity();
  EXPECT_THROW(manager.LoadModel(noPath, 0), std::runtime_error);
  // The expected exception type differs from that of an unreadable file, so the test can tell that
  // the path itself was refused.
  GameAsset("../outside", false);
  std::shared_ptr<Entity> outside;
  ASSERT_TRUE(manager.GetGameEntityManager()->FindByPath("../outside", outside));
  EXPECT_THROW(manager.LoadModel(outside, 0), std::invalid_argument);
}

// A model the game meets during play whose file was damaged (cut short, its
// material cut short, its path leaving the folder) is absent for every
// system that looks it up; the file is named once.
TEST_F(AssetModelsTest, ModelsThatCannotLoadAreAbsentAndNamedOnce) {
  // Serialised once in memory so that both files come from the same bytes: the first half for
  // cut.cmf, all of them for fine.cmf, where the fault lies only in the material it names.
  const std::string whole = [] {
    std::ostringstream out;
    Model("m", "cutmat")->Write(out);
    return out.str();
  }();
  const int cutModel = GameAsset("cut", false);
  std::ofstream(scratch.path / "cut.cmf", std::ios::binary) << whole.substr(0, whole.size() / 2);
  const int cutMaterial = GameAsset("fine", false);
  std::ofstream(scratch.path / "fine.cmf", std::ios::binary) << whole;
  std::ostringstream material;
  geometry::Material("cutmat").Write(material);
  std::ofstream(scratch.path / "cutmat.mat", std::ios::binary) << material.str().substr(0, 6);
  const int outside = GameAsset("../outside", false);

  entity_test::LogCapture log;
  for (const auto& [id, file] : {std::pair{cutModel, std::string("cut.cmf")}, std::pair{cutMaterial, std::string("cutmat.mat")},
                                 std::pair{outside, std::string("../outside")}}) {
    // The first look tries the file and logs; the next two must stay null without logging again.
    // Searching from named + 1 below finds a second mention.
    for (int look = 0; look < 3; ++look) {
      std::shared_ptr<geometry::CMF> model;
      EXPECT_NO_THROW(model = manager.GetModelById(id, AssetManager::kGameSource)) << file;
      EXPECT_EQ(model, nullptr) << file;
    }
    const std::string text = log.Text();
    const std::size_t named = text.find(file);
    EXPECT_NE(named, std::string::npos) << file << " not named: " << text;
    EXPECT_EQ(text.find(file, named + 1), std::string::npos) << file << " named more than once: " << text;
  }
  EXPECT_NO_THROW(EXPECT_EQ(manager.GetModelByName("cut", AssetManager::kGameSource), nullptr));
}

TEST_F(AssetModelsTest, MissingMaterialLogsAndAnswersTheDefaultEntry) {
  // No material called "default" is registered yet, so there is nothing to fall back on.
  EXPECT_EQ(manager.GetMaterial("nothing"), nullptr);
  manager.AddMaterial(std::make_shared<geometry::Material>("default"));
  auto fallback = manager.GetMaterial("default");
  ASSERT_NE(fallback, nullptr);
  // The empty entry left by the first lookup did not block the real one.
  EXPECT_EQ(manager.GetMaterial("still_nothing"), fallback);
  // The file really exists one level up, and its text is no material, so getting the fallback
  // shows that the path was refused before reading. It lies outside the scratch folder and is
  // therefore removed by hand.
  std::ofstream(scratch.path / ".." / "stone.mat") << "outside";
  EXPECT_EQ(manager.GetMaterial("../stone"), fallback);
  std::filesystem::remove(scratch.path / ".." / "stone.mat");
}

TEST_F(AssetModelsTest, MaterialIsCachedUnderItsStoredName) {
  WriteRecord(scratch.path / "asked.mat", geometry::Material("stored"));
  auto first = manager.GetMaterial("asked");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->name, "stored");
  EXPECT_EQ(manager.GetMaterial("stored"), first);
  EXPECT_NE(manager.GetMaterial("asked"), first);  // read again: not cached under the asked name

  // A damaged file throws, unlike a missing one, which falls back to the default entry.
  std::ofstream(scratch.path / "broken.mat", std::ios::binary) << "broken";
  EXPECT_THROW(manager.GetMaterial("broken"), std::runtime_error);
}

TEST_F(AssetModelsTest, ItemsAreFoundByNameAmongStoredEntities) {
  {
    AssetEntityManager stored(scratch.path);
    for (const char* name : {"Stick", "Stone"}) {
      auto item = new Item();
      item->name = name;
      // The raw pointer is handed over to the entity; nothing here deletes it.
      stored.CreateEntity()->AdoptComponent(item);
    }
    ASSERT_TRUE(stored.Save());
  }
  // A manager of its own is needed, because the fixture's loaded this folder in SetUp, before
  // these items were saved.
  AssetManager fresh;
  fresh.LoadGameAssets(scratch.path);
  auto stone = fresh.GetItem("Stone");
  ASSERT_NE(stone, nullptr);
  // Stone was the second entity created, and its id survives saving and loading.
  EXPECT_EQ(stone->GetId(), 2);
  EXPECT_EQ(fresh.GetItem("Stone"), stone);
  EXPECT_EQ(fresh.GetItem("Log"), nullptr);
}

TEST_F(AssetModelsTest, ThreadsAskingForOneModelGetOneObject) {
  const int id = GameAsset("rock");
  std::vector<std::shared_ptr<geometry::CMF>> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // Each thread writes only its own slot of a vector sized beforehand, so no lock is needed. The
    // index is captured by value because the loop goes on changing it.
    threads.emplace_back([&, i] { seen[i] = manager.GetModelById(id, 0); });
  }
  for (std::thread& thread : threads) thread.join();
  for (const auto& model : seen) EXPECT_EQ(model, seen[0]);
  // Eight nulls would also be equal to each other, so one slot is checked for a real model.
  EXPECT_NE(seen[0], nullptr);
}

TEST_F(AssetModelsTest, EntitiesOfEverySourceAboveZeroComeFromTheWorldSet) {
  const int id = GameAsset("rock");
  std::shared_ptr<Entity> found;
  EXPECT_TRUE(manager.GetEntity(id, 0, found));
  EXPECT_FALSE(manager.GetEntity(id, 5, found));  // no world set yet
  manager.LoadWorldAssets(scratch.path / "World");
  auto worldEntity = manager.GetWorldEntityManager()->CreateAsset("tree");
  EXPECT_TRUE(manager.GetEntity(worldEntity->GetId(), 5, found));
  // The first lookup filled found with the game entity, so the pointer shows that this call
  // replaced it.
  EXPECT_EQ(found, worldEntity);
}

}  // namespace
