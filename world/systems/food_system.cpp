/*
 * Walks the agents of the updated regions and, for each one that holds an item with Eat on, runs a
 * nested task that checks the item's materials and fills the agent's energy. The outer task locks
 * agents for writing, and the nested one adds the models in the item's own regions, which need not
 * be among those updated. The eaten item's entity goes later, through a deferred removal, while
 * the agent's hand is emptied at once.
 */
#include "world/systems/food_system.h"

#include "assets/manager/asset_manager.h"
#include "core/lock_set.h"
#include "core/task.h"
#include "core/task_manager.h"
#include "geometry/cmf.h"
#include "world/agent_input.h"
#include "world/interaction.h"
#include "world/entity_removal.h"
#include "world/model_component.h"
#include "world/region_manager.h"

namespace world {

FoodSystem::FoodSystem(std::string name, World* world) : WorldSystem(std::move(name), world) {
  for (const JsonParser& material : config.Get("foodMaterials").GetArray()) {
    foodMaterials.insert(JsonParser::Unquote(material.text));
  }
}

void FoodSystem::UpdateRegions(const double&, const RegionSet& regions) {
  if (regionManager == nullptr) return;
  const auto& types = regionManager->typeTable;
  const auto agentBit = static_cast<uint32_t>(types.Bit<Agent>());
  const LockSet locks(agentBit | static_cast<uint32_t>(types.Bit<Interaction>()), agentBit,
                      RegionManager::GetRegionIds(regions));
  TaskManager::Instance().RunTask(Task("Food_Update", locks, [this, &regions, agentBit] {
    EntityQuery<Agent> agents(agentBit, regions);
    regionManager->CollectView(agents, 0, false);
    const auto modelBit = static_cast<uint32_t>(regionManager->typeTable.Bit<Model>());
    for (auto& entity : agents) {
      Agent& agent = entity.Get<Agent>();
      // A heldItem of 0 means an empty hand, so 0 is never looked up as an item.
      if (agent.heldItem == 0 || (agent.inputs & AgentInput::Eat) == 0) continue;
      const LockSet itemLocks(modelBit, agentBit, regionManager->GetEntityRegionIds(agent.heldItem));
      TaskManager::Instance().RunTask(Task("Food_GetTarget", itemLocks, [this, &agent] { EatHeldItem(agent); }));
    }
  }));
}

bool FoodSystem::IsFood(uint32_t itemId) {
  // The mask is tested first so that the proxy is asked for only on an entity that has a Model.
  if ((MaskOf(*regionManager, itemId) & regionManager->typeTable.Bit<Model>()) == 0) return false;
  const auto proxy = regionManager->GetProxy<Model>(itemId);
  if (!proxy) return false;
  const Model& model = proxy->Get<Model>();
  const auto cmf = AssetManager::Instance()->GetModelById(model.modelAssetId, model.assetSource);
  if (!cmf) return false;
  // One unlisted material is enough to refuse the item.
  for (const auto& [material, unused] : cmf->GetMaterials()) {
    if (!foodMaterials.contains(material)) return false;
  }
  return true;
}

void FoodSystem::EatHeldItem(Agent& agent) {
  const uint32_t item = agent.heldItem;
  if (!IsFood(item)) return;
  agent.energy = agent.maxEnergy;
  QueueEntityRemoval(*regionManager, "Food_ConsumeEntity", item);
  agent.heldItem = 0;
}

}  // namespace world
