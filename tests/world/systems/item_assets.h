#pragma once

#include <memory>
#include <string>

#include "assets/asset_components.h"
#include "assets/manager/asset_manager.h"
#include "tests/world/terrain/terrain_test_support.h"
#include "world/asset_entity_manager.h"

namespace item_test {

// The game's item kind of that name, made on first use (the game's assets
// live as long as the process).
inline int ItemKind(const std::string& name) {
  terrain_test::LoadGameAssets();
  AssetManager* assets = AssetManager::Instance();
  if (const auto found = assets->GetItem(name)) return found->GetId();
  auto entity = assets->GetGameEntityManager()->CreateAsset("item " + name);
  auto* item = new Item();
  item->name = name;
  entity->AdoptComponent(item);
  return entity->GetId();
}

}  // namespace item_test
