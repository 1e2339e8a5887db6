#pragma once

#include <cstdint>
#include <type_traits>

#include "world/world_component.h"

namespace world {

// Marks the player's agent: stored raw, 20 bytes, all zero when new.
struct Player : WorldComponent {
  uint32_t reserved0 = 0;
  int32_t cameraMode = 0;  // 0 first person, 1 behind the agent
  uint32_t indicatorEntity = 0;
  uint32_t reserved1 = 0;
};

static_assert(sizeof(Player) == 20 && std::is_trivially_copyable_v<Player>);

}  // namespace world
