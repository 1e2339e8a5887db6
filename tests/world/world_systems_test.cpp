/*
 * Checks how a world creates, registers, finds and ticks its systems. The tests write a template
 * with settings files, make a World from it and read its config, then either create the standard
 * systems or add recording ones. The recorders append each update to one log shared through
 * references, so the order of its entries is the order in which the systems ran across all of
 * them. Settings files have to be in the template before the config is read and the systems are
 * made.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "core/lock_set.h"
#include "core/task.h"
#include "render/render_system.h"
#include "world/agents/agent_food_system.h"
#include "world/agents/agent_system.h"
#include "world/agents/ai_system.h"
#include "world/deferred_task_system.h"
#include "world/environment/atmosphere_system.h"
#include "world/environment/plant_system.h"
#include "world/region_manager.h"
#include "world/systems/action_system.h"
#include "world/systems/building_system.h"
#include "world/systems/collision_system.h"
#include "world/systems/construct_system.h"
#include "world/systems/food_system.h"
#include "world/systems/item_system.h"
#include "world/systems/movement_system.h"
#include "world/systems/player_system.h"
#include "world/systems/resource_system.h"
#include "world/systems/test_system.h"
#include "world/terrain/terrain_system.h"
#include "world/world.h"
#include "world_fixture.h"

namespace {

// What one system must show after creation: the name it is registered and configured under, the
// name GetName returns, and its concrete class. The two names can differ: the agent food system is
// found as "AgentFoodSystem" but answers "Test1".
struct ExpectedSystem {
  const char* registrationName;
  const char* shortName;
  std::type_index type;
};

// The creation order of a world's systems.
const std::vector<ExpectedSystem> kExpected = {
    {"PlayerSystem", "Player", typeid(world::PlayerSystem)},
    {"AiSystem", "AI", typeid(world::AiSystem)},
    {"AgentSystem", "Agent", typeid(world::AgentSystem)},
    {"TerrainSystem", "Terrain", typeid(world::TerrainSystem)},
    {"BuildingSystem", "Building", typeid(world::BuildingSystem)},
    {"MovementSystem", "Movement", typeid(world::MovementSystem)},
    {"CollisionSystem", "Collision", typeid(world::CollisionSystem)},
    {"AgentFoodSystem", "Test1", typeid(world::AgentFoodSystem)},
    {"TestSystem", "TestSystem", typeid(world::TestSystem)},
    {"ActionSystem", "Action", typeid(world::ActionSystem)},
    {"PlantSystem", "Plant", typeid(world::PlantSystem)},
    {"ItemSystem", "Item", typeid(world::ItemSystem)},
    {"FoodSystem", "FoodSystem", typeid(world::FoodSystem)},
    {"ResourceSystem", "Resource", typeid(world::ResourceSystem)},
    {"ConstructSystem", "Construct", typeid(world::ConstructSystem)},
    {"DeferredTaskSystem", "DeferredTask", typeid(world::DeferredTaskSystem)},
    {"AtmosphereSystem", "Atmosphere", typeid(world::AtmosphereSystem)},
};

class WorldSystemsTest : public world_test::WorldFolderTest {
 protected:
  // 256 / 64 gives 4 x 4 regions, the 16 that the update test counts on.
  void SetUp() override { WriteTemplate(R"({"width": 256, "regionWidth": 64, "loadRange": 10})"); }
};

TEST_F(WorldSystemsTest, CreatesTheSeventeenInOrderAndResolvesThemByName) {
  // The only settings file in this test, so the plant system is enabled while the AI system
  // checked below stays disabled.
  WriteSystemConfig("PlantSystem", R"({"enabled": true, "updatePeriod": 5})");
  World world(Saves(), "Valley", Template());
  world.ReadConfig();
  world.CreateSystems();

  const auto& registered = world.GetRegisteredSystems();
  // Stops the test on a different count, since the loop indexes registered by positions of
  // kExpected.
  ASSERT_EQ(registered.size(), kExpected.size());
  EXPECT_EQ(world.GetWorldSystems().size(), kExpected.size());
  for (size_t i = 0; i < kExpected.size(); ++i) {
    const ExpectedSystem& expected = kExpected[i];
    SCOPED_TRACE(expected.registrationName);
    EXPECT_EQ(registered[i]->GetName(), expected.shortName) << "created out of order at " << i;
    auto found = world.GetSystem<world::WorldSystem>(expected.registrationName);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found, registered[i]);
    // typeid of the dereferenced pointer gives the dynamic type, so a registration name bound to
    // the wrong class fails here although the lookup asks only for the base class.
    EXPECT_EQ(std::type_index(typeid(*found)), expected.type);
    ASSERT_LT(i, world.GetWorldSystems().size());
    EXPECT_EQ(world.GetWorldSystems()[i], found) << "held out of creation order at " << i;
    EXPECT_EQ(found->GetWorld(), &world);
    EXPECT_TRUE(std::filesystem::is_directory(Saves() / "Valley" / "System" / expected.registrationName));
  }
  EXPECT_EQ(world.GetSystem<System>("RenderSystem"), nullptr) << "the render system comes with loading";
  // A frame ticks them in that order, but the collision system's impulses go
  // into the velocities before the movement system moves the bodies.
  std::vector<std::shared_ptr<world::WorldSystem>> ticked = world.GetWorldSystems();
  // Positions 5 and 6 are the movement and collision systems in kExpected. Inserting a system
  // before them shifts these indexes.
  std::swap(ticked[5], ticked[6]);
  EXPECT_EQ(world.GetTickedSystems(), ticked);

  // Each system reads the file of its registration name.
  auto plant = world.GetSystem<world::PlantSystem>("PlantSystem");
  EXPECT_TRUE(plant->IsEnabled());
  EXPECT_EQ(plant->GetUpdatePeriod(), 5);
  EXPECT_FALSE(world.GetSystem<world::AiSystem>("AiSystem")->IsEnabled()) << "no file: disabled";
  // Initialisation found the plant system's neighbours through the registry.
  EXPECT_EQ(plant->GetTerrain(), world.GetSystem<world::TerrainSystem>("TerrainSystem"));
  EXPECT_EQ(plant->GetAtmosphere(), world.GetSystem<world::AtmosphereSystem>("AtmosphereSystem"));
}

// One update as a recorder saw it: the test's frame number, who ran, the time handed over and the
// regions given.
struct TickRecord {
  int frame;
  std::string system;
  double elapsed;
  world::RegionSet regions;
};

// A world system that does nothing but log its updates. Its settings come from the file of the
// name passed in, so without one that enables it nothing would be logged.
class RecordingSystem : public world::WorldSystem {
 public:
  RecordingSystem(std::string name, World* world, std::vector<TickRecord>& log, const int& frame)
      : WorldSystem(std::move(name), world), log(log), frame(frame) {}
  void UpdateRegions(const double& elapsed, const world::RegionSet& regions) override {
    // The record holds its own copy of the set, because regions is const and can't be moved from.
    log.push_back({frame, GetName(), elapsed, std::move(regions)});
  }

 private:
  std::vector<TickRecord>& log;
  // A reference to the test's counter, not a copy, so raising the counter there shows in the next
  // record.
  const int& frame;
};

// The same recorder on top of the render system, attached through its own call rather than added
// as a world system. Its override replaces the drawing, and the test passes null for the last two
// arguments of the base constructor.
class RecordingRender : public world::RenderSystem {
 public:
  RecordingRender(World* world, std::vector<TickRecord>& log, const int& frame)
      : RenderSystem("RenderSystem", world, nullptr, nullptr), log(log), frame(frame) {}
  void UpdateRegions(const double& elapsed, const world::RegionSet& regions) override {
    log.push_back({frame, "RenderSystem", elapsed, std::move(regions)});
  }

 private:
  std::vector<TickRecord>& log;
  const int& frame;
};

TEST_F(WorldSystemsTest, UpdateTicksWithAccumulatedTimeAndTheRenderSystemLast) {
  WriteSystemConfig("Every", R"({"enabled": true, "updatePeriod": 1})");
  WriteSystemConfig("Second", R"({"enabled": true, "updatePeriod": 2})");
  WriteSystemConfig("Third", R"({"enabled": true, "updatePeriod": 3})");
  WriteSystemConfig("RenderSystem", R"({"enabled": true, "updatePeriod": 1})");
  // CreateSystems is not called here, so the three recorders are the only world systems and the
  // log holds no gaps from others.
  World world(Saves(), "Valley", Template());
  world.ReadConfig();
  std::vector<TickRecord> log;
  int frame = 0;
  for (const char* name : {"Every", "Second", "Third"}) {
    world.AddWorldSystem(name, std::make_shared<RecordingSystem>(name, &world, log, frame));
  }
  world.AttachRenderSystem(std::make_shared<RecordingRender>(&world, log, frame));
  EXPECT_EQ(world.GetWorldSystems().size(), 3u) << "the render system is not a world system";
  // Though not counted among the world systems, it can be found by name like them.
  ASSERT_NE(world.GetSystem<world::RenderSystem>("RenderSystem"), nullptr);

  RegionManager& regions = *world.GetRegionManager();
  regions.UpdateLoadedRegions(10, 10, 10);  // the four regions around the corner
  // Taken before the first update, to compare with what the systems receive: the whole grid for
  // world systems, only the loaded part for the render system.
  const world::RegionSet all = regions.GetAllRegions();
  const world::RegionSet loaded = regions.GetLoadedRegions();
  ASSERT_EQ(all.size(), 16u);
  ASSERT_EQ(loaded.size(), 4u);

  for (const double elapsed : {0.1, 0.2, 0.3}) {
    // Raised before the update, so the records carry frames 1 to 3.
    ++frame;
    world.Update(elapsed);
  }

  struct Due {
    int frame;
    std::string system;
    double elapsed;
  };
  // Period 2 comes due in frame 2 with 0.1 + 0.2 = 0.3, and its 0.3 from frame 3 is still waiting
  // when the test ends. Period 3 comes due once, in frame 3, with 0.1 + 0.2 + 0.3 = 0.6. Period 1
  // gets each frame's own time.
  const std::vector<Due> expected = {{1, "Every", 0.1},  {1, "RenderSystem", 0.1}, {2, "Every", 0.2},
                                     {2, "Second", 0.3}, {2, "RenderSystem", 0.2}, {3, "Every", 0.3},
                                     {3, "Third", 0.6},  {3, "RenderSystem", 0.3}};
  ASSERT_EQ(log.size(), expected.size());
  for (size_t i = 0; i < log.size(); ++i) {
    SCOPED_TRACE("entry " + std::to_string(i));
    // The world systems in the order they were added, the render system last.
    const bool render = log[i].system == "RenderSystem";
    EXPECT_EQ(log[i].frame, expected[i].frame);
    EXPECT_EQ(log[i].system, expected[i].system);
    // Sums such as 0.1 + 0.2 are not exactly 0.3 in binary, hence the tolerance.
    EXPECT_NEAR(log[i].elapsed, expected[i].elapsed, 1e-12);
    EXPECT_EQ(log[i].regions, render ? loaded : all);
  }
}

TEST_F(WorldSystemsTest, SystemsTickInTheOrderAddedWhereverTheyLieInMemory) {
  for (const char* name : {"A", "B", "C", "D"}) WriteSystemConfig(name, R"({"enabled": true, "updatePeriod": 1})");
  World world(Saves(), "Valley", Template());
  world.ReadConfig();
  std::vector<TickRecord> log;
  int frame = 1;
  std::vector<std::shared_ptr<world::WorldSystem>> made;
  // All four are held here at once, so their addresses differ and can be sorted.
  for (const char* name : {"A", "B", "C", "D"}) made.push_back(std::make_shared<RecordingSystem>(name, &world, log, frame));
  // Added from the highest address down: an order by address would tick
  // them the other way round.
  std::ranges::sort(made, std::greater<>{}, [](const auto& system) { return reinterpret_cast<std::uintptr_t>(system.get()); });
  std::vector<std::string> added;
  for (const auto& system : made) {
    world.AddWorldSystem(system->GetName(), system);
    added.push_back(system->GetName());
  }
  // Adding the first one again must neither hold it twice nor move it to the end; the tick order
  // below would show either.
  world.AddWorldSystem(made.front()->GetName(), made.front());
  ASSERT_EQ(world.GetWorldSystems().size(), 4u) << "a system added twice is held once";

  world.Update(0.1);
  world.Update(0.1);
  std::vector<std::string> ticked;
  for (const TickRecord& record : log) ticked.push_back(record.system);
  // Two updates at period 1 tick all four systems each time, so the log must be the added order
  // twice over, eight names in all.
  std::vector<std::string> twice = added;
  twice.insert(twice.end(), added.begin(), added.end());
  EXPECT_EQ(ticked, twice);
}

TEST_F(WorldSystemsTest, SystemsReachTheWorldsRegionManager) {
  WriteSystemConfig("DeferredTaskSystem", R"({"enabled": true, "updatePeriod": 1})");
  World world(Saves(), "Valley", Template());
  world.ReadConfig();
  world.CreateSystems();
  std::vector<std::string> ran;
  // The task goes into the region manager's queue, not to the system itself. It runs only if the
  // deferred task system made by CreateSystems works on this same manager, and with period 1 a
  // single update is enough.
  world.GetRegionManager()->deferredTasks.Add(Task("queued", LockSet(), [&] { ran.push_back("queued"); }));
  world.Update(0.1);
  EXPECT_EQ(ran, std::vector<std::string>{"queued"});
}

}  // namespace
