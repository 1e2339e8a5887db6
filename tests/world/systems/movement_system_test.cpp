/*
 * Exercises movement on a real region grid: entities are created in a RegionManager, UpdateRegions
 * changes their stored position and rotation, and the results are read back through proxies. An
 * entity that crosses a cell border stays registered in its old region until the queued change is
 * run from manager.deferredTasks. Tests therefore follow the order create, update, run the queue,
 * then check region ids. Heard records the events raised on the way, so both their order and their
 * absence can be checked.
 */
#include "world/systems/movement_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/world/world_test_support.h"
#include "world/movement.h"
#include "world/deferred_tasks.h"
#include "world/player_component.h"
#include "world/region_manager.h"
#include "world/world.h"

namespace {

using namespace world;

Position PositionAt(float x, float z) { return Position({x, 0, z}, {0, 0, 0, 1}, {1, 1, 1}); }

// Event 33 as heard, and event 3 as (region id, entity, mask).
struct Heard {
  // Both listeners write through this, so the object has to stay where it was built while events
  // are raised. They are registered under the current world generation's key.
  Heard() {
    const auto key = EventBus::worldGeneration.load();
    EventBus::AddListener<float, float>(
        event_id::PlayerPosition, [this](float x, float z) { player.emplace_back(x, z); }, key, false);
    EventBus::AddListener<RegionManager::RegionPtr, uint32_t, uint64_t>(
        event_id::EntityMaskChanged,
        [this](RegionManager::RegionPtr region, uint32_t entity, uint64_t mask) {
          masks.emplace_back(region->id, entity, mask);
        },
        key, false);
  }
  std::vector<std::pair<float, float>> player;
  std::vector<std::tuple<uint32_t, uint32_t, uint64_t>> masks;
};

class MovementSystemTest : public world_test::WorldTest {
 protected:
  // A width of 512 in cells of 64 gives an 8 by 8 grid, with indices 0 to 7 on each axis.
  MovementSystemTest() : manager(scratch.path / "Regions", 512, 64, 10), system("MovementSystem", &world) {
    system.AttachRegionManager(&manager);
  }

  // The first grid index follows x and the second z, so (10, 131) is grid[0][2].
  RegionManager::RegionPtr RegionAt(float x, float z) {
    const auto [i, j] = manager.CellOf(x, z);
    return manager.grid[i][j];
  }

