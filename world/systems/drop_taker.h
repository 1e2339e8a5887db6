#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/math/vector.h"
#include "world/world_system.h"

namespace geometry {
struct CollisionModel;
}

class RegionManager;

namespace world {

// The middle of a placed collision model's top: over the middle of its
// volumes, at their highest point. A thing let go onto it lands on it,
// however near its edge it was aimed.
platform::math::float3 TopMiddle(const geometry::CollisionModel& placed);

// How near a falling thing must come to a construction to be counted as
// reaching it: it may roll or settle a little after it lands.
inline constexpr float kTakerReach = 0.1f;

// The top middle (TopMiddle) of the construction that takes a thing let go
// as `released` (its collision model placed where it falls from): of the
// colliders of `regions` that it would meet, or come within kTakerReach of,
// falling straight down to `floor`, the nearest one for which `takes`
// answers true. Nothing when it would meet none. Reads the colliders'
// Position and Collision.
std::optional<platform::math::float3> TakerOfFall(RegionManager& regionManager, const RegionSet& regions,
                                                  const geometry::CollisionModel& released, float floor,
                                                  const std::function<bool(uint32_t)>& takes);

}  // namespace world
