#pragma once

#include <cstdint>

#include "platform/math/vector.h"
#include "world/world_system.h"

class RegionManager;
class SystemManager;

namespace world {

struct Agent;
struct Position;

// Not an input: offered with Drop when what the reach touches is a
// construction that takes what is held (it is let go onto it).
inline constexpr uint32_t kOfferTakenByTarget = 0x100000;

// What a press of the player's pick-up, strike or drop would do now to what
// the reach touches. Decided once per update: the hint shows it, the aim
// indicator stands where it lands, and a press acts on the one shown.
struct ReachOffer {
  uint32_t target = 0;  // what the reach touches; 0 when nothing
  platform::math::float3 landing{0, 0, 0};
  platform::math::float3 vertex{0, 0, 0};  // the terrain vertex touched
  // The AgentInput bits PickUp, Interact and Drop on offer, and
  // kOfferTakenByTarget.
  uint32_t actions = 0;

  bool Offers(uint32_t action) const { return (actions & action) != 0; }
};

// The reach as the action system finds it, the pick-up as the agent system
// allows it, the strike as the resource system lands it, and letting go of
// what is held, which falls where the reach lands; an action is offered
// only when the agent may use it and the systems that carry it out run.
// Reads Collision components (the target's, the held item's) and, while
// something is held, the Model components of it and of the target.
ReachOffer DecideOffer(const SystemManager& systems, RegionManager& regions, const RegionSet& regionSet,
                       const Position& position, const Agent& agent);

}  // namespace world
