#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

#include "platform/math/vector.h"

namespace world {

// Material kinds of a terrain column, top to bottom.
inline constexpr uint8_t kSnow = 0;
inline constexpr uint8_t kGrass = 1;
inline constexpr uint8_t kDirt = 2;
inline constexpr uint8_t kStone = 3;

// One layer of a terrain column: 8 bytes (kind, three unused bytes, amount).
struct MaterialLayer {
  uint8_t kind = kDirt;
  uint8_t reserved[3] = {0, 0, 0};
  float amount = 0;

  MaterialLayer() = default;
  MaterialLayer(uint8_t kind, float amount) : kind(kind), amount(amount) {}
};

static_assert(sizeof(MaterialLayer) == 8 && std::is_trivially_copyable_v<MaterialLayer>);

// One terrain sample, stored byte for byte in height-map files (64 bytes):
// four layers (layer i always of kind i; stone never runs out), the surface
// height, the standing water and the two surface normals. The height moves
// with the layer operations but generation, slumping and levelling change it
// alone, so it is not the sum of the layers.
struct TerrainVertex {
  std::array<MaterialLayer, 4> layers{MaterialLayer(kSnow, 0), MaterialLayer(kGrass, 0), MaterialLayer(kDirt, 0),
                                      MaterialLayer(kStone, std::numeric_limits<float>::infinity())};
  float height = 0;
  float waterDepth = 0;
  platform::math::float3 normal{0, 0, 0};
  platform::math::float3 waterNormal{0, 0, 0};

  // Every layer of the layer's kind and the height grow by its amount.
  void AddMaterial(const MaterialLayer& layer);
  // Lowers the height by `amount` and takes it off the top of the column;
  // returns the pieces taken, top first (at most one per layer: a column
  // whose stone layer runs out gives what it holds). A zero or negative
  // amount only moves the height.
  std::vector<MaterialLayer> RemoveMaterial(float amount);
  // Finite layer amounts (the stone's may be +infinity), height and water
  // depth; a stored sample without them is damaged.
  bool HoldsOnlyFiniteValues() const;
  // The first layer holding something; the stone layer when none does.
  MaterialLayer& TopLayer();
  const MaterialLayer& TopLayer() const;
};

static_assert(sizeof(TerrainVertex) == 64 && std::is_trivially_copyable_v<TerrainVertex>);
static_assert(offsetof(TerrainVertex, height) == 32 && offsetof(TerrainVertex, waterDepth) == 36 &&
              offsetof(TerrainVertex, normal) == 40 && offsetof(TerrainVertex, waterNormal) == 52);

}  // namespace world
