#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>

#include "platform/math/vector.h"
#include "world/inventory.h"
#include "world/world_system.h"

class Entity;

namespace world {

// Items and inventories; registered as "ItemSystem". Keeps the catalogue of
// item kinds (game assets with an Item) by name and in three groups, and
// answers the inventory events: 27 (drop the selected entry into the world,
// or add an entry), 28 (select an entry). Every change is announced with
// event 20. Its update reports each Dirt game item that has come to rest
// (event 37), once, so that the terrain system turns it back into ground.
class ItemSystem : public WorldSystem {
 public:
  ItemSystem(std::string registrationName, World* world);
  ~ItemSystem() override;

  std::string GetName() override { return "Item"; }
  void UpdateRegions(const double& elapsed, const RegionSet& regions) override;

  // The game's item kind of that exact name, or empty (not remembered, so a
  // later call looks again).
  std::shared_ptr<Entity> FindItem(std::string name);
  // "Resources", "Containers" and "Misc" (every other kind); kinds missing
  // from the game's assets are skipped.
  void BuildGroups();

  // Queues the creation of one unit of the selected entry at the pose
  // ("ItemSystem_Create"; with movement it falls and collides), takes the
  // unit from the inventory and announces the change. Nothing for a
  // selection out of range or an entry without units.
  void DropSelectedItem(Inventory& inventory, platform::math::float3 position, platform::math::float4 rotation,
                        bool withMovement);
  // Adds the entry's units to the entry of the same kind (TypeEntity and
  // Type), or appends it; the given entry is left with no units.
  void AddItem(InventoryItem& entry, Inventory& inventory);
  // Sets the selection, unchecked, and announces the change.
  void SelectItem(Inventory& inventory, int32_t index);

  const std::map<std::string, std::unordered_set<uint32_t>>& GetGroups() const { return groups; }

  // Raises event 37 for every Dirt game item of the regions that rests with
  // its collisions on (fallen still, or let go against the ground), once
  // per item while its removal is pending.
  void ReportRestingDirt(const RegionSet& regions);

 private:
  void CreateDroppedItem(bool withMovement, platform::math::float3 position, platform::math::float4 rotation,
                         InventoryItem entry);

  std::map<std::string, std::shared_ptr<Entity>> itemCache;
  std::map<std::string, std::unordered_set<uint32_t>> groups;
  // Dirt items reported and not yet gone.
  std::unordered_set<uint32_t> reportedDirt;
  // The listeners reach the system through this slot, emptied when it goes.
  std::shared_ptr<ItemSystem*> self;
};

}  // namespace world
