/*
 * Turns a path into an entity id by searching the game's asset entities on every call, without
 * remembering the result here.
 */
#include "world/agents/game_asset.h"

#include <memory>

#include "assets/manager/asset_manager.h"
#include "core/said_once.h"

namespace world {

int32_t GameAssetId(const std::string& path) {
  AssetManager* assets = AssetManager::Instance();
  AssetEntityManager* game = assets->GetGameEntityManager();
  std::shared_ptr<Entity> found;
  // The null test stands first because the lookup after it dereferences the manager.
  if (game == nullptr || !assets->FindAssetByPath(*game, path, found) || !found) {
    // Asked every update: said once, not every frame.
    SayOnce("The game asset \"" + path + "\" is missing from the game's assets; what needs it is left out");
    return -1;
  }
  return static_cast<int32_t>(found->GetId());
}

}  // namespace world
