/*
 * Uses up items that touch a construct and swaps the construct's asset for its successor. An
 * update opens one task over the given regions, picks the moving entities whose model is an item,
 * and goes through the contacts already stored in each item's collision component, so no shapes
 * are tested here. The item is queued for removal, while the construct is changed in a second task
 * locked on its own region. A script call then announces the new thing.
 */
#include "world/systems/construct_system.h"

#include <memory>
#include <string>
#include <vector>

#include "core/event_bus.h"
#include "core/event_ids.h"
#include "core/json_parser.h"

#include "core/lock_set.h"
#include "core/task.h"
#include "core/task_manager.h"
#include "world/agents/construct_requisite.h"
#include "world/collision_component.h"
#include "world/model_component.h"
#include "world/movement.h"
#include "world/position.h"
#include "world/region_manager.h"
#include "world/entity_removal.h"
#include "world/systems/entity_region.h"
#include "world/systems/thing_name.h"
#include "world/terrain_component.h"

namespace world {

void ConstructSystem::UpdateRegions(const double&, const RegionSet& regions) {
  // Without a region manager there is no type table to build the lock masks from, so the update
  // does nothing.
  if (regionManager == nullptr) return;
  const auto& types = regionManager->typeTable;
  const auto collision = static_cast<uint32_t>(types.Bit<Collision>());
  const auto model = static_cast<uint32_t>(types.Bit<Model>());
  const auto movement = static_cast<uint32_t>(types.Bit<Movement>());
  const LockSet locks(movement | collision | model, collision | model, RegionManager::GetRegionIds(regions));
  TaskManager::Instance().RunTask(Task("ConstructSystem", locks, [this, &regions] { AdvanceConstructs(regions); }));
}

void ConstructSystem::AdvanceConstructs(const RegionSet& regions) {
  auto& types = regionManager->typeTable;
  // Movement is part of the query, so an item without that component is not looked at, even if it
  // touches a construct.
  EntityQuery<Model, Movement, Collision> query(types.Bit<Model>() | types.Bit<Movement>() | types.Bit<Collision>(),
                                                regions);
  regionManager->CollectView(query, 0, false);
  for (auto& candidate : query) {
    const Model& model = candidate.Get<Model>();
    const int itemAsset = ItemAssetOf(model);
    // A negative result marks a model that is no item; 0 still counts as an item asset.
    if (itemAsset < 0) continue;
    DeliverItem(model.id, itemAsset, candidate.Get<Collision>());
  }
}

void ConstructSystem::DeliverItem(uint32_t itemEntity, int itemAssetId, const Collision& collision) {
  auto& types = regionManager->typeTable;
  const uint64_t needed = types.Bit<Position>() | types.Bit<Model>() | types.Bit<Collision>();
  for (const ContactInfo& contact : collision.Contacts()) {
    const uint64_t mask = MaskOf(*regionManager, contact.entity);
    // A contact may name the terrain or an entity lacking one of the three components. Comparing
    // with the whole mask demands all of them at once: an entity with Position and Model but no
    // Collision is passed over, and the next contact is tried.
    if ((mask & types.Bit<Terrain>()) != 0 || (mask & needed) != needed) continue;
    const auto proxy = regionManager->GetProxy<Position, Model, Collision>(contact.entity);
    if (!proxy) continue;
    const auto construct = ConstructOf(proxy->Get<Model>());
    if (!construct) continue;
    for (const Construct::Requisite& requisite : construct->requisites) {
      if (requisite.item != static_cast<uint32_t>(itemAssetId)) return;
      QueueEntityRemoval(*regionManager, "ConstructSystem_Delete", itemEntity);
      // The construct may lie in a region outside this task's: its records
      // are written under locks of their own.
      const Model successor(static_cast<int32_t>(construct->successor), construct->successorType);
      const LockSet locks(0, static_cast<uint32_t>(types.Bit<Model>() | types.Bit<Collision>()),
                          EntityRegionIdOrZero(*regionManager, contact.entity));
      const uint32_t target = contact.entity;
      // The id and the successor are captured by value, so the body keeps no reference to the
      // contact or the earlier proxy. The entity is looked up afresh under these locks, and
      // nothing is written if it can't be found.
      TaskManager::Instance().RunTask(Task("ConstructSystem_Advance", locks, [this, target, successor] {
        const auto held = regionManager->GetProxy<Position, Model, Collision>(target);
        if (!held) return;
        Model& model = held->Get<Model>();
        // Asset id and source are copied as a pair, to the model and to the collision shape alike;
        // changing only one component would leave the entity colliding as its former self.
        model.modelAssetId = successor.modelAssetId;
        model.assetSource = successor.assetSource;
        Collision& shape = held->Get<Collision>();
        shape.modelId = successor.modelAssetId;
        shape.assetSource = successor.assetSource;
      }));
      // Said on the screen and in the output, as every other action is:
      // the item is gone from where it fell, and the construct is new.
      EventBus::Raise<const char*, std::vector<std::string>>(event_id::CallScript, "ThingBuilt",
                                                             {JsonParser::Quote(ThingName(successor))});
    }
  }
}

}  // namespace world
