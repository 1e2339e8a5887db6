#pragma once

#include <cstdint>
#include <type_traits>

#include "platform/math/vector.h"
#include "world/world_component.h"

namespace world {

// What an agent is doing to what it aims at: stored raw, 36 bytes (id,
// mode, tool, target, point x y z, elapsed, progress); all zero when new.
struct Interaction : WorldComponent {
  uint32_t mode = 0;    // 0 none, 1 use the target, 2 pick the target up
  uint32_t tool = 0;    // entity id of the tool in use
  uint32_t target = 0;  // entity id the agent's reach touches, 0 none
  platform::math::float3 point{0, 0, 0};  // the terrain point touched
  float elapsed = 0;   // seconds the current interaction has lasted
  float progress = 0;  // share of the current interaction done
};

static_assert(sizeof(Interaction) == 36 && std::is_trivially_copyable_v<Interaction>);

}  // namespace world
