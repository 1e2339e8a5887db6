#pragma once

#include <cstdint>
#include <type_traits>

#include "platform/math/vector.h"
#include "world/world_component.h"

namespace world {

// What the agent systems read and change every update: stored raw,
// 112 bytes. A new record is zero except energy, maxEnergy, the w of
// rotationOffset and (second constructor) actionMask.
struct Agent : WorldComponent {
  uint32_t actionRequests = 0;
  uint32_t actionLatches = 0;
  uint32_t actionMask = 0;
  float turnInput = 0;
  float pitchInput = 0;
  float carried[2] = {};
  uint32_t movementMode = 0;
  platform::math::float3 eyeOffset{0, 0, 0};
  platform::math::float3 viewDirection{0, 0, 0};
  float reach = 0;
  float speed = 0;
  float jumpFlag = 0;
  float energy = 1.0f;
  float maxEnergy = 1.0f;
  uint32_t heldItem = 0;
  platform::math::float4 rotationOffset{0, 0, 0, 1};
  uint32_t padding = 0;  // kept zero so stored records are deterministic
  double age = 0;

  Agent() = default;
  explicit Agent(uint32_t actionMask) : actionMask(actionMask) {}
};

static_assert(sizeof(Agent) == 112 && std::is_trivially_copyable_v<Agent>);

}  // namespace world
