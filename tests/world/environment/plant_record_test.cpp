/*
 * Checks the Plant record and the rules computed from it, with no plant system running: the
 * record's round trip through a region store on disk, the sizes and seeding decision derived from
 * its fields, and the genomes made by RandomPlant and Crossover. The genetics tests fix the random
 * seed first, so their draws repeat from run to run.
 */
#include "world/plant.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "platform/random.h"
#include "tests/world/world_test_support.h"
#include "world/environment/plant_system.h"
#include "world/region_manager.h"

namespace {

using world::Plant;
using world::PlantSystem;

// Every field its own value, each one a plant could hold.
Plant Filled() {
  Plant plant;
  float next = 0.25f;
  // Steps by 0.5 from 0.25, so the first weight is 0.75 and the first bias -1.25. Such values are
  // exact in a float, and no two calls give the same one.
  const auto distinct = [&next] { return next += 0.5f; };
  plant.seedKind = 1;
  plant.carriedSeedKind = 2;
  for (int i = 0; i < 6; ++i) {
    plant.seedWeights[i] = distinct();
    plant.seedBiases[i] = -distinct();
    plant.carriedSeedWeights[i] = distinct();
    plant.carriedSeedBiases[i] = -distinct();
  }
  plant.rootKind[0] = 1;
  plant.leafKind[0] = 2;
  plant.leafKind[1] = 1;
  plant.plantKind[0] = 3;
  plant.plantKind[1] = 2;
  plant.energy = distinct();
  plant.water = distinct();
  // Readable numbers where the derived values look.
  plant.volume = 2.5f;
  plant.seedCount = 7;
  plant.seedEnergy = distinct();
  plant.seedOrigin = 2;
  plant.age = distinct();
  return plant;
}

class PlantStoreTest : public world_test::WorldTest {};

TEST_F(PlantStoreTest, RecordReadBackFromTheRegionStoreIsByteForByteTheSame) {
  const auto folder = scratch.path / "Regions";
  std::filesystem::create_directories(folder);
  Plant written = Filled();
  uint32_t id = 0;
  {
    // The inner scope destroys this manager before another opens the same folder, so the record
    // read below has to come from the store and not from this manager's memory.
    RegionManager manager(folder, 128, 64, 10);
    world::Position position({10, 0, 20}, {0, 0, 0, 1}, {1, 1, 1});
    id = manager.CreateEntity(position, written);
    ASSERT_NE(id, 0u);
  }
  RegionManager reopened(folder, 128, 64, 10);
  auto proxy = reopened.GetProxy<Plant>(id);
  ASSERT_TRUE(proxy);
  const Plant& read = proxy->Get<Plant>();
  // Comparing raw bytes also covers fields added to Plant later, without a change here.
  EXPECT_EQ(std::memcmp(&read, &written, sizeof(Plant)), 0);
}

TEST(PlantDerived, RadiusMaximumAndRootDepth) {
  Plant plant;
  plant.volume = 0.1f;
  // The radius of a sphere of that volume: the cube root of 3 x 0.1 / (4 pi). Kind 3's maximum of
  // 100 is a thousand times as much, so its radius below is ten times as long.
  EXPECT_NEAR(plant.GetRadius(), 0.2879f, 1e-4f);
  plant.plantKind[0] = 3;
  EXPECT_NEAR(plant.GetMaxRadius(), 2.8794f, 1e-4f);
  EXPECT_EQ(plant.GetMaxVolume(), 100.0f);
  plant.rootKind[0] = 1;
  // Root kind 1 reaches half the current radius, about 0.144, not half the maximum radius.
  EXPECT_NEAR(plant.GetRootDepth(), 0.2879f * 0.5f, 1e-4f);
  // Kind 0 never grows, and 4 and -1 lie outside the range of kinds; all of them must give 0.
  for (int kind : {0, 4, -1}) {
    plant.plantKind[0] = kind;
    EXPECT_EQ(plant.GetMaxVolume(), 0.0f) << kind;
    EXPECT_EQ(plant.GetMaxRadius(), 0.0f) << kind;
  }
}

TEST(PlantDerived, SurplusEnergyAboveHalfTheVolume) {
  Plant plant;
  plant.volume = 10;
  plant.energy = 3;
  // The reserve is 10 x 0.5 = 5. An energy of 3 falls short of it, and the surplus stops at 0
  // instead of going to -2; 7 leaves 2.
  EXPECT_EQ(plant.GetSurplusEnergy(), 0.0f);
  plant.energy = 7;
  EXPECT_EQ(plant.GetSurplusEnergy(), 2.0f);
}

TEST(PlantDerived, SeedingNeedsAStrictlyPositiveSum) {
  Plant plant;
  plant.volume = 3;
  plant.energy = 5;
  EXPECT_FALSE(plant.WantsToSeed());
  plant.seedWeights[1] = 1;  // energy
  // The sum is now 1 x 5 - 5 = 0.
  plant.seedBiases[0] = -5;
  EXPECT_FALSE(plant.WantsToSeed());  // exactly 0
  // Biases of all slots go into one sum, so a bias in another slot tips it to 0.01.
  plant.seedBiases[4] = 0.01f;
  EXPECT_TRUE(plant.WantsToSeed());
}

TEST(PlantGenetics, RandomPlantDrawsKindsAndBothSeedBlocks) {
  platform::Srand(7);
  const Plant plant = PlantSystem::RandomPlant();
  EXPECT_EQ(plant.volume, 0.1f);
  EXPECT_EQ(plant.seedOrigin, plant.seedKind);
  for (int e = 0; e < 2; ++e) {
    EXPECT_GE(plant.plantKind[e], 0);
    EXPECT_LE(plant.plantKind[e], 3);
    EXPECT_LE(plant.leafKind[e], 2);
    EXPECT_LE(plant.rootKind[e], 1);
  }
  // A single draw may happen to be 0, so one nonzero value anywhere in the carried block is enough
  // to show it was drawn.
  bool carried = false;
  for (int i = 0; i < 6; ++i) {
    EXPECT_LE(std::abs(plant.seedWeights[i]), 1.0f);
    carried = carried || plant.carriedSeedWeights[i] != 0 || plant.carriedSeedBiases[i] != 0;
  }
  EXPECT_TRUE(carried);
  EXPECT_EQ(plant.energy, 0.0f);
  EXPECT_EQ(plant.age, 0.0f);
}

TEST(PlantGenetics, CrossoverOfIdenticalParentsKeepsTheirGenome) {
  platform::Srand(3);
  Plant parent = PlantSystem::RandomPlant();
  // With both slots alike, whichever allele is drawn gives the child the same kind. Left as drawn,
  // the child could express a carried kind and the checks below would fail.
  parent.plantKind[1] = parent.plantKind[0];
  parent.leafKind[1] = parent.leafKind[0];
  parent.rootKind[1] = parent.rootKind[0];
  // Nonzero here so that the zeros expected of the child show that energy and age are not
  // inherited.
  parent.energy = 9;
  parent.age = 50;
  for (int draw = 0; draw < 20; ++draw) {
    const Plant child = PlantSystem::Crossover(parent, parent);
    EXPECT_EQ(child.plantKind[0], parent.plantKind[0]);
    EXPECT_EQ(child.leafKind[0], parent.leafKind[0]);
    EXPECT_EQ(child.rootKind[0], parent.rootKind[0]);
    EXPECT_EQ(child.seedKind, parent.seedKind);
    for (int i = 0; i < 6; ++i) {
      // Averaging a value with itself gives it back exactly, so equality holds without a
      // tolerance.
      EXPECT_EQ(child.seedWeights[i], parent.seedWeights[i]);
      EXPECT_EQ(child.seedBiases[i], parent.seedBiases[i]);
      EXPECT_EQ(child.carriedSeedWeights[i], 0.0f);
      EXPECT_EQ(child.carriedSeedBiases[i], 0.0f);
    }
    EXPECT_EQ(child.carriedSeedKind, 0);
    EXPECT_EQ(child.volume, 0.1f);
    EXPECT_EQ(child.energy, 0.0f);
    EXPECT_EQ(child.age, 0.0f);
  }
}

TEST(PlantGenetics, CrossoverExpressesEitherParentAndAveragesTheDecision) {
  platform::Srand(11);
  Plant parent, mate;
  // Each parent has the same kind in both slots, so a child with one allele of each sums to 1 + 3
  // = 4, while two from one parent would give 2 or 6.
  parent.plantKind[0] = parent.plantKind[1] = 1;
  mate.plantKind[0] = mate.plantKind[1] = 3;
  parent.seedWeights[2] = 1;
  mate.seedWeights[2] = -0.5f;
  bool sawParent = false, sawMate = false;
  for (int draw = 0; draw < 64; ++draw) {
    const Plant child = PlantSystem::Crossover(parent, mate);
    sawParent = sawParent || child.plantKind[0] == 1;
    sawMate = sawMate || child.plantKind[0] == 3;
    // One allele of each parent.
    EXPECT_EQ(child.plantKind[0] + child.plantKind[1], 4);
    // The decision is averaged, not drawn: (1 - 0.5) / 2 = 0.25 on each draw, whichever kind is
    // expressed.
    EXPECT_EQ(child.seedWeights[2], 0.25f);
  }
  EXPECT_TRUE(sawParent);
  EXPECT_TRUE(sawMate);
}

}  // namespace
