// The shipped world as the fixture makes it: what every test over it
// starts from.
#include "tests/world/shipped/shipped_world.h"

#include <gtest/gtest.h>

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
  const std::size_t before = world.Having<>().size();
  world.CloseAndContinue();
  EXPECT_TRUE(world.Get().IsRunning());
  EXPECT_EQ(world.Having<>().size(), before);
  EXPECT_EQ(world.Having<world::Player>().size(), 1u);
}

}  // namespace
}  // namespace shipped_world
