#include "world/systems/reach_offer.h"

#include <memory>
#include <optional>
#include <string>

#include "core/system_manager.h"
#include "geometry/collision_model.h"
#include "geometry/sphere.h"
#include "world/agent.h"
#include "world/agent_input.h"
#include "world/agents/agent_system.h"
#include "world/position.h"
#include "world/systems/action_system.h"
#include "world/systems/construct_system.h"
#include "world/systems/drop_taker.h"
#include "world/systems/resource_system.h"

namespace world {

namespace {

template <typename T>
std::shared_ptr<T> Running(const SystemManager& systems, const char* name) {
  auto system = systems.GetSystem<T>(name);
  return system && system->IsEnabled() ? system : nullptr;
}

// A thing falls this far below where the reach lands before it is taken to
// lie on the ground: a long one let go on a slope lies partly lower.
constexpr float kFallBelowLanding = 0.5f;

// With the cross on the ground this near a construction's side (with
// kTakerReach on top), it takes what is let go there however the thing is
// held: the half length of the shipped stick, which reaches that far
// towards it when held along the view.
constexpr float kBesideTaker = 0.45f;

// Where a construction that takes what the agent holds gets it, let go now:
// the reach on the construction, or the thing let go where the reach lands
// meeting it (a long one may reach over the construction's edge). It then
// falls onto the construction's top middle, so that, however near its edge
// the reach touched it, it lands on it.
std::optional<platform::math::float3> TakerOfDrop(const SystemManager& systems, AgentSystem& carrier,
                                                  RegionManager& regions, const RegionSet& regionSet,
                                                  const Agent& agent, const ReachHit& hit) {
  if (!Running<ConstructSystem>(systems, "ConstructSystem")) return std::nullopt;
  if (!hit.terrain && carrier.TakesHeldItem(agent, hit.target)) return hit.top;
  // Over where the reach lands it may reach over the construction already;
  // stepped back from there to where it touches nothing, it may still fall
  // onto it.
  for (const geometry::CollisionModel& released : carrier.ReleasedShapes(agent, hit.landing)) {
    if (const auto top = TakerOfFall(regions, regionSet, released, hit.landing.y - kFallBelowLanding,
                                     [&](uint32_t entity) { return carrier.TakesHeldItem(agent, entity); })) {
      return top;
    }
  }
  if (!hit.terrain) return std::nullopt;
  geometry::CollisionModel beside;
  beside.volumes.push_back(std::make_shared<geometry::Sphere>(hit.landing, kBesideTaker, std::string()));
  return TakerOfFall(regions, regionSet, beside, hit.landing.y - kFallBelowLanding,
                     [&](uint32_t entity) { return carrier.TakesHeldItem(agent, entity); });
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
    if (const auto into = TakerOfDrop(systems, *carrier, regions, regionSet, agent, hit)) {
      offer.actions |= kOfferTakenByTarget;
      offer.landing = *into;
    }
  }
  return offer;
}

}  // namespace world
