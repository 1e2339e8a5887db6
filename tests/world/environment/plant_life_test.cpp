#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <tuple>
#include <vector>

#include "core/numeric.h"
#include "platform/random.h"
#include "tests/world/environment/plant_test_support.h"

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

  uint64_t PlantCount() {
    ComponentView<world::Position, Plant> view(
        Regions().typeTable.Bit<world::Position>() | Regions().typeTable.Bit<Plant>(), Regions().GetAllRegions());
    Regions().CollectView(view, 0, false);
    return view.Count();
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

// A plant stepped from birth until it dies, in updates of dt.
struct Lived {
  float ageAtDeath = 0;
  float mostVolume = 0;
  int updates = 0;
};

// The same plants live the same life in updates of half a second and of
// three seconds (a tenth of a second's frames, every 30th frame).
TEST_F(PlantLife, APlantLivesTheSameLifeInShortAndLongUpdates) {
  struct Case {
    const char* what;
    int kind, leaf, root;
    float energy;
    float dirt;  // soil depth under it
    float waterNearby;  // within its drinking radius, not under it
  };
  const Case cases[] = {
      {"a tree suited to the air, deep roots: full grown", 3, 0, 1, 0.05f, 2, 0},
      {"shallow roots by a trickle of water: a slow start, never full grown", 2, 0, 0, 0.1f, 2, 0.0005f},
      {"shallow soil: growth stops where the roots reach stone", 1, 0, 1, 0.05f, 0.25f, 0},
      {"leaves for warmer air: lives on its reserve, then starves", 3, 2, 1, 0.05f, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int x = 17; x <= 23; ++x) {
      for (int z = 17; z <= 23; ++z) Vertex(x, z).layers[world::kDirt].amount = c.dirt;
    }
    Vertex(23, 20).waterDepth = c.waterNearby;
    const auto live = [&](double dt) {
      Plant plant;
      plant.id = 9;
      plant.plantKind[0] = c.kind;
      plant.leafKind[0] = c.leaf;
      plant.rootKind[0] = c.root;
      plant.volume = 0.1f;
      plant.energy = c.energy;
      Lived lived;
      while (lived.updates < 10000) {
        ++lived.updates;
        const bool died = !Step(plant, 20, 20, dt).empty();
        lived.mostVolume = std::max(lived.mostVolume, plant.volume);
        if (died) break;
      }
      lived.ageAtDeath = plant.age;
      return lived;
    };
    const Lived shortUpdates = live(0.5);
    const Lived longUpdates = live(3.0);
    EXPECT_NEAR(longUpdates.ageAtDeath, shortUpdates.ageAtDeath, shortUpdates.ageAtDeath * 0.1f)
        << "died after " << shortUpdates.updates << " and " << longUpdates.updates << " updates";
    EXPECT_NEAR(longUpdates.mostVolume, shortUpdates.mostVolume, shortUpdates.mostVolume * 0.1f);
    EXPECT_GT(shortUpdates.updates, 1) << "died in its first update";
  }
}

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
  lit.water = 5;  // more than it can use
  Plant shaded = lit;
  Plant other = lit;
  other.id = 2;
  Plant smaller = other;
  smaller.volume = 1;
  Step(lit, 20, 20, 0.5, {smaller});
  Step(shaded, 20, 20, 0.5, {other});
  // Upkeep alone for the shaded plant: 10 - 2 x 0.015 x 0.5.
  EXPECT_NEAR(shaded.energy + shaded.seedEnergy, 10 - 0.015f, 1e-5f);
  // Light 1 a second: the needles' bell at 0 degrees x volume x dt.
  const float gain = Gaussian(0, 1, 5, 4) * 2 * 0.5f;
  EXPECT_NEAR(lit.energy + lit.seedEnergy, 10 - 0.015f + gain, 1e-5f);
}

