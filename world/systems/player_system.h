#pragma once

#include <memory>
#include <string>

#include "world/world_system.h"

namespace world {

// The player's input, view and on-screen state; registered as
// "PlayerSystem". A changed inventory (event 20) of an entity with the
// Player component is shown through the script function "UpdateInventory".
class PlayerSystem : public WorldSystem {
 public:
  PlayerSystem(std::string registrationName, World* world);

  std::string GetName() override { return "Player"; }
  void UpdateRegions(const double& elapsed, const RegionSet& regions) override;
};

}  // namespace world
