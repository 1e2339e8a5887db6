// Bodies found inside the terrain (the ground changed under them, or a long
// frame carried them in) come back out on top, never out underneath.
#include <gtest/gtest.h>

#include "collision_test_support.h"
#include "world/deferred_tasks.h"
#include "world/systems/movement_system.h"

namespace {

using collision_test::float3;
using world::Position;

class CollisionEmbeddedTest : public collision_test::CollisionWorldTest {
 protected:
  void Step(double dt) {
    collision->UpdateRegions(dt, manager->GetAllRegions());
    movement->UpdateRegions(dt, manager->GetAllRegions());
    world::RunDeferredTasks(manager->deferredTasks);
  }

  std::unique_ptr<world::MovementSystem> movement;
};

TEST_F(CollisionEmbeddedTest, ABodyInsideTheGroundIsPushedUpOntoIt) {
  struct Case {
    const char* what;
    float depth;  // of the cube's centre below the ground
    float3 velocity;
    double dt;
  } cases[] = {
      {"lower half in the ground", -0.1f, {0, 0, 0}, 1.0 / 60},
      {"centre just under the surface", 0.05f, {0, 0, 0}, 1.0 / 60},
      {"centre under the surface, long frames", 0.2f, {0, 0, 0}, 0.1},
      {"walking in, long frames", 0.1f, {4, 0, 0}, 0.1},
  };
  float x = 20.5f;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MakeFlatWorld(5.0f);
    // The world folder is kept between cases, and so are earlier bodies.
    x += 40.0f;
    movement = std::make_unique<world::MovementSystem>("MovementSystem", valley.get());
    const uint32_t id = AddBody({x, 5.0f - c.depth, 100.5f}, c.velocity);
    float lowest = 1e9f;
    for (int frame = 0; frame < 60; ++frame) {
      Step(c.dt);
      lowest = std::min(lowest, Get<Position>(id).position.y);
    }
    const float3 at = Get<Position>(id).position;
    EXPECT_NEAR(at.y, 5.5f, 0.05f) << "the cube's half side above the ground";
    EXPECT_GE(lowest, 5.0f - c.depth - 0.01f) << "pushed further in on its way";
  }
}

}  // namespace
