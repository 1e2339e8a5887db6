/*
 * Makes the genomes of new plants, drawn at random or crossed from two parents. Plant, leaf and
 * root kinds are pairs of alleles; the seed traits are one kind with six weights and biases.
 * Either way the plant starts at seed volume.
 */
#include <utility>

#include "core/random.h"
#include "world/environment/plant_system.h"

namespace world {

namespace {

void RandomSeedBlock(int32_t& kind, float (&weights)[6], float (&biases)[6]) {
  kind = RandomInt(0, 2);
  for (int i = 0; i < 6; ++i) {
    weights[i] = RandomFloat(-1, 1);
    biases[i] = RandomFloat(-1, 1);
  }
}

// One allele of each parent, in random order.
void CrossPair(const int32_t (&parent)[2], const int32_t (&mate)[2], int32_t (&child)[2]) {
  int32_t first = parent[RandomChance(0.5f) ? 1 : 0];
  int32_t second = mate[RandomChance(0.5f) ? 1 : 0];
  // Slot 0 is the allele that the growth and model code reads, so without the swap the mate's
  // would never show in the child.
  if (RandomChance(0.5f)) std::swap(first, second);
  child[0] = first;
  child[1] = second;
}

}  // namespace

Plant PlantSystem::RandomPlant() {
  Plant plant;
  plant.volume = kSeedVolume;
  for (int32_t& allele : plant.plantKind) allele = RandomInt(0, 3);
  for (int32_t& allele : plant.leafKind) allele = RandomInt(0, 2);
  for (int32_t& allele : plant.rootKind) allele = RandomInt(0, 1);
  RandomSeedBlock(plant.seedKind, plant.seedWeights, plant.seedBiases);
  RandomSeedBlock(plant.carriedSeedKind, plant.carriedSeedWeights, plant.carriedSeedBiases);
  // With no parent to come from, its own seed kind decides which seed it is shown as and when it
  // outgrows that stage.
  plant.seedOrigin = plant.seedKind;
  return plant;
}

// Leaves seedOrigin to the caller: StepPlant sets it to the seed kind of the sowing parent.
Plant PlantSystem::Crossover(const Plant& parent, const Plant& mate) {
  Plant child;
  CrossPair(parent.plantKind, mate.plantKind, child.plantKind);
  CrossPair(parent.leafKind, mate.leafKind, child.leafKind);
  CrossPair(parent.rootKind, mate.rootKind, child.rootKind);
  child.seedKind = RandomChance(0.5f) ? mate.seedKind : parent.seedKind;
  for (int i = 0; i < 6; ++i) {
    child.seedWeights[i] = (parent.seedWeights[i] + mate.seedWeights[i]) * 0.5f;
    child.seedBiases[i] = (parent.seedBiases[i] + mate.seedBiases[i]) * 0.5f;
  }
  child.volume = kSeedVolume;
  return child;
}

}  // namespace world
