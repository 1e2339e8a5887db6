// Plants of the shipped world, updated as the game's slow and fast frames
// update them (every 30th frame: three seconds at 0.1 s frames, half a
// second at 60 frames a second): they come up as seeds at a steady pace,
// live past their first update and turn into trees as they grow.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>

#include "tests/world/shipped/shipped_world.h"
#include "world/environment/plant_system.h"
#include "world/model_component.h"
#include "world/plant.h"

namespace shipped_world {
namespace {

using namespace std::chrono_literals;

class ShippedPlantsTest : public ShippedWorldTest {
 protected:
  // `count` plant updates of `dt` over the whole world, each applied by
  // the next due tick, the last one finished.
  void Update(double dt, int count) {
    auto plants = world.System<world::PlantSystem>("PlantSystem");
    RegionManager& regions = world.Regions();
    for (int k = 0; k < count; ++k) plants->UpdateRegions(dt, regions.GetAllRegions());
    world_test::RunWithin(60s, "the last plant update", [&] { plants->FinishUpdate(); });
  }

  // The plants' looks against their growth: a seed shows its seed, a grown
  // plant its tree. Returns how many show a tree.
  int CheckLooks() {
    int trees = 0;
    world.ForEach<world::Model, world::Plant>([&](const auto& entity) {
      const world::Plant& plant = entity.template Get<world::Plant>();
      const world::Model& model = entity.template Get<world::Model>();
      if (world::PlantSystem::IsSeed(plant)) {
        EXPECT_EQ(model.assetSource, 0) << "plant " << plant.id << " of volume " << plant.volume;
      } else {
        EXPECT_EQ(model.assetSource, 1) << "plant " << plant.id << " of volume " << plant.volume;
        ++trees;
      }
    });
    return trees;
  }
};

TEST_F(ShippedPlantsTest, PlantsComeUpAtTheirPaceAsSeedsAndLivePastTheirFirstUpdate) {
  auto plants = world.System<world::PlantSystem>("PlantSystem");
  ASSERT_NE(plants, nullptr);
  ASSERT_TRUE(plants->IsGenetic());
  const int limit = world::PlantSystem::kPlantsPerRegion * static_cast<int>(world.Regions().GetAllRegions().size());

  struct Pace {
    double dt;
    int updates;
  };
  for (const Pace pace : {Pace{3.0, 20}, Pace{0.5, 40}}) {
    SCOPED_TRACE("updates of " + std::to_string(pace.dt) + " s");
    const world::PlantSystem::LifeCounts before = plants->GetLifeCounts();
    Update(pace.dt, pace.updates);
    const world::PlantSystem::LifeCounts after = plants->GetLifeCounts();
    // The limit over a lifespan of 200 s, whatever the length of the updates.
    const double expected = limit * pace.dt * pace.updates / 200.0;
    EXPECT_NEAR(static_cast<double>(after.born - before.born), expected, 1.0);
    EXPECT_EQ(after.diedInFirstUpdate, 0u);
    EXPECT_LE(after.Died() - before.Died(), (after.born - before.born) / 100)
        << "drowned " << after.drowned << ", dried out " << after.driedOut << ", shaded " << after.shaded
        << ", starved " << after.starved;
  }
  EXPECT_GT(CheckLooks(), 1000);
}

// A plant's look changes with its growth and once more when it first makes
// seeds: a tree that shows seeds shows them at every later update until it
// dies, and never goes back to its plain model.
TEST_F(ShippedPlantsTest, ATreeShowingSeedsKeepsThemUntilItDies) {
  std::map<std::uint32_t, bool> seeded;
  int withSeeds = 0, lost = 0, seen = 0;
  for (int update = 0; update < 12; ++update) {
    Update(3.0, 1);
    world.ForEach<world::Model, world::Plant>([&](const auto& entity) {
      const world::Plant& plant = entity.template Get<world::Plant>();
      if (world::PlantSystem::IsSeed(plant)) return;
      const bool hasSeeds = std::get<3>(world::PlantSystem::KeyOf(plant));
      const auto [at, first] = seeded.try_emplace(plant.id, hasSeeds);
      ++seen;
      withSeeds += hasSeeds ? 1 : 0;
      if (first) return;
      if (!hasSeeds && at->second && ++lost <= 5) {
        ADD_FAILURE() << "plant " << plant.id << " of age " << plant.age << " dropped its seeds unsown";
      }
      at->second = hasSeeds;
    });
  }
  EXPECT_EQ(lost, 0);
  EXPECT_GT(withSeeds, seen / 2) << "trees make seeds as they grow";
  EXPECT_GT(seen, 10000);
}

}  // namespace
}  // namespace shipped_world
