#pragma once

#include <string>

#include "world/world_system.h"

namespace world {

// Creates items and keeps inventories; registered as "ItemSystem". Selecting
// an inventory slot (event 28) sets the inventory's selected index and
// announces the changed inventory (event 20).
class ItemSystem : public WorldSystem {
 public:
  ItemSystem(std::string registrationName, World* world);

  std::string GetName() override { return "Item"; }
  void UpdateRegions(const double& elapsed, const RegionSet& regions) override;
};

}  // namespace world
