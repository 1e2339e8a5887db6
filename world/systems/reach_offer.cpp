#include "world/systems/reach_offer.h"

#include "core/system_manager.h"
#include "world/agent.h"
#include "world/agent_input.h"
#include "world/agents/agent_system.h"
#include "world/position.h"
#include "world/systems/action_system.h"
#include "world/systems/construct_system.h"
#include "world/systems/resource_system.h"

namespace world {

namespace {

template <typename T>
std::shared_ptr<T> Running(const SystemManager& systems, const char* name) {
  auto system = systems.GetSystem<T>(name);
  return system && system->IsEnabled() ? system : nullptr;
}

}  // namespace

ReachOffer DecideOffer(const SystemManager& systems, RegionManager& regions, const RegionSet& regionSet,
                       const Position& position, const Agent& agent) {
  ReachOffer offer;
  const auto action = Running<ActionSystem>(systems, "ActionSystem");
  // The agent system turns presses into requests and carries items.
  const auto carrier = Running<AgentSystem>(systems, "AgentSystem");
  if (!action || !carrier) return offer;
  const ReachHit hit = action->FindReach(regionSet, position, agent, true);
  if (!hit.hit) return offer;
  offer.target = hit.target;
  offer.landing = hit.landing;
  offer.vertex = hit.vertex;
  if ((agent.allowedInputs & PickUp) != 0 && !hit.terrain && carrier->CanPickUp(agent, hit.target)) {
    offer.actions |= PickUp;
  }
  if ((agent.allowedInputs & Interact) != 0 && Running<ResourceSystem>(systems, "ResourceSystem") &&
      ResourceSystem::CanStrike(regions, agent.heldItem, hit.target)) {
    offer.actions |= Interact;
  }
  if ((agent.allowedInputs & Drop) != 0 && agent.heldItem != 0) {
    offer.actions |= Drop;
    if (!hit.terrain && Running<ConstructSystem>(systems, "ConstructSystem") &&
        carrier->TakesHeldItem(agent, hit.target)) {
      offer.actions |= kOfferTakenByTarget;
      // Let go over the edge the reach touched, a long thing could fall
      // beside it: it falls onto the middle, and the marker shows it there.
      offer.landing = hit.top;
    }
  }
  return offer;
}

}  // namespace world
