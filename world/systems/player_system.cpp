#include "world/systems/player_system.h"

#include <utility>

#include "core/event_bus.h"
#include "core/event_ids.h"
#include "core/json_parser.h"
#include "world/inventory.h"
#include "world/region_manager.h"

namespace world {

namespace {

constexpr uint64_t kPlayerBit = 4;

}  // namespace

PlayerSystem::PlayerSystem(std::string registrationName, World* world)
    : WorldSystem(std::move(registrationName), world) {
  // The listener outlives the system; it only runs while the world's
  // generation is current, when the World's region manager still exists.
  EventBus::AddListener<Inventory>(
      event_id::InventoryChanged,
      [manager = regionManager](Inventory inventory) {
        EntityIdTableEntry* owner = nullptr;
        if (manager == nullptr || !manager->entityIds.Find(inventory.id, owner)) return;
        if ((owner->mask & kPlayerBit) == 0) return;
        EventBus::Raise<const char*, JsonParser>(event_id::CallScript, "UpdateInventory", inventory.Export());
      },
      EventBus::worldGeneration.load(), false);
}

// Filled in by its own subsystem.
void PlayerSystem::UpdateRegions(const double& , const RegionSet&) {}

}  // namespace world
