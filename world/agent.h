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
  // Fields the agent systems know by another name carry both.
  union {
    uint32_t actionRequests = 0;
    uint32_t inputs;  // world::AgentInput bits pressed this update
  };
  union {
    uint32_t actionLatches = 0;
    uint32_t latchedInputs;  // edge bits already acted on
  };
  union {
    uint32_t actionMask = 0;
    uint32_t allowedInputs;
  };
  // Yaw (x) and pitch (y) change requested for this update, in radians.
  union {
    platform::math::float2 lookDelta{0, 0};
    struct {
      float turnInput;
      float pitchInput;
    };
  };
  float carried[2] = {};  // zero, never read
  union {
    uint32_t movementMode = 0;
    int32_t movementState;  // 0 walking, 1 flying
  };
  platform::math::float3 eyeOffset{0, 0, 0};
  union {
    platform::math::float3 viewDirection{0, 0, 0};
    platform::math::float3 forward;  // the unit view direction
  };
  union {
    float reach = 0;
    float holdDistance;
  };
  float speed = 0;
  union {
    float jumpFlag = 0;
    float jumped;
  };
  float energy = 1.0f;
  float maxEnergy = 1.0f;
  uint32_t heldItem = 0;
  // The carried item's rotation relative to the agent's own.
  union {
    platform::math::float4 rotationOffset{0, 0, 0, 1};
    platform::math::float4 heldOrientation;
  };
  uint32_t padding = 0;  // kept zero so stored records are deterministic
  double age = 0;

  // Written out rather than defaulted: g++ deletes a defaulted constructor
  // when a union above holds two vectors, initialiser or not.
  Agent() {}  // NOLINT(modernize-use-equals-default)
  explicit Agent(uint32_t actionMask) : actionMask(actionMask) {}
};

static_assert(sizeof(Agent) == 112 && std::is_trivially_copyable_v<Agent>);

}  // namespace world
