// A walker on flat ground, and a body sliding on it, stepped through the
// agent, collision and movement systems as the frame steps them: the game
// updates once per drawn frame, 60 a second or a handful on a software
// driver, and neither must walk, stop or slide differently for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "agent_test_support.h"
#include "world/systems/movement_system.h"

namespace {

using platform::math::float3;
using world::Agent;
using world::Movement;
using world::Position;

constexpr double kNominalFrame = 1.0 / 60;
constexpr double kWalkTime = 3.0;
constexpr double kStopTime = 2.0;
// Energy a walker spends per second for being in the walking state alone.
constexpr double kWalkingStateCost = 0.1;

float Horizontal(const float3& v) { return std::sqrt(v.x * v.x + v.z * v.z); }

struct Walk {
  double walked = 0;    // way made while the key is held
  float topSpeed = 0;   // horizontal
  double stopping = 0;  // way made after the key is let go
  float endSpeed = 0;   // when the stop time is over
  double effort = 0;    // energy spent on pushing, beyond the state's own cost
};

struct Slide {
  double way = 0;
  float endSpeed = 0;
};

class WalkRateTest : public agent_test::AgentWorldTest {
 protected:
  // Each run in a world of its own, the one before closed first.
  void FreshWorld() {
    valley.reset();
    movement.reset();
    agents.reset();
    MakeAgentWorld(R"({"enabled": true, "updatePeriod": 1, "carryCapacity": 1})",
                   "Valley" + std::to_string(++worlds));
    movement = std::make_shared<world::MovementSystem>("MovementSystem", valley.get());
  }

  // One frame's turn of the systems a walker meets, in the order that takes
  // a key's change into the same frame's move: any other adds a frame or
  // two before it shows, which is the frame's length and not the walking.
  void Frame(double dt) {
    agents->UpdateRegions(dt, All());
    collision->UpdateRegions(dt, All());
    movement->UpdateRegions(dt, All());
    RunDeferred();
  }

  // Runs whole frames of `dt` for `seconds`; calls `each` after every one.
  template <typename Each>
  void Run(double dt, double seconds, Each each) {
    const int frames = static_cast<int>(std::lround(seconds / dt));
    for (int i = 0; i < frames; ++i) {
      Frame(dt);
      each();
    }
  }

  // A walker set down on the ground, let settle, walks forward, then lets go.
  Walk WalkAndStop(double dt) {
    FreshWorld();
    const uint32_t id = AddAgent({100.5f, 1.5f, 20.5f}, world::MoveForward);
    Run(dt, 1.0, [] {});
    Walk walk;
    const float3 start = Get<Position>(id).position;
    const double energyBefore = Get<Agent>(id).energy;
    Edit(id, [](Agent& a) { a.inputs = world::MoveForward; });
    Run(dt, kWalkTime, [&] { walk.topSpeed = std::max(walk.topSpeed, Horizontal(Get<Movement>(id).velocity)); });
    const float3 letGo = Get<Position>(id).position;
    walk.walked = letGo.z - start.z;
    Edit(id, [](Agent& a) { a.inputs = 0; });
    Run(dt, kStopTime, [] {});
    walk.stopping = Get<Position>(id).position.z - letGo.z;
    walk.endSpeed = Horizontal(Get<Movement>(id).velocity);
    const double spent = energyBefore - Get<Agent>(id).energy;
    walk.effort = spent - kWalkingStateCost * (kWalkTime + kStopTime);
    return walk;
  }

  // A box on the ground given a shove along x, then left to slide.
  Slide SlideToAHalt(double dt, float speed) {
    FreshWorld();
    const uint32_t id = AddBody({60.5f, 1.5f, 100.5f}, {0, 0, 0});
    Run(dt, 1.0, [] {});
    const float3 start = Get<Position>(id).position;
    manager->GetProxy<world::Collision>(id)->Get<world::Collision>().impulse = {speed, 0, 0};
    Run(dt, 3.0, [] {});
    Slide slide;
    slide.way = Get<Position>(id).position.x - start.x;
    slide.endSpeed = Horizontal(Get<Movement>(id).velocity);
    return slide;
  }

  std::shared_ptr<world::MovementSystem> movement;
  int worlds = 0;
};

TEST_F(WalkRateTest, AWalkerWalksStopsAndTiresAlikeAtAnyFrameRate) {
  const Walk nominal = WalkAndStop(kNominalFrame);
  ASSERT_GT(nominal.walked, 5.0) << "walks at a pace";
  ASSERT_GT(nominal.stopping, 0.0);
  ASSERT_GT(nominal.effort, 0.0);
  EXPECT_EQ(nominal.endSpeed, 0.0f);
  for (double dt : {0.1, 0.25}) {
    SCOPED_TRACE(testing::Message() << "frames of " << dt << " s");
    const Walk walk = WalkAndStop(dt);
    EXPECT_NEAR(walk.walked, nominal.walked, 0.1 * nominal.walked);
    EXPECT_NEAR(walk.topSpeed, nominal.topSpeed, 0.1f * nominal.topSpeed);
    EXPECT_NEAR(walk.stopping, nominal.stopping, 0.1 * nominal.stopping + 0.01);
    EXPECT_EQ(walk.endSpeed, 0.0f);
    EXPECT_NEAR(walk.effort, nominal.effort, 0.1 * nominal.effort);
  }
}

TEST_F(WalkRateTest, ABodyLetSlideOnTheGroundStopsAlikeAtAnyFrameRate) {
  for (float speed : {4.0f, 8.0f}) {
    SCOPED_TRACE(testing::Message() << "let slide at " << speed);
    const Slide nominal = SlideToAHalt(kNominalFrame, speed);
    ASSERT_GT(nominal.way, 0.0);
    EXPECT_EQ(nominal.endSpeed, 0.0f);
    for (double dt : {0.1, 0.25}) {
      SCOPED_TRACE(testing::Message() << "frames of " << dt << " s");
      const Slide slide = SlideToAHalt(dt, speed);
      EXPECT_NEAR(slide.way, nominal.way, 0.1 * nominal.way + 0.01);
      EXPECT_EQ(slide.endSpeed, 0.0f);
    }
  }
}

}  // namespace