TEST_F(PlantLife, WaterIntakeByRootKind) {
  // Deep roots find a unit of water a second anywhere, shallow ones only
  // the water around.
  for (const double dt : {0.5, 3.0}) {
    Plant deep = Steady();
    deep.energy = 0.5f;
    Step(deep, 20, 20, dt);
    EXPECT_FLOAT_EQ(deep.water, static_cast<float>(dt));
  }
  Vertex(22, 20).waterDepth = 0.25f;  // within 4, not under it
  Plant byThePond = Steady();
  Step(byThePond, 20, 20, 2.0);
  EXPECT_FLOAT_EQ(byThePond.water, 2 * (1 + 0.25f));
  Vertex(22, 20).waterDepth = 0;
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

// Seeds made stay pending until sown: a plant that wants to seed and sows
// none (seeding probability 0), with mates around or none, keeps its seeds
// and so its seeded look; only the energy put aside for them goes.
TEST_F(PlantLife, PendingSeedsStayUntilSown) {
  Plant seeding = Steady();
  seeding.id = 1;
  seeding.seedKind = 0;
  seeding.water = 5;
  Step(seeding, 20, 20, 0.5);
  ASSERT_EQ(seeding.seedCount, 8);
  ASSERT_FALSE(seeding.WantsToSeed());
  const PlantSystem::AppearanceKey seeded = PlantSystem::KeyOf(seeding);
  ASSERT_TRUE(std::get<3>(seeded));

  Plant mate = Steady();
  mate.id = 2;
  mate.energy = 5;  // above its reserve of 1
  struct Case {
    const char* what;
    float wish;  // bias of the seeding decision
    std::vector<Plant> around;
    bool seedingStep;
  };
  const Case cases[] = {
      {"wants to seed, a mate near", 1, {mate}, true},
      {"wants to seed, no mate", 1, {}, true},
      {"does not want to", -1, {mate}, false},
      {"wants to seed again", 1, {mate}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    seeding.seedBiases[0] = c.wish;
    // Starved of light for this step: no new surplus, so no new seeds.
    seeding.energy = seeding.volume * 0.5f;
    seeding.water = 0;
    seeding.rootKind[0] = 0;
    const float energyBefore = seeding.seedEnergy;
    ASSERT_GT(energyBefore, 0.0f);
    Step(seeding, 40, 40, 0.5, c.around);
    EXPECT_EQ(seeding.seedCount, 8);
    EXPECT_EQ(PlantSystem::KeyOf(seeding), seeded);
    EXPECT_EQ(seeding.seedEnergy, c.seedingStep ? 0.0f : energyBefore);
    seeding.seedEnergy = 1;  // aside for the next case
  }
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
  // Dry under it, but water within a unit would drown it at once.
  EXPECT_FALSE(plants->NewPlant(update, tree, {9.5f, 10, 10.5f}));
  for (int x = 40; x <= 41; ++x) {
    for (int z = 40; z <= 41; ++z) Vertex(x, z).layers[world::kDirt].amount = 0;
  }
  EXPECT_FALSE(plants->NewPlant(update, tree, {40.5f, 10, 40.5f}));
  EXPECT_TRUE(plants->NewPlant(update, tree, {20, 10, 20}));
  Plant bush = tree;
  bush.plantKind[0] = 1;
  EXPECT_FALSE(plants->NewPlant(update, bush, {22.5f, 10, 20}));  // inside the new crown
  EXPECT_TRUE(plants->NewPlant(update, bush, {23, 10, 20}));
  EXPECT_EQ(update.born.size(), 2u);
  EXPECT_EQ(PlantCount(), 0u) << "made only when the update is applied";
  world_test::RunWithin(10s, "applying the update", [&] { plants->ApplyUpdate(update); });
  ComponentView<world::Position, world::Plant> made(
      Regions().typeTable.Bit<world::Position>() | Regions().typeTable.Bit<world::Plant>(), Regions().GetAllRegions());
  Regions().CollectView(made, 0, false);
  ASSERT_EQ(made.Count(), 2u);
  for (const auto& entity : made) {
    const auto& position = entity.Get<world::Position>();
    // Past their seed stage: their trees, by volume over maximum volume.
    const float expected = entity.Get<Plant>().plantKind[0] == 3 ? 2.0f / 100.0f : 2.0f / 10.0f;
    EXPECT_FLOAT_EQ(position.scale.x, expected);
  }
}

// A seed does not come up where it would only wither: leaves made for
// warmer air (the valley's air reads 0 degrees), or shallow roots on dry
// ground. One that comes up brings the reserve of its volume.
TEST_F(PlantLife, NewPlantDeclinesPlacesThePlantCouldNotLiveIn) {
  auto update = MakeUpdate(Regions().GetAllRegions(), 0.5);
  Plant seed;
  seed.plantKind[0] = 2;
  seed.volume = 0.1f;
  seed.seedOrigin = 1;
  Plant warm = seed;
  warm.leafKind[0] = 1;
  warm.rootKind[0] = 1;
  Plant shallow = seed;
  shallow.leafKind[0] = 0;
  shallow.rootKind[0] = 0;
  EXPECT_FALSE(plants->NewPlant(update, warm, {10, 10, 10}));
  EXPECT_FALSE(plants->NewPlant(update, shallow, {10, 10, 10}));
  // Nor where it could not grow out of its seed: a kind that never grows,
  // or soil too thin for the roots of a plant past its seed stage (a
  // tuber's ends at volume 1, radius 0.62: deep roots reach 0.31).
  Plant deep = shallow;
  deep.rootKind[0] = 1;
  Plant dud = deep;
  dud.plantKind[0] = 0;
  EXPECT_FALSE(plants->NewPlant(update, dud, {30, 10, 30}));
  for (int x = 50; x <= 51; ++x) {
    for (int z = 50; z <= 51; ++z) Vertex(x, z).layers[world::kDirt].amount = 0.25f;
  }
  EXPECT_FALSE(plants->NewPlant(update, deep, {50.5f, 10, 50.5f}));
  Vertex(13, 10).waterDepth = 0.1f;  // within its roots' reach
  EXPECT_TRUE(plants->NewPlant(update, shallow, {10, 10, 10}));
  EXPECT_TRUE(plants->NewPlant(update, deep, {30, 10, 30}));
  world_test::RunWithin(10s, "applying the update", [&] { plants->ApplyUpdate(update); });
  ComponentView<world::Position, Plant> made(
      Regions().typeTable.Bit<world::Position>() | Regions().typeTable.Bit<Plant>(), Regions().GetAllRegions());
  Regions().CollectView(made, 0, false);
  ASSERT_EQ(made.Count(), 2u);
  for (const auto& entity : made) EXPECT_FLOAT_EQ(entity.Get<Plant>().energy, 0.05f);
}

// An update's dead and new plants leave and enter the world when its
// results are applied, not while it lives its copies: the new ones then
// get their ids, in the order they were admitted.
TEST_F(PlantLife, DeadAndNewPlantsChangeTheWorldWhenTheUpdateIsApplied) {
  Vertex(10, 10).waterDepth = 1;
  Plant drowning = Steady();
  drowning.volume = 3;  // out of the seed stage
  const uint32_t id = AddPlant(drowning, 10, 10);
  // 40 plants over 200 s: 4 come up in 20 s.
  auto update = plants->PrepareUpdate(Regions().GetAllRegions(), 40, 20.0);
  world_test::RunWithin(10s, "a plant's life", [&] {
    plants->GatherPlants(update);
    plants->LivePlants(update);
  });
  EXPECT_EQ(update.dead, std::vector<uint32_t>{id});
  EXPECT_TRUE(ReadPlant(id)) << "removed while the update lived its copies";
  ASSERT_FALSE(update.born.empty()) << "the top-up admitted no plant";
  EXPECT_EQ(PlantCount(), 1u);
  const uint32_t next = Regions().entityIds.Count() + 1;
  world_test::RunWithin(10s, "applying the update", [&] { plants->ApplyUpdate(update); });
  EXPECT_FALSE(ReadPlant(id));
  for (std::size_t k = 0; k < update.born.size(); ++k) {
    const auto made = Regions().GetProxy<world::Position, Plant>(next + static_cast<uint32_t>(k));
    ASSERT_TRUE(made) << "born " << k;
    EXPECT_EQ(made->Get<world::Position>().position.x, update.born[k].at.x) << "born " << k;
    EXPECT_EQ(made->Get<world::Position>().position.z, update.born[k].at.z) << "born " << k;
  }
  EXPECT_EQ(PlantCount(), update.born.size());
}

// New plants come up at the pace that fills the limit over a lifespan,
// whatever the length of the updates, up to the limit and on dry land only.
TEST_F(PlantLife, TopUpFillsTheLimitOverALifespanOnDryLandOnly) {
  const world::RegionSet one = {RegionAt(*valley, 0, 0)};
  const auto born = [this, &one](double dt, int updates, int limit = 100) {
    uint64_t before = plants->GetLifeCounts().born;
    for (int k = 0; k < updates; ++k) {
      auto update = MakeUpdate(one, dt);
      update.maxPlants = limit;
      // Each on a thread of its own, whose random numbers start anew.
      const auto seed = static_cast<unsigned>(plants->GetLifeCounts().updates + 1);
      world_test::RunWithin(20s, "a plant update", [&] {
        platform::Srand(seed);
        plants->UpdatePlants(update);
      });
      EXPECT_LE(update.count, limit + 1);
    }
    return plants->GetLifeCounts().born - before;
  };
  // 100 plants a region over 200 s: 10 in 20 s, in one update or forty.
  EXPECT_EQ(born(20.0, 1), 10u);
  EXPECT_EQ(born(0.5, 40), 10u);
  // With 20 there and room for 3 more (the count may pass the limit by
  // one), the gap is filled and no more.
  EXPECT_EQ(born(60.0, 1, 23), 4u);
  const auto alive = [this] {
    ComponentView<world::Position, Plant> view(
        Regions().typeTable.Bit<world::Position>() | Regions().typeTable.Bit<Plant>(), Regions().GetAllRegions());
    Regions().CollectView(view, 0, false);
    return view.Count();
  };
  EXPECT_LE(alive(), 24u);
  born(60.0, 1, 23);
  EXPECT_LE(alive(), 24u);

  for (auto& column : terrain->GetWholeWorldMap()->samples) {
    for (auto& v : column) v.height = -5;
  }
  const uint64_t bornOnLand = plants->GetLifeCounts().born;
  auto drowned = MakeUpdate({RegionAt(*valley, 1, 1)}, 200);
  world_test::RunWithin(20s, "a plant update under the sea", [&] { plants->UpdatePlants(drowned); });
  EXPECT_EQ(plants->GetLifeCounts().born, bornOnLand);
}

}  // namespace
