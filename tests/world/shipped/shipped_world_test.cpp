// The shipped world as the fixture makes it: what every test over it
// starts from.
#include "tests/world/shipped/shipped_world.h"

#include <gtest/gtest.h>

#include "world/deferred_tasks.h"
#include "world/entity_removal.h"
#include "world/environment/plant_system.h"
#include "world/player_component.h"
#include "world/terrain/terrain_system.h"

namespace shipped_world {
namespace {

using ShippedWorldFixtureTest = ShippedWorldTest;

TEST_F(ShippedWorldFixtureTest, LoadsRunningWithThePlayerOnGeneratedGround) {
  EXPECT_TRUE(world.Get().IsRunning());
  EXPECT_EQ(world.Get().GetWidth(), 1024);
  EXPECT_EQ(world.Having<world::Player>().size(), 1u);
  ASSERT_NE(world.System<world::TerrainSystem>("TerrainSystem"), nullptr);
  EXPECT_GT(world.Having<>().size(), 1000u);
  EXPECT_EQ(world.Get().GetWorldSystems().size(), 17u);
}

TEST_F(ShippedWorldFixtureTest, CloseAndContinueKeepsItsEntities) {
  world.Tick(0.1, 20);
  // What is under way is finished first (the agents the evolution has just
  // bred are made by deferred tasks), so that the count holds what the
  // save holds.
  world.System<world::PlantSystem>("PlantSystem")->StopUpdateThread();
  for (int turn = 0; turn < 2; ++turn) world::RunDeferredTasks(world.Regions().deferredTasks);
  const std::size_t before = world.Having<>().size();
  world.CloseAndContinue();
  EXPECT_TRUE(world.Get().IsRunning());
  EXPECT_EQ(world.Having<>().size(), before);
  EXPECT_EQ(world.Having<world::Player>().size(), 1u);
}

// A world saved without its player (an older game let an agent eat it)
// opens with a new player at the spawn point, and says so.
TEST_F(ShippedWorldFixtureTest, AWorldSavedWithoutItsPlayerOpensWithANewOne) {
  const std::vector<std::uint32_t> players = world.Having<world::Player>();
  ASSERT_EQ(players.size(), 1u);
  world::QueueEntityRemoval(world.Regions(), "Test_RemovePlayer", players.front());
  world::RunDeferredTasks(world.Regions().deferredTasks);
  ASSERT_TRUE(world.Having<world::Player>().empty());

  world.CloseAndContinue();
  const std::vector<std::uint32_t> after = world.Having<world::Player>();
  ASSERT_EQ(after.size(), 1u);
  world.ForEach<world::Player>([](const auto& entity) {
    const auto at = entity.template Get<world::Position>().position;
    EXPECT_EQ(at.x, 28.0f);
    EXPECT_EQ(at.z, 28.0f);
  });
  EXPECT_EQ(world.Get().GetOpeningLosses(), "its player was missing; a new player starts at the spawn point");
  // It plays: the regions around it are loaded.
  world.Tick(0.1, 2);
  EXPECT_FALSE(world.Regions().GetLoadedRegions().empty());
}

}  // namespace
}  // namespace shipped_world
