#pragma once

#include <cstdint>

#include "core/serialization.h"
#include "world/world_component.h"

namespace world {

// Ties an entity to the collision model of a model asset. Stored form
// (21 bytes): id u32, model id i32, asset source i32, solid flag u8, first
// factor f32, second factor f32. The collision system's run-time state is
// not part of it.
class Collision : public ISerialization, public WorldComponent {
 public:
  int32_t modelId = 0;
  int32_t assetSource = 0;  // 0 game assets, 1 world assets
  uint8_t solid = 1;
  float firstFactor = 0;
  float secondFactor = 1.0f;

  Collision() = default;
  Collision(int32_t modelId, int32_t assetSource, float firstFactor, bool solid)
      : modelId(modelId), assetSource(assetSource), solid(solid ? 1 : 0), firstFactor(firstFactor) {}

  void Read(std::istream& in) override;
  void Write(std::ostream& out) const override;
};

}  // namespace world
