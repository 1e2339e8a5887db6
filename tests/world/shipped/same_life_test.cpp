// A world made from the shipped data lives the same life from one seed
// every time it is opened: the same agents, food and plants under the same
// ids, wherever the allocator put its regions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/main_thread_queue.h"
#include "core/worker_thread.h"
#include "platform/random.h"
#include "tests/world/shipped/shipped_world.h"
#include "world/agent.h"
#include "world/agents/game_asset.h"
#include "world/ai_component.h"
#include "world/environment/plant_system.h"
#include "world/model_component.h"
#include "world/plant.h"
#include "world/region.h"

namespace shipped_world {
namespace {

// A minute of simulated time at ten frames a second: the plants update
// every 30th frame, twenty times.
constexpr double kLifeFrame = 0.1;
constexpr int kLifeFrames = 600;

// One entity as a run leaves it: what it is, where it is, and what its
// life changed.
struct EntityLeft {
  std::uint64_t mask = 0;
  float x = 0, y = 0, z = 0;
  // Agents: energy, age, food eaten; plants: volume, energy, age.
  double life[3] = {};

  bool operator==(const EntityLeft&) const = default;
};

struct RunOutcome {
  std::map<std::uint32_t, EntityLeft> entities;
  std::uint32_t idsHandedOut = 0;
  int agents = 0, food = 0, plants = 0;
  // The grid's region ids from the lowest address up.
  std::vector<std::uint32_t> regionsByAddress;
};

std::string DescribeLeft(std::uint32_t id, const EntityLeft& e) {
  std::ostringstream text;
  text << "entity " << id << " mask " << e.mask << " at (" << e.x << ", " << e.y << ", " << e.z << ") life ("
       << e.life[0] << ", " << e.life[1] << ", " << e.life[2] << ")";
  return text.str();
}

// Empty when both runs left the same world; otherwise what differs first.
std::string FirstDifference(const RunOutcome& a, const RunOutcome& b) {
  std::ostringstream text;
  if (a.agents != b.agents || a.food != b.food || a.plants != b.plants || a.idsHandedOut != b.idsHandedOut) {
    text << "agents " << a.agents << " / " << b.agents << ", food " << a.food << " / " << b.food << ", plants "
         << a.plants << " / " << b.plants << ", ids " << a.idsHandedOut << " / " << b.idsHandedOut << "; ";
  }
  auto left = a.entities.begin();
  auto right = b.entities.begin();
  while (left != a.entities.end() || right != b.entities.end()) {
    if (right == b.entities.end() || (left != a.entities.end() && left->first < right->first)) {
      text << "only in the first run: " << DescribeLeft(left->first, left->second);
      break;
    }
    if (left == a.entities.end() || right->first < left->first) {
      text << "only in the second run: " << DescribeLeft(right->first, right->second);
      break;
    }
    if (!(left->second == right->second)) {
      text << DescribeLeft(left->first, left->second) << " / " << DescribeLeft(right->first, right->second);
      break;
    }
    ++left;
    ++right;
  }
  return text.str();
}

// Leaves the heap so that blocks of a region's size come back in a shuffled
// order: the regions of a world opened meanwhile lie in memory in another
// order than they would otherwise.
class ShuffledHeap {
 public:
  ShuffledHeap() {
    // What make_shared takes for a region: the region and its counts.
    const std::size_t size = sizeof(world::Region) + 16;
    std::vector<void*> blocks;
    for (int k = 0; k < 1024; ++k) {
      blocks.push_back(std::malloc(size));
      std::memset(blocks.back(), 0, 1);
      // Kept between the blocks, so that freed neighbours do not merge.
      guards.push_back(std::malloc(24));
    }
    std::shuffle(blocks.begin(), blocks.end(), std::mt19937(146));
    for (void* block : blocks) std::free(block);
  }
  ~ShuffledHeap() {
    for (void* guard : guards) std::free(guard);
  }
  ShuffledHeap(const ShuffledHeap&) = delete;
  ShuffledHeap& operator=(const ShuffledHeap&) = delete;

