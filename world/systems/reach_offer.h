#pragma once

#include <cstdint>

#include "platform/math/vector.h"
#include "world/world_system.h"

class RegionManager;
class SystemManager;

namespace world {

struct Agent;
struct Position;

// What a press of the player's pick-up or strike would do now to what the
// reach touches. Decided once per update: the hint shows it, the aim
// indicator stands where it lands, and a press acts on the one shown.
struct ReachOffer {
  uint32_t target = 0;  // what the reach touches; 0 when nothing
  platform::math::float3 landing{0, 0, 0};
  platform::math::float3 vertex{0, 0, 0};  // the terrain vertex touched
  uint32_t actions = 0;  // the AgentInput bits PickUp and Interact on offer

  bool Offers(uint32_t action) const { return (actions & action) != 0; }
};

// The reach as the action system finds it, the pick-up as the agent system
// allows it and the strike as the resource system lands it; an action is
// offered only when the agent may use it and the systems that carry it out
// run. Reads Collision components (the target's, the held item's).
ReachOffer DecideOffer(const SystemManager& systems, RegionManager& regions, const RegionSet& regionSet,
                       const Position& position, const Agent& agent);

}  // namespace world
