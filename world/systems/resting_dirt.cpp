// The item system's report of Dirt items that have come to rest: the
// terrain system hears it (event 37) and turns each back into ground.
#include <memory>
#include <utility>
#include <vector>

#include "assets/manager/asset_manager.h"
#include "core/event_bus.h"
#include "core/event_ids.h"
#include "core/lock_set.h"
#include "core/task.h"
#include "core/task_manager.h"
#include "world/asset_entity_manager.h"
#include "world/collision_component.h"
#include "world/component_view.h"
#include "world/entity_removal.h"
#include "world/movement.h"
#include "world/position.h"
#include "world/region_manager.h"
#include "world/systems/item_system.h"

namespace world {

namespace {

// The game asset "Dirt"; the terrain system says so once when it is missing.
int DirtAssetId() {
  AssetManager* assets = AssetManager::Instance();
  AssetEntityManager* game = assets->GetGameEntityManager();
  std::shared_ptr<Entity> dirt;
  if (game == nullptr || !assets->FindAssetByPath(*game, "Dirt", dirt) || !dirt) return -1;
  return dirt->GetId();
}

}  // namespace

void ItemSystem::ReportRestingDirt(const RegionSet& regions) {
  if (regionManager == nullptr) return;
  const int dirt = DirtAssetId();
  if (dirt < 0) return;
  const auto& types = regionManager->typeTable;
  const auto read = static_cast<uint32_t>(types.Bit<Position>() | types.Bit<Collision>() | types.Bit<Movement>());
  std::vector<std::pair<Position, Collision>> resting;
  std::unordered_set<uint32_t> stillThere;
  TaskManager::Instance().RunTask(
      Task("Item_RestingDirt", LockSet(read, 0, RegionManager::GetRegionIds(regions)), [&] {
        ComponentView<Position, Collision> view(types.Bit<Position>() | types.Bit<Collision>(), regions);
        regionManager->CollectView(view, 0, false);
        for (const auto& entity : view) {
          const Collision& collision = entity.Get<Collision>();
          if (collision.assetSource != AssetManager::kGameSource || collision.modelId != dirt || !collision.enabled)
            continue;
          const uint32_t id = entity.Get<Position>().id;
          // Free and falling, or still in the air after a push: not yet.
          const bool moving = (MaskOf(*regionManager, id) & types.Bit<Movement>()) != 0;
          if (moving && !collision.rest) continue;
          stillThere.insert(id);
          if (!reportedDirt.contains(id)) resting.emplace_back(entity.Get<Position>(), collision);
        }
      }));
  // Items reported before and gone since are forgotten.
  std::erase_if(reportedDirt, [&stillThere](uint32_t id) { return !stillThere.contains(id); });
  for (const auto& [position, collision] : resting) {
    reportedDirt.insert(position.id);
    EventBus::Raise<Position, Collision>(event_id::RemoveDirt, position, collision);
  }
}

}  // namespace world
