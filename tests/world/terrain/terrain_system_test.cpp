#include "world/terrain/terrain_system.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/event_bus.h"
#include "core/event_ids.h"
#include "core/task_manager.h"
#include "tests/world/world_test_support.h"
#include "world/world.h"

namespace {

class TerrainSystemTest : public world_test::WorldTest {};

// Where the player stands, the level of detail follows: each position starts
// a fresh updater; the world's teardown stops and joins the last one.
TEST_F(TerrainSystemTest, PlayerPositionRestartsTheUpdaterAndTeardownJoinsIt) {
  auto world = std::make_unique<World>(scratch.path, "Valley");
  auto terrain = std::make_shared<world::TerrainSystem>("TerrainSystem", world.get());
  EXPECT_EQ(terrain->GetName(), "Terrain");
  EXPECT_EQ(terrain->GetLodThreadId(), 0u);

  EventBus::Raise<float, float>(event_id::PlayerPosition, 100, 250);
  const uint32_t first = terrain->GetLodThreadId();
  EventBus::Raise<float, float>(event_id::PlayerPosition, 110, 250);
  const uint32_t second = terrain->GetLodThreadId();
  EXPECT_NE(first, 0u);
  EXPECT_NE(second, first);

  // An updater that already finished may have left the registry.
  std::shared_ptr<WorkerThread> last = TaskManager::Instance().FindThread(second);
  if (last) {
    EXPECT_EQ(last->GetName(), "Terrain_LOD_Updater");
  }
  world.reset();  // raises event 11
  if (last) {
    EXPECT_TRUE(last->IsStopRequested());
    EXPECT_FALSE(last->IsActive()) << "not joined";
  }
  // The torn-down world's terrain no longer hears positions.
  EventBus::Raise<float, float>(event_id::PlayerPosition, 0, 0);
  EXPECT_EQ(terrain->GetLodThreadId(), second);
}

}  // namespace