 private:
  std::vector<void*> guards;
};

class SameLifeTest : public world_test::WorldTest {
 protected:
  // Opens a fresh copy of the generated world, runs it for a minute as the
  // game's frame does and reads what it left.
  RunOutcome Run(const std::string& saves, bool shuffledHeap) {
    // Generated (once per process) before the seed is set: the runs start
    // from the same draws.
    ShippedGame::Instance();
    std::optional<ShuffledHeap> heap;
    if (shuffledHeap) heap.emplace();
    platform::Srand(static_cast<unsigned int>(kSeed));
    ShippedWorld world(scratch.path / saves);
    heap.reset();

    RunOutcome outcome;
    std::vector<const world::Region*> regions;
    for (const auto& row : world.Regions().grid)
      for (const auto& region : row) regions.push_back(region.get());
    std::sort(regions.begin(), regions.end(), std::less<>());
    for (const world::Region* region : regions) outcome.regionsByAddress.push_back(region->id);

    const auto plants = world.System<world::PlantSystem>("PlantSystem");
    EXPECT_NE(plants, nullptr);
    const world::RegionSet all = world.Regions().GetAllRegions();
    for (int frame = 0; frame < kLifeFrames; ++frame) {
      MainThreadQueue::Instance().RunPending();
      // The plant thread runs at its own pace: its results enter on a due
      // tick whatever that pace, so the frame is run as the game runs it.
      for (const auto& system : world.Get().GetTickedSystems()) system->TickOver(kLifeFrame, all);
    }

    const std::int32_t sphere = world::GameAssetId("sphere");
    world.ForEach<>([&](const auto& entity) {
      const auto& at = entity.template Get<world::Position>();
      outcome.entities[at.id] = EntityLeft{entity.Mask(), at.position.x, at.position.y, at.position.z, {}};
    });
    world.ForEach<world::Agent, world::AI>([&](const auto& entity) {
      EntityLeft& seen = outcome.entities[entity.template Get<world::Position>().id];
      const world::Agent& agent = entity.template Get<world::Agent>();
      seen.life[0] = agent.energy;
      seen.life[1] = agent.age;
      seen.life[2] = entity.template Get<world::AI>().foodEaten;
      ++outcome.agents;
    });
    world.ForEach<world::Plant>([&](const auto& entity) {
      EntityLeft& seen = outcome.entities[entity.template Get<world::Position>().id];
      const world::Plant& plant = entity.template Get<world::Plant>();
      seen.life[0] = plant.volume;
      seen.life[1] = plant.energy;
      seen.life[2] = plant.age;
      ++outcome.plants;
    });
    world.ForEach<world::Model>([&](const auto& entity) {
      const world::Model& model = entity.template Get<world::Model>();
      if (model.modelAssetId == sphere && model.assetSource == 0 && entity.Mask() == 97) ++outcome.food;
    });
    outcome.idsHandedOut = world.Regions().entityIds.Count();
    return outcome;
  }
};

// A world that is alive: agents were set down, food eaten and replaced,
// plants came up and died.
void ExpectAlive(const RunOutcome& run) {
  EXPECT_GT(run.agents, 20);
  EXPECT_GT(run.food, 1000);
  EXPECT_GT(run.plants, 1000);
}

// Each comparison in a process of its own, so that the two run side by side.
using SameLifeOpenedTwiceTest = SameLifeTest;
using SameLifeElsewhereInMemoryTest = SameLifeTest;

TEST_F(SameLifeOpenedTwiceTest, OneSeedGivesOneWorld) {
  const RunOutcome first = Run("First", false);
  ExpectAlive(first);
  const RunOutcome again = Run("Again", false);
  EXPECT_EQ(FirstDifference(first, again), "") << "the same world opened twice";
}

TEST_F(SameLifeElsewhereInMemoryTest, OneSeedGivesOneWorldWhereverTheRegionsLie) {
  const RunOutcome first = Run("First", false);
  ExpectAlive(first);
  const RunOutcome shuffled = Run("Shuffled", true);
  ASSERT_NE(shuffled.regionsByAddress, first.regionsByAddress) << "the regions lie in memory as before";
  EXPECT_EQ(FirstDifference(first, shuffled), "") << "the same world with its regions elsewhere in memory";
}

}  // namespace
}  // namespace shipped_world