  world_test::ScratchFolder scratch;
  World world{scratch.path, "Test"};
  // Members are built in declaration order, so this one creates the Regions folder after scratch
  // exists and before manager is given its path. Keep it between them.
  struct MakeFolder {
    explicit MakeFolder(const std::filesystem::path& p) { std::filesystem::create_directories(p); }
  } folder{scratch.path / "Regions"};
  RegionManager manager;
  MovementSystem system;
};

TEST_F(MovementSystemTest, AddsVelocityAndSpinScaledByTheElapsedTime) {
  Position position = PositionAt(10, 10);
  // Over 0.5 s the velocity adds (0.5, 1, -2). The spin adds 0.2 * 0.5 = 0.1 straight to the
  // quaternion's y, and normalising (0, 0.1, 0, 1) by its length 1.00499 gives y 0.0995037 and w
  // 0.995037.
  Movement movement({1, 2, -4}, {0, 0.2f, 0});
  const uint32_t id = manager.CreateEntity(position, movement);
  ASSERT_NE(id, 0u);
  Position resting = PositionAt(20, 20);
  // Without a Movement component the entity must be left where it is.
  const uint32_t restingId = manager.CreateEntity(resting);

  system.UpdateRegions(0.5, manager.GetAllRegions());

  const auto moved = manager.GetProxy<Position>(id)->Get<Position>();
  EXPECT_FLOAT_EQ(moved.position.x, 10.5f);
  EXPECT_FLOAT_EQ(moved.position.y, 1.0f);
  EXPECT_FLOAT_EQ(moved.position.z, 8.0f);
  EXPECT_NEAR(moved.rotation.x, 0, 1e-7);
  EXPECT_NEAR(moved.rotation.y, 0.0995037f, 1e-6);
  EXPECT_NEAR(moved.rotation.z, 0, 1e-7);
  EXPECT_NEAR(moved.rotation.w, 0.995037f, 1e-6);
  EXPECT_FLOAT_EQ(manager.GetProxy<Position>(restingId)->Get<Position>().position.x, 20.0f);
  EXPECT_TRUE(manager.deferredTasks.TakeAll().empty()) << "nothing left its region";
}

TEST_F(MovementSystemTest, RotationsThatCannotBeNormalisedBecomeZeroOrNaN) {
  const float huge = std::numeric_limits<float>::max();
  struct Case {
    platform::math::float4 rotation;
    bool nan;
  } cases[] = {{{0, 0, 0, 0}, false}, {{huge, 0, 0, huge}, true}};
  // Velocity and spin are zero, so normalising alone changes the rotation. A zero quaternion stays
  // zero, while the squares of huge overflow a float and turn all four components into NaN, even
  // the two that were 0.
  for (const Case& c : cases) {
    Position position(platform::math::float3{100, 0, 100}, c.rotation, {1, 1, 1});
    Movement movement({0, 0, 0}, {0, 0, 0});
    const uint32_t id = manager.CreateEntity(position, movement);
    system.UpdateRegions(1.0, manager.GetAllRegions());
    const auto rotation = manager.GetProxy<Position>(id)->Get<Position>().rotation;
    for (float component : {rotation.x, rotation.y, rotation.z, rotation.w}) {
      if (c.nan) {
        EXPECT_TRUE(std::isnan(component));
      } else {
        EXPECT_EQ(component, 0.0f);
      }
    }
  }
}

TEST_F(MovementSystemTest, CrossingQueuesTheMoveAndOnlyThePlayerRaisesItsPosition) {
  Heard heard;
  // One second at speed 2 takes x from 63 to 65, over the border at 64. The other entity goes from
  // z 127 to 131, over the one at 128.
  Position playerPosition = PositionAt(63, 10);
  Movement playerMovement({2, 0, 0}, {0, 0, 0});
  Player player;
  const uint32_t playerId = manager.CreateEntity(playerPosition, playerMovement, player);
  Position otherPosition = PositionAt(10, 127);
  Movement otherMovement({0, 0, 4}, {0, 0, 0});
  const uint32_t otherId = manager.CreateEntity(otherPosition, otherMovement);
  ASSERT_NE(playerId, 0u);
  ASSERT_NE(otherId, 0u);
  // Creating the entities raises mask events too; only those of the move are counted below.
  heard.masks.clear();

  const auto oldPlayerRegion = RegionAt(63, 10)->id;
  system.UpdateRegions(1.0, manager.GetAllRegions());
  EXPECT_EQ(manager.GetEntityRegionIds(playerId), (std::unordered_set<uint32_t>{oldPlayerRegion}))
      << "the move waits for the deferred tasks";
  // A second update before the queue runs queues the same change again.
  system.UpdateRegions(0.5, manager.GetAllRegions());
  const auto queued = manager.deferredTasks.TakeAll();
  // Two entities times two updates. TakeAll emptied the queue, so the tasks are added back before
  // they are run.
  ASSERT_EQ(queued.size(), 4u);
  for (const Task& task : queued) EXPECT_EQ(task.GetName(), "MovementSystem_ChangeRegion");
  for (const Task& task : queued) manager.deferredTasks.Add(task);
  RunDeferredTasks(manager.deferredTasks);

  // The first change moved it to the position kept then (65); later ones find it in place.
  EXPECT_EQ(manager.GetEntityRegionIds(playerId), (std::unordered_set<uint32_t>{RegionAt(65, 10)->id}));
  EXPECT_EQ(manager.GetEntityRegionIds(otherId), (std::unordered_set<uint32_t>{RegionAt(10, 131)->id}));
  // The event carries 65 although the second update has already brought the player to 66: each
  // task keeps the position it was queued with. The player's second change moves nothing and
  // raises nothing.
  EXPECT_EQ(heard.player, (std::vector<std::pair<float, float>>{{65.0f, 10.0f}}));
  const uint64_t playerMask = 1 | 2 | manager.typeTable.Bit<Player>();
  // Each move raises two events: mask 0 for the region left, then the full mask for the region
  // entered.
  ASSERT_EQ(heard.masks.size(), 4u);
  // The two entities' changes come in the order their regions were visited;
  // each entity's own come old region first.
  std::vector<std::tuple<uint32_t, uint32_t, uint64_t>> playerMasks;
  for (const auto& heardMask : heard.masks)
    if (std::get<1>(heardMask) == playerId) playerMasks.push_back(heardMask);
  ASSERT_EQ(playerMasks.size(), 2u);
  EXPECT_EQ(playerMasks[0], std::make_tuple(oldPlayerRegion, playerId, uint64_t{0}));
  EXPECT_EQ(playerMasks[1], std::make_tuple(RegionAt(65, 10)->id, playerId, playerMask));
}

TEST_F(MovementSystemTest, ADeferredChangeForAVanishedEntityDoesNothing) {
  Heard heard;
  // This position was never given an entity's id, and 4242 below belongs to no entity. A queued
  // change can meet this case because its entity may be removed before the queue runs.
  system.ChangeRegion(PositionAt(300, 300));
  Position gone = PositionAt(300, 300);
  gone.id = 4242;
  system.ChangeRegion(gone);
  EXPECT_TRUE(heard.masks.empty());
  EXPECT_TRUE(heard.player.empty());
}

struct CellCase {
  float x;
  uint32_t i;
};

TEST_F(MovementSystemTest, MoveEntityToPositionTruncatesThenClampsToTheGrid) {
  // Dividing by 64 gives 0.998, 1, -1.09 and 9.375, truncated to 0, 1, -1 and 9. Clamping to 0..7
  // then turns -1 into 0 and 9 into 7.
  const CellCase cases[] = {{63.9f, 0}, {64.0f, 1}, {-70.0f, 0}, {600.0f, 7}};
  Heard heard;
  for (const CellCase& c : cases) {
    SCOPED_TRACE(c.x);
    Position position = PositionAt(200, 200);  // cell (3, 3)
    const uint32_t id = manager.CreateEntity(position);
    heard.masks.clear();
    ASSERT_TRUE(manager.MoveEntityToPosition(id, {c.x, 0, 10}));
    EXPECT_EQ(manager.GetEntityRegionIds(id), (std::unordered_set<uint32_t>{manager.grid[c.i][0]->id}));
    ASSERT_EQ(heard.masks.size(), 2u);
    EXPECT_EQ(heard.masks[0], std::make_tuple(manager.grid[3][3]->id, id, uint64_t{0}));
    EXPECT_EQ(heard.masks[1], std::make_tuple(manager.grid[c.i][0]->id, id, uint64_t{1}));
    heard.masks.clear();
    // z 20 is still in cell 0, so the target region is unchanged: the call returns false and
    // raises no event.
    EXPECT_FALSE(manager.MoveEntityToPosition(id, {c.x, 0, 20})) << "already there";
    EXPECT_TRUE(heard.masks.empty());
  }
}

}  // namespace
