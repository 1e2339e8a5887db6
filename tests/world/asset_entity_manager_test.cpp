/*
 * Drives AssetEntityManager against a scratch folder, following an asset from creation through
 * Save to a lookup by path. FindByPath is expected to answer from a cache when it can and
 * otherwise to search the stored entities; CountingAssets makes the two cases distinguishable.
 * Several tests must call Save first, because what they look up later has to exist in the folder
 * and not just in memory. Destroying, renaming and releasing assets then check when a cached
 * answer may no longer be given.
 */
#include "world/asset_entity_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "assets/asset_components.h"
#include "tests/world/entity_manager_test_support.h"

namespace fs = std::filesystem;
using entity_test::ScratchFolder;
using entity_test::WriteText;

namespace {

// These must match the ids that the table in the first test expects. An id follows from
// registration order, so PathID, third in the table, has 1 << 2 = 4.
constexpr std::uint32_t kPathBit = 4;
constexpr std::uint32_t kItemBit = 8;

// Counts the storage hooks, so that tests see when a lookup searched.
class CountingAssets : public AssetEntityManager {
 public:
  using AssetEntityManager::AssetEntityManager;
  // Rises by one for each search of storage, so an unchanged value after a lookup means that the
  // cache answered.
  int scans = 0;
  int reads = 0;

 protected:
  std::vector<std::shared_ptr<Entity>> FindStoredEntities(const std::uint32_t& typeMask) override {
    ++scans;
    return AssetEntityManager::FindStoredEntities(typeMask);
  }
  std::shared_ptr<Components::Component> ReadComponent(const std::uint32_t& typeId, Entity& entity) override {
    ++reads;
    return AssetEntityManager::ReadComponent(typeId, entity);
  }
};

// The entity gets its PathID bit from the adopted component, but exists only in memory until the
// test calls Save.
std::shared_ptr<Entity> AddAsset(AssetEntityManager& assets, const std::string& path) {
  std::shared_ptr<Entity> entity = assets.CreateEntity();
  entity->AdoptComponent(new PathID(path));
  return entity;
}

TEST(AssetEntityManagerTest, NineKindsGetTheirTypeIdsAndFactories) {
  ScratchFolder scratch;
  AssetEntityManager assets(scratch.path);
  const std::vector<std::pair<std::string, std::uint32_t>> kinds = {
      {"ModelAsset", 1},     {"CollisionAsset", 2}, {"PathID", 4},    {"Item", 8},           {"HeightMapAsset", 16},
      {"NormalMapAsset", 32}, {"Resource", 64},      {"Construct", 128}, {"MaterialAsset", 256},
  };
  for (const auto& [name, typeId] : kinds) {
    EXPECT_EQ(assets.GetComponentTypeId(name), typeId) << name;
    EXPECT_EQ(assets.GetComponentName(typeId), name) << name;
    std::shared_ptr<Components::Component> made = assets.CreateComponent(typeId);
    ASSERT_NE(made, nullptr) << name;
    EXPECT_EQ(made->GetName(), name);
    // A component fresh from its factory belongs to no entity yet; entity ids start at 1, so 0
    // cannot be mistaken for an owner.
    EXPECT_EQ(made->ownerId, 0);
  }
  // 512 is the next bit after MaterialAsset's 256, so it has no name.
  EXPECT_EQ(assets.GetComponentName(512), "");

  auto model = std::dynamic_pointer_cast<ModelAsset>(assets.CreateComponent(1));
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->lodSpacing, 1);
  EXPECT_EQ(model->lodCount, 1);
  EXPECT_EQ(model->effect, "");
  EXPECT_EQ(std::dynamic_pointer_cast<PathID>(assets.CreateComponent(kPathBit))->path, "");
}

TEST(AssetEntityManagerTest, MissingPathLeavesOutAloneAndSearchesEachTime) {
  ScratchFolder scratch;
  CountingAssets assets(scratch.path);
  AddAsset(assets, "models/rock");
  // A placeholder that the manager does not know, so any write to `out` by a failing lookup would
  // show.
  std::shared_ptr<Entity> out = std::make_shared<Entity>(99, 0u, nullptr);
  std::shared_ptr<Entity> before = out;

  EXPECT_FALSE(assets.FindByPath("models/tree", out));
  EXPECT_EQ(out, before);
  EXPECT_FALSE(assets.FindByPath("models/tree", out));
  // A miss is not remembered: two failed lookups cost two searches.
  EXPECT_EQ(assets.scans, 2);
}

