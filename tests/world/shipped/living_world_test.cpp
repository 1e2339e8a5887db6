// A new world made from the shipped data lives: agents appear, walk and
// eat, evolution records its fitness, plants grow and new ones come up,
// and the food lies on the ground where the agents meet it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "assets/manager/asset_manager.h"
#include "geometry/cmf.h"
#include "geometry/collision_model.h"
#include "tests/world/shipped/shipped_world.h"
#include "world/agent.h"
#include "world/agents/agent_food_system.h"
#include "world/agents/ai_system.h"
#include "world/agents/game_asset.h"
#include "world/ai_component.h"
#include "world/deferred_tasks.h"
#include "world/interaction.h"
#include "world/environment/plant_system.h"
#include "world/model_component.h"
#include "world/plant.h"
#include "world/player_component.h"
#include "world/terrain/terrain_system.h"

namespace shipped_world {
namespace {

using platform::math::float3;

struct AgentTrack {
  float3 first{};
  float3 last{};
  int samples = 0;
  double foodEaten = 0;
};

// What the world showed at the samples of a run.
struct Life {
  int samples = 0;
  std::map<std::uint32_t, AgentTrack> agents;
  std::size_t mostAgentsAtOnce = 0;
  // Agents within kInSight of the player: the most at one sample, and the
  // samples that saw at least one.
  std::size_t mostAgentsInSight = 0;
  int samplesWithAgentsInSight = 0;
  std::map<std::uint32_t, float> plantVolumes;  // at the first sample each plant was seen in
  std::size_t plantsAtStart = 0;
  int firstPlantSample = -1;  // the first sample that saw a plant
  std::set<std::uint32_t> newPlants;  // first seen in a later sample
  std::size_t plantsAtEnd = 0;
  std::set<std::uint32_t> grownPlants;
  std::set<std::uint32_t> foodAtStart;
  std::set<std::uint32_t> foodAtEnd;
};

float Horizontal(float3 a, float3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

// How far from the player an agent still shows as more than a dot.
constexpr float kInSight = 100.0f;

class LivingWorldTest : public ShippedWorldTest {
 protected:
  LivingWorldTest() : sphere(world::GameAssetId("sphere")) {}

  // Food spheres: exactly Position, Collision and Model, drawn as the
  // game's "sphere".
  template <typename Visit>
  void ForEachFood(Visit visit) {
    const auto& types = world.Regions().typeTable;
    const std::uint64_t food = types.Bit<world::Position>() | types.Bit<world::Collision>() | types.Bit<world::Model>();
    world.ForEach<world::Model>([&](const auto& entity) {
      const world::Model& model = entity.template Get<world::Model>();
      if (entity.Mask() == food && model.modelAssetId == sphere && model.assetSource == 0) {
        visit(entity.template Get<world::Position>());
      }
    });
  }

  std::set<std::uint32_t> FoodIds() {
    std::set<std::uint32_t> ids;
    ForEachFood([&](const world::Position& at) { ids.insert(at.id); });
    return ids;
  }

  // The food whose collision model's lowest point is farther than 0.05
  // from the ground under its position, as text; empty when none.
  std::string FloatingFood() {
    const auto model = AssetManager::Instance()->GetModelById(sphere, AssetManager::kGameSource);
    if (!model || !model->GetCollisionModel()) return "the food model has no collision volumes";
    const auto bounds = model->GetCollisionModel()->GetBounds();
    const auto terrain = world.System<world::TerrainSystem>("TerrainSystem");
    const world::RegionSet all = world.Regions().GetAllRegions();
    terrain->AcquireRegions(all);
    std::string floating;
    int count = 0;
    ForEachFood([&](const world::Position& at) {
      const float lowest = at.position.y + (bounds.center.y - bounds.extents.y) * at.scale.y;
      const float ground = terrain->GetHeight(at.position.x, at.position.z);
      if (!(std::fabs(lowest - ground) <= 0.05f) && ++count <= 3) {
        floating += " food " + std::to_string(at.id) + " lowest " + std::to_string(lowest) + " over ground " +
                    std::to_string(ground) + ";";
      }
    });
    terrain->ReleaseRegions(all);
    return count == 0 ? "" : std::to_string(count) + " floating:" + floating;
  }

  void Sample(Life& life) {
    float3 player{};
    world.ForEach<world::Player>([&](const auto& entity) { player = entity.template Get<world::Position>().position; });
    std::size_t agentsNow = 0, inSight = 0;
    world.ForEach<world::Agent, world::AI>([&](const auto& entity) {
      const world::Position& at = entity.template Get<world::Position>();
      if (Horizontal(at.position, player) <= kInSight) ++inSight;
      AgentTrack& track = life.agents[at.id];
      if (track.samples++ == 0) track.first = at.position;
      track.last = at.position;
      track.foodEaten = entity.template Get<world::AI>().foodEaten;
      ++agentsNow;
    });
    life.mostAgentsAtOnce = std::max(life.mostAgentsAtOnce, agentsNow);
    life.mostAgentsInSight = std::max(life.mostAgentsInSight, inSight);
    if (inSight > 0) ++life.samplesWithAgentsInSight;
    const int sample = life.samples++;
    std::size_t plantsNow = 0;
    world.ForEach<world::Plant>([&](const auto& entity) {
      const std::uint32_t id = entity.template Get<world::Position>().id;
      const float volume = entity.template Get<world::Plant>().volume;
      if (life.firstPlantSample < 0) life.firstPlantSample = sample;
      const auto [seen, isNew] = life.plantVolumes.emplace(id, volume);
      if (isNew && sample > life.firstPlantSample) life.newPlants.insert(id);
      if (volume > seen->second) life.grownPlants.insert(id);
      ++plantsNow;
    });
    if (sample == 0) life.plantsAtStart = plantsNow;
    life.plantsAtEnd = plantsNow;
  }

  // `seconds` of play in updates of `elapsed`, sampled once a simulated second.
  Life Play(double elapsed, double seconds) {
    Life life;
    life.foodAtStart = FoodIds();
    Sample(life);
    const int perSample = static_cast<int>(std::lround(1.0 / elapsed));
    const int samples = static_cast<int>(std::lround(seconds));
    for (int s = 0; s < samples; ++s) {
      world.Tick(elapsed, perSample);
      Sample(life);
    }
    life.foodAtEnd = FoodIds();
    return life;
  }

  // Plays `seconds` in updates of `elapsed` and checks that the world lives.
  void ExpectLifeOver(double elapsed, double seconds) {
    ASSERT_GE(sphere, 0);
    EXPECT_EQ(FloatingFood(), "") << "as generated";
    const Life life = Play(elapsed, seconds);
    EXPECT_EQ(world.Having<world::Player>().size(), 1u) << "the player is gone";
    SCOPED_TRACE("most agents at once " + std::to_string(life.mostAgentsAtOnce) + ", agents seen " +
                 std::to_string(life.agents.size()) + ", plants at the end " + std::to_string(life.plantsAtEnd) +
                 ", most agents in the player's sight " + std::to_string(life.mostAgentsInSight) + ", in " +
                 std::to_string(life.samplesWithAgentsInSight) + " of " + std::to_string(life.samples) + " samples");

    // Agents come, and most of those seen twice or more walk away from where
    // they were first seen.
    EXPECT_GT(life.mostAgentsAtOnce, 10u);
    int tracked = 0, travelled = 0;
    double eaten = 0;
    for (const auto& [id, track] : life.agents) {
      eaten += track.foodEaten;
      if (track.samples < 2) continue;
      ++tracked;
      if (Horizontal(track.first, track.last) > 0.5f) ++travelled;
    }
    ASSERT_GT(tracked, 20);
    EXPECT_GT(travelled, tracked * 8 / 10) << travelled << " of " << tracked << " agents travelled";
    EXPECT_GT(eaten, 0.0) << "no agent ate";

    // A player who stays at the spawn point sees agents most of the time
    // (with agents set down anywhere in the map, one now and then).
    EXPECT_GE(life.mostAgentsInSight, 5u);
    EXPECT_GT(life.samplesWithAgentsInSight, life.samples / 2);

    // Eaten food is taken away and replaced one for one.
    std::size_t taken = 0, placed = 0;
    for (std::uint32_t id : life.foodAtStart) taken += life.foodAtEnd.contains(id) ? 0 : 1;
    for (std::uint32_t id : life.foodAtEnd) placed += life.foodAtStart.contains(id) ? 0 : 1;
    EXPECT_GT(taken, 0u);
    EXPECT_GT(placed, 0u);
    EXPECT_NEAR(static_cast<double>(life.foodAtEnd.size()), static_cast<double>(life.foodAtStart.size()), 3.0);
    EXPECT_EQ(FloatingFood(), "") << "after " << placed << " were placed anew";

    // Each evolution step adds to the fitness series once agents have aged.
    const auto ai = world.System<world::AiSystem>("AiSystem");
    ASSERT_NE(ai, nullptr);
    EXPECT_GT(ai->GetState().fitness.points.size(), 1u);

    // A new world has no living plant yet: they come up, grow, and new
    // ones keep coming up.
    EXPECT_EQ(life.plantsAtStart, 0u);
    EXPECT_GT(life.plantsAtEnd, 1000u);
    EXPECT_GT(life.grownPlants.size(), 100u);
    EXPECT_GT(life.newPlants.size(), 100u);
  }

  const std::int32_t sphere;
};

// Each pace a suite of its own, so that they run side by side.
using LivingWorldInTenthsTest = LivingWorldTest;
using LivingWorldInSixtiethsTest = LivingWorldTest;

TEST_F(LivingWorldInTenthsTest, AgentsWalkAndEatPlantsGrowFoodLiesOnTheGround) { ExpectLifeOver(0.1, 120); }

TEST_F(LivingWorldInSixtiethsTest, AgentsWalkAndEatPlantsGrowFoodLiesOnTheGround) { ExpectLifeOver(0.016, 45); }

// Close World and Continue: the agents and plants are as they were, and
// the agents walk on.
TEST_F(LivingWorldTest, AfterCloseAndContinueAgentsAndPlantsGoOnFromWhereTheyWere) {
  world.Tick(0.1, 300);
  // What is under way is finished first, so that the save holds what is seen.
  world.System<world::PlantSystem>("PlantSystem")->StopUpdateThread();
  world::RunDeferredTasks(world.Regions().deferredTasks);
  std::map<std::uint32_t, float3> agents;
  world.ForEach<world::Agent, world::AI>([&](const auto& entity) {
    agents[entity.template Get<world::Position>().id] = entity.template Get<world::Position>().position;
  });
  ASSERT_GT(agents.size(), 10u);
  std::map<std::uint32_t, float> plants;
  world.ForEach<world::Plant>([&](const auto& entity) {
    plants[entity.template Get<world::Position>().id] = entity.template Get<world::Plant>().volume;
  });
  ASSERT_GT(plants.size(), 1000u);

  world.CloseAndContinue();
  std::map<std::uint32_t, float3> agentsAfter;
  world.ForEach<world::Agent, world::AI>([&](const auto& entity) {
    agentsAfter[entity.template Get<world::Position>().id] = entity.template Get<world::Position>().position;
  });
  EXPECT_EQ(agentsAfter, agents);
  std::map<std::uint32_t, float> plantsAfter;
  world.ForEach<world::Plant>([&](const auto& entity) {
    plantsAfter[entity.template Get<world::Position>().id] = entity.template Get<world::Plant>().volume;
  });
  EXPECT_TRUE(plantsAfter == plants) << plantsAfter.size() << " plants after, " << plants.size() << " before";

  world.Tick(0.1, 20);
  int moved = 0;
  world.ForEach<world::Agent, world::AI>([&](const auto& entity) {
    const world::Position& at = entity.template Get<world::Position>();
    if (agents.contains(at.id) && Horizontal(agents[at.id], at.position) > 0.5f) ++moved;
  });
  EXPECT_GT(moved, static_cast<int>(agents.size()) / 2) << moved << " of " << agents.size() << " walked on";
}

// The player's body is the food's ball: an agent that reaches the player
// and asks to interact eats a food ball, never the player, and agents do
// not sense the player as food.
TEST_F(LivingWorldTest, AnAgentThatReachesThePlayerDoesNotEatIt) {
  world.Tick(0.1, 70);  // past the first evolution step
  const std::vector<std::uint32_t> agents = world.Having<world::Agent, world::AI>();
  ASSERT_GE(agents.size(), 2u);
  const std::vector<std::uint32_t> players = world.Having<world::Player>();
  ASSERT_EQ(players.size(), 1u);
  const std::uint32_t player = players.front();
  const std::set<std::uint32_t> food = FoodIds();
  ASSERT_FALSE(food.empty());

  RegionManager& regions = world.Regions();
  const auto reach = [&](std::uint32_t agent, std::uint32_t target) {
    world::Interaction& interaction = regions.GetProxy<world::Interaction>(agent)->Get<world::Interaction>();
    interaction.target = target;
    interaction.elapsed = 0.1f;
  };
  const auto eaten = [&](std::uint32_t agent) { return regions.GetProxy<world::AI>(agent)->Get<world::AI>().foodEaten; };
  const double before[2] = {eaten(agents[0]), eaten(agents[1])};
  reach(agents[0], player);
  reach(agents[1], *food.begin());
  world.System<world::AgentFoodSystem>("AgentFoodSystem")->UpdateRegions(0.1, regions.GetAllRegions());
  world::RunDeferredTasks(regions.deferredTasks);

  EXPECT_EQ(world.Having<world::Player>(), players) << "the player was eaten";
  EXPECT_EQ(eaten(agents[0]), before[0]);
  EXPECT_EQ(eaten(agents[1]), before[1] + 1) << "a food ball is eaten as before";
  EXPECT_FALSE(FoodIds().contains(*food.begin()));
}

// What the agents sense as food: every food ball, and not the player's body,
// which is the same ball.
TEST_F(LivingWorldTest, AgentsSenseTheFoodBallsAndNotThePlayer) {
  RegionManager& regions = world.Regions();
  const auto sensed = world::AiSystem::FoodPositions(regions, regions.GetAllRegions(), sphere);
  std::set<std::pair<float, float>> places;
  for (const platform::math::float2& at : sensed) places.insert({at.x, at.y});
  std::size_t food = 0;
  ForEachFood([&](const world::Position& at) {
    ++food;
    EXPECT_TRUE(places.contains({at.position.x, at.position.z})) << "food " << at.id << " is not sensed";
  });
  EXPECT_GT(food, 100u);
  EXPECT_EQ(sensed.size(), food);
  world.ForEach<world::Player>([&](const auto& entity) {
    const float3 at = entity.template Get<world::Position>().position;
    EXPECT_FALSE(places.contains({at.x, at.z})) << "the player is sensed as food";
  });
}

}  // namespace
}  // namespace shipped_world
