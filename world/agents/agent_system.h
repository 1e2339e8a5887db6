#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/math/vector.h"
#include "world/agent.h"
#include "world/collision_component.h"
#include "world/interaction.h"
#include "world/movement.h"
#include "world/position.h"
#include "world/world_system.h"

namespace geometry {
class CMF;
struct CollisionModel;
}

namespace world {

// Runs every agent (an entity with Position, Movement, Collision,
// Interaction and Agent) once per update: turns its input bits and look
// delta into a view direction, an impulse for the collision system,
// interaction requests, item carrying, energy use, ageing and death.
// Structural changes go through deferred tasks. Registered as
// "AgentSystem"; "carryCapacity" is the heaviest collision-model mass an
// agent can lift (0 when missing or not a number).
class AgentSystem : public WorldSystem {
 public:
  AgentSystem(std::string name, World* world);

  std::string GetName() override { return "Agent"; }
  void UpdateRegions(const double& elapsed, const RegionSet& regions) override;

  // The body of the task "Agent" over the given regions.
  void UpdateAgents(double elapsed, const RegionSet& regions);
  // One agent's update; `elapsed` in seconds.
  void UpdateAgent(Agent& agent, Position& body, Movement& movement, Collision& collision, Interaction& interaction,
                   double elapsed);

  float GetCarryCapacity() const { return carryCapacity; }

  // Item carrying (world/agents/agent_carrying.cpp).
  // Lifts the interaction's target when asked to and light enough.
  void PickUpTarget(Agent& agent, const Interaction& interaction);
  // Whether the agent can lift the entity now: it holds nothing, and the
  // entity collides by a model whose collision model weighs no more than
  // the capacity. Reads the entity's Collision.
  bool CanPickUp(const Agent& agent, uint32_t entityId);
  // Picks the entity up when CanPickUp allows it; false when not.
  bool TakeItem(Agent& agent, uint32_t entityId);
  // Queues moving the carried item in front of the agent's eyes.
  void QueueHeldItemPlacement(const Agent& agent, const Position& body);
  // Releases the carried item: it fuses with an entity it touches, stays
  // where it is when it touches the terrain, and falls otherwise. An entity
  // it touches that takes it as a construction's requisite (TakesHeldItem)
  // is not fused with: the item falls onto it, and the construction takes it.
  void DropItem(Agent& agent);
  // The same, let go where the agent aims: an item that would fall from
  // where it is held falls instead from just over `aimed` (the first point
  // the player's reach touches), or from the first point between there and
  // where it is held at which it touches nothing.
  void DropItemAt(Agent& agent, platform::math::float3 aimed);
  // Let go into a construction that takes it (TakesHeldItem), at `top`, the
  // construction's top middle: it falls from just over there, whatever it
  // touches where it is held (the ground within a fire pit's ring, the pit).
  void DropItemInto(Agent& agent, platform::math::float3 top);
  // Whether the entity is a construction that takes the item the agent
  // holds when the item touches it. Reads both entities' Model.
  bool TakesHeldItem(const Agent& agent, uint32_t entityId);
  // The held item's collision model, in world space, hanging just over
  // `aimed` as DropItemAt lets it go there; and, when that touches
  // something, also where DropItemAt lets it go from instead. Empty when it
  // holds nothing that collides. Reads the item's Position and Model.
  std::vector<geometry::CollisionModel> ReleasedShapes(const Agent& agent, platform::math::float3 aimed);

  // Bodies of the deferred tasks; each does nothing for an entity that is
  // gone by the time it runs.
  void FlipCamera(const Position& kept);
  void SetCollisionEnabled(uint32_t entityId, bool enabled);
  void Die(const Agent& kept);
  void AcquireItem(const Agent& kept);
  void PlaceHeldItem(const Agent& kept, platform::math::float3 target, const Position& keptBody);
  void RemoveMergedItem(const Agent& kept);
  void ReleaseItem(const Agent& kept);
  // Moves the carried item to `from` (into that point's region), then
  // releases it there.
  void ReleaseItemFrom(const Agent& kept, platform::math::float3 from);

 private:
  // The entity's component mask; 0 when the entity is unknown.
  uint64_t MaskOf(uint32_t entityId);
  // Whether the entity is known and has components of all the types Ts
  // (asked before GetProxy, which expects them).
  template <typename... Ts>
  bool Holds(uint32_t entityId);
  void QueueTask(const std::string& taskName, uint32_t readMask, uint32_t writeMask,
                 std::unordered_set<uint32_t> regionIds, std::function<void()> body);
  void DropItem(Agent& agent, const std::optional<platform::math::float3>& aimed, bool into);
  // Where an item placed as `held` (its collision model placed there:
  // `shape`) let go at `aimed` falls from; `held`'s position when every
  // point tried touches something.
  platform::math::float3 DropPoint(const Position& held, const geometry::CollisionModel& shape,
                                   platform::math::float3 aimed);
  // Where that item hangs just over `aimed`, its lowest point above it:
  // the first point DropPoint tries.
  static platform::math::float3 OverPoint(const Position& held, const geometry::CollisionModel& shape,
                                          platform::math::float3 aimed);
  // Whether the collision model, in world space, touches anything.
  bool Touches(geometry::CollisionModel& shape);
  // Fuses the item into the struck entity as a new world model; false when
  // the struck entity or its model is missing (the item then falls).
  bool FuseItem(const Position& itemBody, const std::shared_ptr<geometry::CMF>& itemModel, uint32_t struckId);

  float carryCapacity = 0;
};

}  // namespace world