TEST(AssetEntityManagerTest, FindsAnAssetOnDiskOnceThenFromTheCache) {
  ScratchFolder scratch;
  {
    // The writer lives in its own block, so it is gone before the second manager opens the folder
    // and the asset can come only from disk.
    AssetEntityManager writer(scratch.path);
    AddAsset(writer, "models/rock");
    AddAsset(writer, "models/tree")->AdoptComponent(new Item());
    ASSERT_TRUE(writer.Save());
  }

  CountingAssets assets(scratch.path);
  std::shared_ptr<Entity> found;
  ASSERT_TRUE(assets.FindByPath("models/tree", found));
  EXPECT_EQ(found->GetId(), 2);
  EXPECT_EQ(found->GetComponentMask(), kPathBit | kItemBit);
  EXPECT_EQ(assets.scans, 1);
  // The search itself may read PathID components, so the test fixes no count for it and only
  // requires that the second lookup adds none.
  const int readsAfterSearch = assets.reads;

  std::shared_ptr<Entity> again;
  ASSERT_TRUE(assets.FindByPath("models/tree", again));
  EXPECT_EQ(again, found);
  EXPECT_EQ(assets.scans, 1);
  EXPECT_EQ(assets.reads, readsAfterSearch);
  std::shared_ptr<Entity> loaded;
  EXPECT_TRUE(assets.GetEntity(2, loaded));
  EXPECT_EQ(loaded, found);
}

TEST(AssetEntityManagerTest, PathsCompareByteForByte) {
  ScratchFolder scratch;
  AssetEntityManager assets(scratch.path);
  AddAsset(assets, "Models/Tree");
  std::shared_ptr<Entity> out;
  for (const char* other : {"models/tree", "Models\\Tree", "Models/Tree.dat", "Models/Tre", ""})
    EXPECT_FALSE(assets.FindByPath(other, out)) << other;
  EXPECT_TRUE(assets.FindByPath("Models/Tree", out));
}

TEST(AssetEntityManagerTest, DestroyedOrRenamedAssetIsNotAnsweredFromTheCache) {
  ScratchFolder scratch;
  AssetEntityManager assets(scratch.path);
  std::shared_ptr<Entity> rock = AddAsset(assets, "models/rock");
  std::shared_ptr<Entity> tree = AddAsset(assets, "models/tree");
  ASSERT_TRUE(assets.Save());
  std::shared_ptr<Entity> out;
  // Both lookups succeed first, so that the cache has an answer for each path before it goes
  // stale.
  ASSERT_TRUE(assets.FindByPath("models/rock", out));
  ASSERT_TRUE(assets.FindByPath("models/tree", out));

  assets.DestroyEntity(rock);
  // `out` now points at the tree, so the failed lookup is seen neither to clear it nor to set it
  // to the rock.
  std::shared_ptr<Entity> sentinel = tree;
  out = sentinel;
  EXPECT_FALSE(assets.FindByPath("models/rock", out));
  EXPECT_EQ(out, sentinel);

  // The path is changed directly in the component, without telling the manager, so a cached answer
  // has to be checked against the entity's current path.
  tree->GetComponent<PathID>(kPathBit)->path = "models/pine";
  EXPECT_FALSE(assets.FindByPath("models/tree", out));
  ASSERT_TRUE(assets.FindByPath("models/pine", out));
  EXPECT_EQ(out, tree);
}

TEST(AssetEntityManagerTest, ReleaseDropsTheCacheAndAssetsOnlyItHeld) {
  ScratchFolder scratch;
  CountingAssets assets(scratch.path);
  AddAsset(assets, "models/rock");
  ASSERT_TRUE(assets.Save());
  std::shared_ptr<Entity> out;
  ASSERT_TRUE(assets.FindByPath("models/rock", out));
  std::weak_ptr<Entity> watch = out;
  // After this only the manager can still own the entity. If the cache kept its pointer through
  // the release, `watch` would not expire.
  out.reset();

  assets.ReleaseUnusedEntities();
  EXPECT_TRUE(watch.expired());
  ASSERT_TRUE(assets.FindByPath("models/rock", out));
  EXPECT_EQ(assets.scans, 2) << "searched again after the release";
  EXPECT_EQ(out->GetId(), 1);
}

TEST(AssetEntityManagerTest, AbsentKindIsEmptyWithoutTouchingStorage) {
  ScratchFolder scratch;
  // A stored component is a file named after the entity id, in a folder named after its kind.
  // Entity 5 therefore has a PathID and no Item.
  WriteText(scratch.path / "PathID" / "5.dat", R"({"Path":"items/axe"})");
  CountingAssets assets(scratch.path);
  std::shared_ptr<Entity> entity;
  ASSERT_TRUE(assets.GetEntity(5, entity));
  EXPECT_EQ(entity->GetComponent<Item>(kItemBit), nullptr);
  EXPECT_EQ(entity->GetComponent<Item>("Item"), nullptr);
  EXPECT_EQ(assets.reads, 0);
  EXPECT_FALSE(fs::exists(scratch.path / "Item"));
  // Counterpart to the checks above: a kind that the entity does have is read on request, and the
  // counter does notice it.
  EXPECT_EQ(entity->GetComponent<PathID>("PathID")->path, "items/axe");
  EXPECT_EQ(assets.reads, 1);
}

}  // namespace
