#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "world/world_component.h"

namespace world {

// 3 / (4 pi): the volume of a sphere to the cube of its radius.
inline constexpr float kSphereVolumeToCube = 0.2387324f;

// Constants of one plant kind; the last three shape its tree model.
struct PlantKindInfo {
  float maxVolume;
  int treeShape;
  int branchDepth;
  float treeScale;
};

// Kind 0 and unknown kinds never grow.
inline PlantKindInfo PlantKindOf(int32_t kind) {
  switch (kind) {
    case 1: return {10.0f, 1, 2, 0.5f};
    case 2: return {5.0f, 2, 1, 1.0f};
    case 3: return {100.0f, 0, 2, 7.0f};
    default: return {0.0f, 0, 3, 1.0f};
  }
}

// Seed kinds 0 "hanging_seed", 1 "tuber_seed", 2 "airborn_seed".
struct SeedKindInfo {
  const char* assetName;
  int32_t seedsPerSeeding;
  float dispersalSpread;
  float seedStageThreshold;
};

// Nullptr outside 0 .. 2.
inline const SeedKindInfo* SeedKindOf(int32_t kind) {
  static const SeedKindInfo kinds[3] = {
      {"hanging_seed", 8, 2.0f, 0.5f}, {"tuber_seed", 4, 0.0f, 1.0f}, {"airborn_seed", 16, 10.0f, 0.01f}};
  return kind >= 0 && kind < 3 ? &kinds[kind] : nullptr;
}

// Leaf kinds 0 "needles", 1 "large_leaf", 2 "small_leaves": the bell of
// light use over the air temperature.
struct LeafKindInfo {
  const char* assetName;
  float optimumTemperature;
  float width;
};

// Nullptr outside 0 .. 2: such leaves gain nothing and have no model.
inline const LeafKindInfo* LeafKindOf(int32_t kind) {
  static const LeafKindInfo kinds[3] = {{"needles", 5.0f, 4.0f}, {"large_leaf", 25.0f, 2.0f}, {"small_leaves", 15.0f, 3.0f}};
  return kind >= 0 && kind < 3 ? &kinds[kind] : nullptr;
}

// A living plant's genome and state: stored raw, 160 bytes. A new record is
// all zero. Element 0 of each allele pair, and the first seed block, are
// the expressed ones.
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

  // The radius of a sphere of the plant's volume.
  float GetRadius() const { return std::pow(volume * kSphereVolumeToCube, 1.0f / 3.0f); }
  float GetMaxVolume() const { return PlantKindOf(plantKind[0]).maxVolume; }
  float GetMaxRadius() const { return std::pow(GetMaxVolume() * kSphereVolumeToCube, 1.0f / 3.0f); }
  float GetRootDepth() const { return GetRadius() * (rootKind[0] == 1 ? 0.5f : 0.25f); }
  // Energy above the reserve of half the volume.
  float GetSurplusEnergy() const { return std::fmax(energy - volume * 0.5f, 0.0f); }
  // Strictly positive sum of the six weighted inputs.
  bool WantsToSeed() const {
    const float inputs[6] = {volume, energy, age, water, static_cast<float>(seedCount), seedEnergy};
    float sum = 0;
    for (int i = 0; i < 6; ++i) sum += seedWeights[i] * inputs[i] + seedBiases[i];
    return sum > 0;
  }
};

static_assert(sizeof(Plant) == 160 && std::is_trivially_copyable_v<Plant>);

}  // namespace world
