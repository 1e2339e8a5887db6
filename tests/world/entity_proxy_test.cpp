/*
 * Looks up entities by id as typed proxies and checks which component caches and which record
 * index come back. Each test fills a 256-wide world of 64-wide regions in a scratch folder, so an
 * entity's x picks its column in the manager's grid. The last test opens the same folder twice, to
 * follow a lookup that has to read stored records first.
 */
#include "world/entity_proxy.h"

#include <gtest/gtest.h>

#include "world/region_manager.h"
#include "world_test_support.h"

namespace {

using namespace world;

// The sum of the type bits, Position 1, Collision 32 and Model 64; the caches are keyed by this
// mask.
constexpr uint64_t kPositionModelCollision = 97;

class EntityProxyTest : public world_test::WorldTest {
 protected:
  static constexpr uint32_t kWidth = 256, kRegionWidth = 64;

  // The asset number goes into both Model and Collision, so a test can tell by value that both
  // records belong to the same entity.
  uint32_t CreateItem(RegionManager& manager, float x, int32_t asset) {
    Position position({x, 0, 10}, {0, 0, 0, 1}, {1, 1, 1});
    Model model(asset, 0);
    Collision collision(asset, 0, 1, true);
    return manager.CreateEntity(position, model, collision);
  }
};

TEST_F(EntityProxyTest, AProxyHoldsTheCachesOfTheEntitysMaskAndItsIndexInThem) {
  RegionManager manager(scratch.path, kWidth, kRegionWidth, 10);
  const uint32_t first = CreateItem(manager, 5, 100);
  const uint32_t second = CreateItem(manager, 6, 200);

  auto proxy = manager.GetProxy<Position, Model, Collision>(second);
  ASSERT_TRUE(proxy);
  EXPECT_EQ(proxy->index, 1);
  const auto& region = manager.grid[0][0];
  EXPECT_EQ(std::get<0>(proxy->caches), region->Caches<Position>().at(kPositionModelCollision));
  EXPECT_EQ(std::get<1>(proxy->caches), region->Caches<Model>().at(kPositionModelCollision));
  EXPECT_EQ(std::get<2>(proxy->caches), region->Caches<Collision>().at(kPositionModelCollision));
  EXPECT_EQ(proxy->Get<Position>().id, second);
  EXPECT_EQ(proxy->Get<Model>().modelAssetId, 200);
  EXPECT_EQ(proxy->Get<Collision>().modelId, 200);

  proxy->Get<Model>().modelAssetId = 201;  // in place
  EXPECT_EQ(region->Caches<Model>().at(kPositionModelCollision)->records[1].modelAssetId, 201);

  // The added bit takes the first entity out of this mask's caches, so the second drops from index
  // 1 to 0. An index is good only until the records of its mask change.
  ASSERT_TRUE(manager.SetComponentMask(first, kPositionModelCollision | 2));
  EXPECT_EQ(manager.GetProxy<Position>(second)->index, 0);
}

TEST_F(EntityProxyTest, EntitiesThatCannotBeFoundGiveNoProxy) {
  RegionManager manager(scratch.path, kWidth, kRegionWidth, 10);
  const uint32_t id = CreateItem(manager, 5, 1);
  // x = 70 falls in the next region, so clearing this entity leaves the records around x = 5
  // alone.
  const uint32_t cleared = CreateItem(manager, 70, 2);
  ASSERT_TRUE(manager.SetComponentMask(cleared, 0));
  Position bare({5, 0, 5}, {0, 0, 0, 1}, {1, 1, 1});
  const uint32_t positionOnly = manager.CreateEntity(bare);

  EXPECT_FALSE(manager.GetProxy<Position>(0));
  EXPECT_FALSE(manager.GetProxy<Position>(positionOnly + 1));
  EXPECT_FALSE(manager.GetProxy<Position>(cleared));
  EXPECT_FALSE(manager.GetProxy<Model>(positionOnly)) << "the mask lacks the primary type";
  auto partial = manager.GetProxy<Position, Model>(positionOnly);
  ASSERT_TRUE(partial);
  EXPECT_FALSE(std::get<1>(partial->caches)) << "no Model cache for a Position-only mask";

  // Known to the table, absent from the caches.
  manager.grid[0][0]->Caches<Position>().at(kPositionModelCollision)->records[0].id = 999;
  // The id in the record has to match as well, or the caller would get another entity's data.
  EXPECT_FALSE(manager.GetProxy<Position>(id));
}

TEST_F(EntityProxyTest, AProxyOfAStoredEntityLoadsItsMaskAndTheRegionKeepsIt) {
  uint32_t id = 0;
  {
    RegionManager manager(scratch.path, kWidth, kRegionWidth, 10);
    CreateItem(manager, 130, 1);
    id = CreateItem(manager, 131, 2);
  }
  RegionManager manager(scratch.path, kWidth, kRegionWidth, 10);
  const auto& region = manager.grid[2][0];
  EXPECT_TRUE(region->Caches<Collision>().empty());
  // The caches follow the order of the template arguments, so Collision is element 0 here.
  auto proxy = manager.GetProxy<Collision, Position>(id);
  ASSERT_TRUE(proxy);
  EXPECT_EQ(proxy->index, 1);
  EXPECT_EQ(proxy->Get<Collision>().modelId, 2);
  EXPECT_EQ(proxy->Get<Position>().position.x, 131);
  EXPECT_EQ(std::get<0>(proxy->caches), region->Caches<Collision>().at(kPositionModelCollision));
  // A mask's types load together, so that their record counts can be compared.
  EXPECT_TRUE(region->Caches<Model>().contains(kPositionModelCollision));
}

}  // namespace
