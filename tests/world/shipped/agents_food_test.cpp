// The agents of a world made from the shipped data keep finding food: they
// are set down around the player, and the food they eat comes up again
// where it was eaten, so what lies within their reach holds over minutes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/random.h"
#include "tests/world/shipped/shipped_world.h"
#include "world/agent.h"
#include "world/agents/game_asset.h"
#include "world/ai_component.h"
#include "world/collision_component.h"
#include "world/deferred_tasks.h"
#include "world/model_component.h"
#include "world/region.h"

namespace shipped_world {
namespace {

// The systems an agent's life runs through; the plants, which take most of
// a frame, are left out.
const char* const kLifeSystems[] = {"AiSystem",      "AgentSystem",       "CollisionSystem",   "MovementSystem",
                                    "ActionSystem", "AgentFoodSystem", "DeferredTaskSystem"};

struct Rect {
  float x0 = 0, z0 = 0, x1 = 0, z1 = 0;
  bool Contains(float x, float z) const { return x >= x0 && x < x1 && z >= z0 && z < z1; }
};

class AgentsFoodTest : public ShippedWorldTest {
 protected:
  AgentsFoodTest() : sphere(world::GameAssetId("sphere")) {
    for (const char* name : kLifeSystems) {
      if (auto system = world.System<world::WorldSystem>(name)) systems.push_back(system);
    }
  }

  void Frame(double elapsed) {
    const world::RegionSet all = world.Regions().GetAllRegions();
    for (const auto& system : systems) system->TickOver(elapsed, all);
  }

  // Where new agents are set down: the rectangle of the loaded regions.
  Rect SetDownArea() {
    Rect area{1e9f, 1e9f, -1e9f, -1e9f};
    for (const auto& region : world.Regions().GetLoadedRegions()) {
      const auto& r = region->rectangle;
      area.x0 = std::min(area.x0, static_cast<float>(r.x));
      area.z0 = std::min(area.z0, static_cast<float>(r.z));
      area.x1 = std::max(area.x1, static_cast<float>(r.x + r.width));
      area.z1 = std::max(area.z1, static_cast<float>(r.z + r.depth));
    }
    return area;
  }

  // The food balls inside `area`.
  std::set<std::uint32_t> FoodIn(const Rect& area) {
    const auto& types = world.Regions().typeTable;
    const std::uint64_t food = types.Bit<world::Position>() | types.Bit<world::Collision>() | types.Bit<world::Model>();
    std::set<std::uint32_t> ids;
    world.ForEach<world::Model>([&](const auto& entity) {
      const world::Model& model = entity.template Get<world::Model>();
      const auto& at = entity.template Get<world::Position>().position;
      if (entity.Mask() == food && model.modelAssetId == sphere && model.assetSource == 0 && area.Contains(at.x, at.z)) {
        ids.insert(entity.template Get<world::Position>().id);
      }
    });
    return ids;
  }

  const std::int32_t sphere;
  std::vector<std::shared_ptr<world::WorldSystem>> systems;
};

TEST_F(AgentsFoodTest, FoodWithinTheAgentsReachHoldsAndTheyKeepEating) {
  // The same draws whatever ran before in this process: the figures below
  // are the same in every build.
  platform::Srand(static_cast<unsigned int>(kSeed));
  ASSERT_GE(sphere, 0);
  ASSERT_EQ(systems.size(), std::size(kLifeSystems));
  const Rect area = SetDownArea();
  ASSERT_LT(area.x0, area.x1);
  const std::set<std::uint32_t> before = FoodIn(area);
  ASSERT_GT(before.size(), 50u);

  // A minute and a half of simulated time at ten updates a second,
  // watching every half second who has died and whether they had eaten
  // (an agent lives ten seconds or more).
  constexpr double kFrame = 0.1;
  constexpr int kFrames = 900;
  constexpr int kWatch = 5;
  constexpr int kLastMinute = kFrames - 600;
  struct Seen {
    double eaten = 0;
    int frame = 0;
  };
  std::map<std::uint32_t, Seen> agents;
  int diedLate = 0, ateLate = 0;
  for (int frame = 1; frame <= kFrames; ++frame) {
    Frame(kFrame);
    if (frame % kWatch != 0) continue;
    world.ForEach<world::Agent, world::AI>([&](const auto& entity) {
      Seen& seen = agents[entity.template Get<world::Position>().id];
      seen.eaten = entity.template Get<world::AI>().foodEaten;
      seen.frame = frame;
    });
    for (auto it = agents.begin(); it != agents.end();) {
      if (it->second.frame == frame) {
        ++it;
        continue;
      }
      if (frame > kLastMinute) {
        ++diedLate;
        ateLate += it->second.eaten > 0 ? 1 : 0;
      }
      it = agents.erase(it);
    }
  }
  // Replacements queued by the last deletions.
  for (int turn = 0; turn < 3; ++turn) world::RunDeferredTasks(world.Regions().deferredTasks);

  const std::set<std::uint32_t> after = FoodIn(area);
  std::size_t eaten = 0;
  for (std::uint32_t id : before) eaten += after.contains(id) ? 0 : 1;
  SCOPED_TRACE(std::to_string(eaten) + " of the " + std::to_string(before.size()) +
               " balls in the area at the start were eaten");
  // Enough was eaten that food drained away to the rest of the world would
  // show.
  EXPECT_GE(eaten, before.size() / 5);
  EXPECT_GE(after.size() + 2, before.size()) << after.size() << " balls left in the area";

  RecordProperty("diedLate", diedLate);
  RecordProperty("ateLate", ateLate);
  ASSERT_GT(diedLate, 10);
  EXPECT_GE(10 * ateLate, diedLate) << ateLate << " of the " << diedLate
                                    << " agents that died in the last minute had eaten";
}

}  // namespace
}  // namespace shipped_world
