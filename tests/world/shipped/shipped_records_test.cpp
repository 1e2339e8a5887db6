// The shipped records the world's things rest on: every body weighs and
// wears by a material the game holds a record of, and every construction
// takes an item that exists and turns into a model that exists.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "assets/asset_components.h"
#include "assets/manager/asset_manager.h"
#include "geometry/cmf.h"
#include "geometry/collision_model.h"
#include "tests/world/shipped/shipped_world.h"
#include "world/asset_entity_manager.h"

namespace shipped_world {
namespace {

using ShippedRecordsTest = ShippedWorldTest;

bool HasMaterialRecord(const std::string& path) {
  AssetManager* assets = AssetManager::Instance();
  std::shared_ptr<Entity> found;
  return assets->FindAssetByPath(*assets->GetGameEntityManager(), path, found) && found &&
         found->GetComponent<MaterialAsset>(std::string(MaterialAsset::kName)) != nullptr;
}

std::string PathOf(Entity& entity) {
  const auto path = entity.GetComponent<PathID>(std::string(PathID::kName));
  return path ? path->path : std::to_string(entity.GetId());
}

// Game models, and the world models a new world made (its trees).
TEST_F(ShippedRecordsTest, EveryVolumeOfEveryBodyIsOfARecordedMaterial) {
  AssetManager* assets = AssetManager::Instance();
  int volumes = 0;
  for (const int source : {AssetManager::kGameSource, AssetManager::kWorldSource}) {
    AssetEntityManager* set = source == AssetManager::kGameSource ? assets->GetGameEntityManager()
                                                                  : assets->GetWorldEntityManager();
    ASSERT_NE(set, nullptr);
    for (const auto& entity : set->GetEntitiesWithComponent(std::string(ModelAsset::kName))) {
      const auto model = assets->GetModelById(entity->GetId(), source);
      if (!model || !model->GetCollisionModel()) continue;
      for (const auto& volume : model->GetCollisionModel()->volumes) {
        ++volumes;
        EXPECT_TRUE(HasMaterialRecord(volume->materialPath))
            << PathOf(*entity) << " collides as \"" << volume->materialPath << "\", which has no record";
      }
    }
  }
  EXPECT_GT(volumes, 10);
}

// From each construction the player finds, a chain of stages that ends:
// each stage takes an item that can lie in the world and be carried there,
// and turns into a game model that collides.
TEST_F(ShippedRecordsTest, EveryConstructionTakesAnExistingItemAndEndsInAModel) {
  AssetManager* assets = AssetManager::Instance();
  AssetEntityManager* game = assets->GetGameEntityManager();
  const auto constructs = game->GetEntitiesWithComponent(std::string(Construct::kName));
  ASSERT_FALSE(constructs.empty()) << "no construction is shipped";
  for (const auto& start : constructs) {
    std::set<int> seen;
    std::shared_ptr<Entity> stage = start;
    while (stage) {
      ASSERT_TRUE(seen.insert(stage->GetId()).second) << PathOf(*start) << " turns back into an earlier stage";
      const auto construct = stage->GetComponent<Construct>(std::string(Construct::kName));
      if (!construct) break;
      ASSERT_FALSE(construct->requisites.empty()) << PathOf(*stage) << " takes nothing";
      for (const auto& requisite : construct->requisites) {
        std::shared_ptr<Entity> item;
        ASSERT_TRUE(assets->GetEntity(static_cast<int>(requisite.item), AssetManager::kGameSource, item) && item)
            << PathOf(*stage) << " takes the unknown asset " << requisite.item;
        EXPECT_NE(item->GetComponent<Item>(std::string(Item::kName)), nullptr) << PathOf(*item) << " is no item";
        const auto body = assets->GetModelById(item->GetId(), AssetManager::kGameSource);
        EXPECT_TRUE(body && body->GetCollisionModel()) << PathOf(*item) << " cannot lie in the world";
      }
      std::shared_ptr<Entity> next;
      ASSERT_TRUE(assets->GetEntity(static_cast<int>(construct->successor), construct->successorType, next) && next)
          << PathOf(*stage) << " turns into the unknown asset " << construct->successor;
      const auto model = assets->GetModelById(next->GetId(), construct->successorType);
      EXPECT_TRUE(model && model->GetCollisionModel()) << PathOf(*next) << " has no model that collides";
      stage = next;
    }
  }
}

}  // namespace
}  // namespace shipped_world
