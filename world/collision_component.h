#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/serialization.h"
#include "platform/math/vector.h"
#include "world/contact_info.h"
#include "world/world_component.h"

namespace world {

// Ties an entity to the collision model of a model asset. Stored form
// (21 bytes): id u32, model id i32, asset source i32, enabled u8, factor
// f32, integrity f32. The collision system's run-time state (rest flag,
// contact ring, pending impulse and push) is not stored: a record read
// back starts with empty contact lists.
class Collision : public ISerialization, public WorldComponent {
 public:
  static constexpr uint32_t kRingSize = 2;

  int32_t modelId = 0;
  int32_t assetSource = 0;  // 0 game assets, 1 world assets
  // Each stored field goes by two names: the collision system's and the
  // older ones of the stored form.
  union {
    uint8_t enabled = 1;  // collides, falls and is collided with
    uint8_t solid;
  };
  union {
    float factor = 0;  // scales gravity, friction and, when not enabled, impulses
    float firstFactor;
  };
  union {
    float integrity = 1.0f;
    float secondFactor;
  };

  bool rest = false;
  uint32_t ringCounter = 0;
  std::array<std::vector<ContactInfo>, kRingSize> contactRing;
  // Velocity change gathered from other systems until the next integration.
  platform::math::float3 impulse{0, 0, 0};
  // The body's own effort until the next integration (a walker's legs): the
  // velocity change it makes in one nominal update, and the share of the gap
  // to the velocity it makes for that this closes. The integration weighs it
  // against the contacts' friction over the update's length.
  platform::math::float3 push{0, 0, 0};
  float pushShare = 0;

  Collision() = default;
  Collision(int32_t modelId, int32_t assetSource, float factor, bool enabled)
      : modelId(modelId), assetSource(assetSource), enabled(enabled ? 1 : 0), factor(factor) {}
  Collision(const Collision& other) = default;
  Collision& operator=(const Collision& other) = default;

  std::vector<ContactInfo>& Contacts() { return contactRing[ringCounter % kRingSize]; }
  const std::vector<ContactInfo>& Contacts() const { return contactRing[ringCounter % kRingSize]; }

  void Read(std::istream& in) override;
  void Write(std::ostream& out) const override;
};

}  // namespace world
