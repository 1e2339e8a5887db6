// Bodies landing on slopes: static friction holds them once their slide is
// down to what gravity alone feeds, on ground flat enough to stand on.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "collision_test_support.h"
#include "world/deferred_tasks.h"
#include "world/systems/movement_system.h"

namespace {

using collision_test::float3;
using world::Collision;
using world::Movement;
using world::Position;

class CollisionRestTest : public collision_test::CollisionWorldTest {
 protected:
  // Ground rising along x by `rise` per unit.
  void MakeSlope(float rise, const std::string& name = "Valley") {
    movement.reset();
    MakeWorldOver([rise](int x, int) { return 1.0f + rise * static_cast<float>(x); }, name);
    movement = std::make_unique<world::MovementSystem>("MovementSystem", valley.get());
  }

  void Step(double dt = 1.0 / 60) {
    collision->UpdateRegions(dt, manager->GetAllRegions());
    movement->UpdateRegions(dt, manager->GetAllRegions());
    world::RunDeferredTasks(manager->deferredTasks);
  }

  // Frames until the body's position holds still for a second; -1 when it
  // never does within `frames`.
  int FramesToRest(uint32_t id, int frames) {
    float3 last = Get<Position>(id).position;
    int still = 0;
    for (int frame = 0; frame < frames; ++frame) {
      Step();
      const float3 at = Get<Position>(id).position;
      still = platform::math::LengthSquared(at - last) < 1e-10f ? still + 1 : 0;
      last = at;
      if (still == 60) return frame - 59;
    }
    return -1;
  }

  std::unique_ptr<world::MovementSystem> movement;
};

TEST_F(CollisionRestTest, ABodyLandingFastOnAWalkableSlopeComesToRestAndStays) {
  struct Case {
    const char* what;
    float rise;
    float3 velocity;
  } cases[] = {
      {"gentle slope, dropped", 0.2f, {0, -20, 0}},
      {"slope of 35 degrees, thrown downhill", 0.7f, {-6, -25, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MakeSlope(c.rise);
    const float ground = 1.0f + c.rise * 120.0f;
    const uint32_t id = AddBody({120.5f, ground + 3.0f, 100.5f}, c.velocity);
    const int frames = FramesToRest(id, 600);
    ASSERT_GE(frames, 0) << "still sliding at " << Get<Position>(id).position.x;
    EXPECT_LE(frames, 120);
    const float3 at = Get<Position>(id).position;
    EXPECT_NEAR(at.x, 120.5f, 4.0f) << "slid far before it stopped";
    // It lies on the ground (the cube's half side 0.5 above the slope,
    // give or take its tilt), and a minute later it is still there.
    const float under = 1.0f + c.rise * at.x;
    EXPECT_GT(at.y, under);
    EXPECT_LT(at.y, under + 1.0f);
    for (int frame = 0; frame < 3600; ++frame) Step();
    const float3 later = Get<Position>(id).position;
    EXPECT_NEAR(later.x, at.x, 1e-4f);
    EXPECT_NEAR(later.y, at.y, 1e-4f);
    EXPECT_EQ(Get<Movement>(id).velocity, (float3{0, 0, 0}));
  }
}

TEST_F(CollisionRestTest, ABodyOnGroundTooSteepToStandOnKeepsSliding) {
  MakeSlope(2.0f);  // normal 27 degrees above the horizontal
  const uint32_t id = AddBody({120.5f, 1.0f + 2.0f * 120.0f + 2.0f, 100.5f}, {0, 0, 0});
  for (int frame = 0; frame < 120; ++frame) Step();
  const float x = Get<Position>(id).position.x;
  EXPECT_LT(x, 120.0f) << "held on a slope no one can stand on";
  // Friction holds the slide to a creep (0.2 a second across here).
  for (int frame = 0; frame < 120; ++frame) Step();
  EXPECT_LT(Get<Position>(id).position.x, x - 0.2f) << "stopped on a slope no one can stand on";
  EXPECT_FALSE(Get<Collision>(id).rest);
}

TEST_F(CollisionRestTest, ARestingBodyMovesAgainWhenPushedOrWhenItsGroundGoesAway) {
  MakeSlope(0.2f);
  const uint32_t pushed = AddBody({60.5f, 1.0f + 12.0f + 1.0f, 60.5f}, {0, 0, 0});
  const uint32_t dropped = AddBody({150.5f, 1.0f + 30.0f + 1.0f, 150.5f}, {0, 0, 0});
  ASSERT_GE(FramesToRest(pushed, 300), 0);
  ASSERT_GE(FramesToRest(dropped, 300), 0);
  ASSERT_TRUE(Get<Collision>(pushed).rest);
  ASSERT_FALSE(Get<Collision>(pushed).Contacts().empty()) << "a resting body keeps the ground it stands on";

  manager->GetProxy<Collision>(pushed)->Get<Collision>().impulse = {0, 0, 6};
  // Carried off and let go higher up: it falls again.
  manager->GetProxy<Position>(dropped)->Get<Position>().position.y += 5.0f;
  const float3 pushedFrom = Get<Position>(pushed).position;
  const float droppedFrom = Get<Position>(dropped).position.y;
  for (int frame = 0; frame < 30; ++frame) Step();
  EXPECT_GT(Get<Position>(pushed).position.z, pushedFrom.z + 0.2f);
  EXPECT_LT(Get<Position>(dropped).position.y, droppedFrom - 0.2f);
}

// Set down on a slope, a body creeps down ground too steep to stand on at
// the same pace, and stays where it lies on ground it can stand on, at 60
// updates a second or a handful.
TEST_F(CollisionRestTest, BodiesOnSlopesCreepOrStayAlikeAtAnyFrameRate) {
  struct Case {
    const char* what;
    float rise;
    bool creeps;
  } cases[] = {
      {"too steep to stand on", 2.0f, true},
      {"35 degrees", 0.7f, false},
  };
  int worlds = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // How far it goes downhill in three seconds after the first.
    const auto creep = [&](double dt) {
      MakeSlope(c.rise, "Slope" + std::to_string(++worlds));
      const uint32_t id = AddBody({120.5f, 1.0f + c.rise * 120.5f + 1.0f, 100.5f}, {0, 0, 0});
      const auto frames = [dt](double seconds) { return static_cast<int>(std::lround(seconds / dt)); };
      for (int frame = 0; frame < frames(1.0); ++frame) Step(dt);
      const float from = Get<Position>(id).position.x;
      for (int frame = 0; frame < frames(3.0); ++frame) Step(dt);
      return from - Get<Position>(id).position.x;
    };
    const float nominal = creep(1.0 / 60);
    if (c.creeps) {
      EXPECT_GT(nominal, 0.3f) << "held on ground no one can stand on";
    } else {
      EXPECT_LT(nominal, 0.01f) << "slides off ground one can stand on";
    }
    for (double dt : {0.1, 0.25}) {
      SCOPED_TRACE(testing::Message() << "frames of " << dt << " s");
      EXPECT_NEAR(creep(dt), nominal, 0.1f * nominal + 0.01f);
    }
  }
}

}  // namespace
