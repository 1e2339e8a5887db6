#include "world/systems/item_system.h"

#include <cstdint>
#include <utility>

#include "core/event_bus.h"
#include "core/event_ids.h"
#include "world/inventory.h"

namespace world {

ItemSystem::ItemSystem(std::string registrationName, World* world)
    : WorldSystem(std::move(registrationName), world) {
  EventBus::AddListener<Inventory&, std::int32_t>(
      event_id::SelectInventorySlot,
      [](Inventory& inventory, std::int32_t slot) {
        inventory.SelectedIndex = slot;
        EventBus::Raise<Inventory>(event_id::InventoryChanged, inventory);
      },
      EventBus::worldGeneration.load(), false);
}

// Filled in by its own subsystem.
void ItemSystem::UpdateRegions(const double& , const RegionSet&) {}

}  // namespace world
