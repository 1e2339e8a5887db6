#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "world/agent.h"
#include "world/world_system.h"

namespace world {

// Lets an agent eat the item it holds while its Eat input is on: an item
// whose model's materials are all named in "foodMaterials" (a model with
// none counts) refills the agent's energy to maxEnergy and is deleted by a
// deferred "Food_ConsumeEntity". Registered as "FoodSystem".
class FoodSystem : public WorldSystem {
 public:
  FoodSystem(std::string name, World* world);

  // GetName: its registration name.
  void UpdateRegions(const double& elapsed, const RegionSet& regions) override;

  // Body of "Food_GetTarget": eats the agent's held item when it is food.
  void EatHeldItem(Agent& agent);
  bool IsFood(uint32_t itemId);

  const std::set<std::string>& GetFoodMaterials() const { return foodMaterials; }

 private:
  std::set<std::string> foodMaterials;
};

}  // namespace world
