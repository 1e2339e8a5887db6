#pragma once

#include <cstdint>
#include <type_traits>

#include "world/world_component.h"

namespace world {

// A living plant's genome and state: stored raw, 160 bytes. A new record is
// all zero.
struct Plant : WorldComponent {
  int32_t seedKind = 0;
  float seedWeights[6] = {};
  float seedBiases[6] = {};
  int32_t carriedSeedKind = 0;
  float carriedSeedWeights[6] = {};
  float carriedSeedBiases[6] = {};
  int32_t rootKind[2] = {};
  int32_t leafKind[2] = {};
  int32_t plantKind[2] = {};
  float energy = 0;
  float water = 0;
  float volume = 0;
  int32_t seedCount = 0;
  float seedEnergy = 0;
  int32_t seedOrigin = 0;
  float age = 0;
};

static_assert(sizeof(Plant) == 160 && std::is_trivially_copyable_v<Plant>);

}  // namespace world
