#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/world/systems/collision_test_support.h"
#include "world/agent.h"
#include "world/agent_input.h"
#include "world/agents/agent_system.h"
#include "world/deferred_tasks.h"
#include "world/interaction.h"
#include "world/model_component.h"

namespace agent_test {

using platform::math::float3;

// The ".cmf" files anywhere below the folder.
inline size_t CountModelFiles(const std::filesystem::path& folder) {
  size_t count = 0;
  if (!std::filesystem::exists(folder)) return 0;
  for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
    if (item.path().extension() == ".cmf") ++count;
  }
  return count;
}

// An item drawn and shaped by the game model `model`; without Movement it
// rests where it is.
inline uint32_t AddItem(RegionManager& manager, float3 at, int model, bool moving) {
  world::Position position(at, {0, 0, 0, 1}, {1, 1, 1});
  world::Model look(model, AssetManager::kGameSource);
  world::Collision shape(model, AssetManager::kGameSource, 1.0f, true);
  if (!moving) return manager.CreateEntity(position, look, shape);
  world::Movement movement({0, 0, 0}, {0, 0, 0});
  return manager.CreateEntity(position, movement, look, shape);
}

// The flat collision world (ground at height 1) with an agent system whose
// "AgentSystem.json" is `config`.
class AgentWorldTest : public collision_test::CollisionWorldTest {
 protected:
  // The world runs its queued tasks as it closes, and the agent system's
  // tasks use the system: the world goes before it.
  ~AgentWorldTest() override { valley.reset(); }

  void MakeAgentWorld(const std::string& config, const std::string& name = "Valley") {
    WriteSystemConfig("AgentSystem", config);
    MakeFlatWorld(1.0f, name);
    agents = std::make_shared<world::AgentSystem>("AgentSystem", valley.get());
  }

  world::RegionSet All() { return manager->GetAllRegions(); }

  // A unit-cube agent; flying agents start with collisions off.
  uint32_t AddAgent(float3 at, uint32_t allowed, int32_t movementState = 0) {
    world::Position position(at, {0, 0, 0, 1}, {1, 1, 1});
    world::Movement movement({0, 0, 0}, {0, 0, 0});
    world::Collision shape(collision_test::UnitCubeModel(), AssetManager::kGameSource, 1.0f, movementState == 0);
    world::Interaction interaction;
    world::Agent agent(allowed);
    agent.movementState = movementState;
    agent.forward = {0, 0, 1};
    agent.holdDistance = 1.5f;
    return manager->CreateEntity(position, movement, shape, interaction, agent);
  }

  // Changes the agent's record in place.
  template <typename F>
  void Edit(uint32_t id, F change) {
    auto proxy = manager->GetProxy<world::Agent>(id);
    ASSERT_TRUE(proxy);
    change(proxy->Get<world::Agent>());
  }

  // What the action system would leave after aiming at `target` for a while.
  void Aim(uint32_t agentId, uint32_t target) {
    auto proxy = manager->GetProxy<world::Interaction>(agentId);
    ASSERT_TRUE(proxy);
    proxy->Get<world::Interaction>().target = target;
    proxy->Get<world::Interaction>().elapsed = 0.5f;
  }

  void Update(double elapsed = 1.0 / 60) { agents->UpdateRegions(elapsed, All()); }
  void RunDeferred() { world::RunDeferredTasks(manager->deferredTasks); }

  std::vector<std::string> QueuedTaskNames() {
    std::vector<std::string> names;
    for (const Task& task : manager->deferredTasks.TakeAll()) names.push_back(task.GetName());
    return names;
  }

  bool Known(uint32_t id) {
    EntityIdTableEntry* entry = nullptr;
    return manager->entityIds.Find(id, entry);
  }
  uint64_t MaskOf(uint32_t id) {
    EntityIdTableEntry* entry = nullptr;
    return manager->entityIds.Find(id, entry) ? entry->mask : 0;
  }

  std::shared_ptr<world::AgentSystem> agents;
};

}  // namespace agent_test
