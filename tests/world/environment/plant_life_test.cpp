#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "core/numeric.h"
#include "tests/world/environment/plant_test_support.h"
#include "world/deferred_tasks.h"

namespace {

using namespace std::chrono_literals;
using world::Plant;
using world::PlantSystem;

class PlantLife : public plant_test::PlantTest {
 protected:
  void SetUp() override { MakePlantWorld(64, 32); }

  // A grown kind-0 plant (it never grows) with needles and root kind 1.
  static Plant Steady() {
    Plant plant;
    plant.plantKind[0] = 0;
    plant.leafKind[0] = 0;
    plant.rootKind[0] = 1;
    plant.volume = 2;
    plant.energy = 10;
    plant.seedOrigin = 2;
    return plant;
  }

  // One plant step of the plant at (x, z), with the snapshot tree holding
  // the plant and `neighbours`.
  std::vector<uint32_t> Step(Plant& plant, float x, float z, double dt, const std::vector<Plant>& neighbours = {}) {
    auto update = MakeUpdate(Regions().GetAllRegions(), dt);
    update.tree->Insert(plant, {x, z});
    for (const Plant& other : neighbours) update.tree->Insert(other, {x + 0.01f, z});
    plants->StepPlant(update, plant, {x, 10, z});
    return update.dead;
  }
};

TEST_F(PlantLife, SubmergedPlantNeitherGrowsNorSeedsAndDies) {
  Vertex(20, 20).waterDepth = 0.5f;
  Plant plant = Steady();
  plant.id = 7;
  plant.plantKind[0] = 3;
  const Plant before = plant;
  EXPECT_EQ(Step(plant, 20, 20, 0.5), std::vector<uint32_t>{7});
  EXPECT_EQ(plant.volume, before.volume);
  EXPECT_EQ(plant.energy, before.energy);
  EXPECT_EQ(plant.seedEnergy, 0.0f);
  EXPECT_EQ(plant.age, 0.5f);
}

TEST_F(PlantLife, NeighbourOfEqualVolumeShadesThePlant) {
  Plant lit = Steady();
  lit.id = 1;
  Plant shaded = lit;
  Plant other = lit;
  other.id = 2;
  Plant smaller = other;
  smaller.volume = 1;
  Step(lit, 20, 20, 0.5, {smaller});
  Step(shaded, 20, 20, 0.5, {other});
  // Upkeep alone for the shaded plant: 10 - 2 x 0.015 x 0.5.
  EXPECT_NEAR(shaded.energy + shaded.seedEnergy, 10 - 0.015f, 1e-5f);
  // Light 2 (1 / dt), water 1: the needles' bell at 0 degrees x volume x 1 x dt.
  const float gain = Gaussian(0, 1, 5, 4) * 2 * 1 * 0.5f;
  EXPECT_NEAR(lit.energy + lit.seedEnergy, 10 - 0.015f + gain, 1e-5f);
}

TEST_F(PlantLife, WaterIntakeByRootKind) {
  Plant deep = Steady();
  deep.energy = 0.5f;
  Step(deep, 20, 20, 0.5);
  EXPECT_GE(deep.water, 1.0f);
  Plant shallow = Steady();
  shallow.rootKind[0] = 0;
  shallow.energy = 5;
  Step(shallow, 20, 20, 0.5);
  EXPECT_EQ(shallow.water, 0.0f);
  // No water, no light energy: upkeep alone.
  EXPECT_NEAR(shallow.energy + shallow.seedEnergy, 5 - 0.015f, 1e-6f);
}

TEST_F(PlantLife, SurplusGoesToSeedsLeavingHalfTheVolume) {
  Plant plant = Steady();
  plant.seedKind = 0;
  Step(plant, 20, 20, 0.5);
  EXPECT_NEAR(plant.energy, plant.volume * 0.5f, 1e-6f);
  EXPECT_GT(plant.seedEnergy, 8.0f);
  EXPECT_EQ(plant.seedCount, 8);
  // Seeding probability 0: the seeds stay pending.
  EXPECT_EQ(PlantSystem::kSeedingProbability, 0.0f);
}

TEST_F(PlantLife, GrowthStopsAtTheKindsMaximumAndKindZeroNeverGrows) {
  Plant plant = Steady();
  plant.plantKind[0] = 2;
  plant.volume = 4.99f;
  plant.energy = 100;
  Step(plant, 20, 20, 1.0);
  EXPECT_LE(plant.volume, 5.0f);
  EXPECT_NEAR(plant.volume, 5.0f, 1e-5f);
  Plant stunted = Steady();
  stunted.energy = 100;
  Step(stunted, 20, 20, 1.0);
  EXPECT_EQ(stunted.volume, 2.0f);
}

TEST_F(PlantLife, DeathAtAgeTwoHundredOrOnAnEnergyDeficit) {
  Plant old = Steady();
  old.id = 3;
  old.age = 199.75f;
  EXPECT_EQ(Step(old, 20, 20, 0.25), std::vector<uint32_t>{3});
  Plant starving = Steady();
  starving.id = 4;
  starving.rootKind[0] = 0;
  starving.energy = 0.001f;
  EXPECT_EQ(Step(starving, 20, 20, 0.5), std::vector<uint32_t>{4});
  Plant healthy = Steady();
  EXPECT_TRUE(Step(healthy, 20, 20, 0.5).empty());
}

TEST_F(PlantLife, NewPlantDeclinesWetShallowAndCrowdedSpots) {
  auto update = MakeUpdate(Regions().GetAllRegions(), 0.5);
  Plant tree = Steady();
  tree.plantKind[0] = 3;  // crown 2.8794
  Vertex(10, 10).waterDepth = 0.01f;
  EXPECT_FALSE(plants->NewPlant(update, tree, {10.5f, 10, 10.5f}));
  for (int x = 40; x <= 41; ++x) {
    for (int z = 40; z <= 41; ++z) Vertex(x, z).layers[world::kDirt].amount = 0;
  }
  EXPECT_FALSE(plants->NewPlant(update, tree, {40.5f, 10, 40.5f}));
  EXPECT_TRUE(plants->NewPlant(update, tree, {20, 10, 20}));
  EXPECT_FALSE(plants->NewPlant(update, Steady(), {22.5f, 10, 20}));  // inside the new crown
  EXPECT_TRUE(plants->NewPlant(update, Steady(), {23, 10, 20}));
  EXPECT_EQ(Regions().deferredTasks.Size(), 2u);
  world_test::RunWithin(10s, "the deferred tasks", [this] { world::RunDeferredTasks(Regions().deferredTasks); });
  ComponentView<world::Position, world::Plant> made(
      Regions().typeTable.Bit<world::Position>() | Regions().typeTable.Bit<world::Plant>(), Regions().GetAllRegions());
  Regions().CollectView(made, 0, false);
  ASSERT_EQ(made.Count(), 2u);
  for (const auto& entity : made) {
    const auto& position = entity.Get<world::Position>();
    const float expected = entity.Get<Plant>().plantKind[0] == 3 ? 2.0f / 100.0f : 1.0f;
    EXPECT_FLOAT_EQ(position.scale.x, expected);
  }
}

TEST_F(PlantLife, DeadPlantsGoWithTheDeferredTasks) {
  Vertex(10, 10).waterDepth = 1;
  Plant drowning = Steady();
  drowning.volume = 3;  // out of the seed stage
  const uint32_t id = AddPlant(drowning, 10, 10);
  auto update = MakeUpdate(Regions().GetAllRegions(), 0.5);
  update.maxPlants = 0;  // no top-up
  world_test::RunWithin(10s, "a plant update", [&] { plants->UpdatePlants(update); });
  EXPECT_EQ(update.dead, std::vector<uint32_t>{id});
  EXPECT_TRUE(ReadPlant(id)) << "removed inside the update's locks";
  world_test::RunWithin(10s, "the deferred tasks", [this] { world::RunDeferredTasks(Regions().deferredTasks); });
  EXPECT_FALSE(ReadPlant(id));
}

TEST_F(PlantLife, TopUpOnlyOnDryLandAndEndsUnderTheSea) {
  auto update = MakeUpdate({RegionAt(*valley, 0, 0)}, 0.5);
  world_test::RunWithin(20s, "a plant update", [&] { plants->UpdatePlants(update); });
  EXPECT_GT(update.count, 100);
  EXPECT_LE(update.count, 101);
  for (auto& column : terrain->GetWholeWorldMap()->samples) {
    for (auto& v : column) v.height = -5;
  }
  auto drowned = MakeUpdate({RegionAt(*valley, 1, 1)}, 0.5);
  world_test::RunWithin(20s, "a plant update under the sea", [&] { plants->UpdatePlants(drowned); });
  EXPECT_EQ(drowned.count, 0);
}

}  // namespace
