#include "world/agents/agent_locomotion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/math/matrix.h"
#include "world/agent_input.h"

namespace {

using platform::math::float3;
using platform::math::float4;
using world::Agent;
using world::Collision;
using world::Movement;
using world::Position;

constexpr uint32_t kTurnAndPitch = world::TurnAllowed | world::PitchAllowed;

Agent Looking(float3 forward, uint32_t allowed = kTurnAndPitch) {
  Agent agent(allowed);
  agent.forward = forward;
  return agent;
}

float Yaw(const Agent& a) { return std::atan2(a.forward.x, a.forward.z); }
float Pitch(const Agent& a) { return std::asin(a.forward.y); }

TEST(AgentLook, AZeroDeltaLeavesViewAndBodyUntouched) {
  Agent agent = Looking({0, 0, 2});
  Position body;
  body.rotation = {0.1f, 0.2f, 0.3f, 0.9f};
  world::ApplyLook(agent, body);
  EXPECT_EQ(agent.forward, (float3{0, 0, 2})) << "not even renormalised";
  EXPECT_EQ(body.rotation, (float4{0.1f, 0.2f, 0.3f, 0.9f}));
}

TEST(AgentLook, DeltasTurnAgainstTheirSignAndAreClamped) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    float yawDelta, pitchDelta;
    float yaw, pitch;
  } cases[] = {
      {"positive yaw delta turns left", 0.5f, 0, -0.5f, 0},
      {"positive pitch delta lowers the view", 0, 0.25f, 0, -0.25f},
      {"looking up stops short of vertical", 0, -3.0f, 0, world::kPitchLimit},
      // 100 radians, not 1000, taken off the yaw and wrapped into one turn
      // keeping the sign of the dividend.
      {"a wild yaw delta counts as 100", 1000.0f, 0, std::fmod(-100.0f, 6.2831855f), 0},
      {"NaN counts as -100", nan, 0, std::fmod(100.0f, 6.2831855f), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Agent agent = Looking({0, 0, 1});
    agent.lookDelta = {c.yawDelta, c.pitchDelta};
    Position body;
    world::ApplyLook(agent, body);
    // The wrapped yaw may come back as its equivalent in (-pi, pi].
    EXPECT_NEAR(std::remainder(Yaw(agent) - c.yaw, 6.2831855f), 0, 1e-4f);
    EXPECT_NEAR(Pitch(agent), c.pitch, 1e-4f);
    EXPECT_EQ(agent.lookDelta, (platform::math::float2{0, 0})) << "consumed";
    // The body turns about the vertical only, by the yaw.
    EXPECT_EQ(body.rotation.x, 0.0f);
    EXPECT_EQ(body.rotation.z, 0.0f);
    EXPECT_NEAR(std::remainder(2 * std::atan2(body.rotation.y, body.rotation.w) - c.yaw, 6.2831855f), 0, 1e-4f);
  }
}

TEST(AgentLook, WithoutTurnOrPitchTheViewIsOnlyRenormalisedAndTheBodyFacesIt) {
  Agent agent = Looking({0, 0, -2}, 0);
  agent.lookDelta = {1, 1};
  Position body;
  body.rotation = {0.5f, 0.5f, 0.5f, 0.5f};
  world::ApplyLook(agent, body);
  EXPECT_NEAR(agent.forward.z, -1.0f, 1e-6f);
  EXPECT_NEAR(agent.forward.x, 0.0f, 1e-6f);
  // A pure half turn about y.
  EXPECT_EQ(body.rotation.x, 0.0f);
  EXPECT_NEAR(std::fabs(body.rotation.y), 1.0f, 1e-6f);
  EXPECT_NEAR(body.rotation.w, 0.0f, 1e-6f);
}

TEST(AgentLook, RotateHeldItemTurnsTheCarriedItemAndNotTheView) {
  Agent agent = Looking({0, 0, 1}, 0);  // read from the inputs, allowed or not
  agent.inputs = world::RotateHeldItem;
  agent.lookDelta = {static_cast<float>(M_PI / 2), static_cast<float>(M_PI / 2)};
  Position body;
  world::ApplyLook(agent, body);
  EXPECT_EQ(agent.forward, (float3{0, 0, 1}));
  EXPECT_EQ(body.rotation, (float4{0, 0, 0, 1}));
  // Pitch first, then yaw: qYaw qPitch = (0.5, 0.5, -0.5, 0.5).
  const float4 q = agent.heldOrientation;
  EXPECT_NEAR(q.x, 0.5f, 1e-6f);
  EXPECT_NEAR(q.y, 0.5f, 1e-6f);
  EXPECT_NEAR(q.z, -0.5f, 1e-6f);
  EXPECT_NEAR(q.w, 0.5f, 1e-6f);
}

class AgentLocomotion : public ::testing::Test {
 protected:
  AgentLocomotion() : collision(1, 0, 2.0f, true) {
    agent.forward = {0, 0, 1};
    agent.speed = world::kWalkingSpeed;
  }
  void Stand(float3 normal) {
    world::ContactInfo contact;
    contact.normal = normal;
    collision.Contacts().push_back(contact);
  }

  Agent agent;
  Collision collision;
  Movement movement;
};

TEST_F(AgentLocomotion, AWalkerInTheAirGetsNoImpulseAndSpendsNothing) {
  Stand({0, 0.49f, 0.87f});  // steeper than 60 degrees
  movement.velocity = {1, -3, 0};
  collision.impulse = {5, 5, 5};
  collision.push = {5, 5, 5};
  collision.pushShare = 0.5f;
  world::ApplyLocomotion(agent, collision, movement, {0, 0, 1}, true, 0.5);
  EXPECT_EQ(collision.impulse, (float3{0, 0, 0}));
  EXPECT_EQ(collision.push, (float3{0, 0, 0}));
  EXPECT_EQ(collision.pushShare, 0.0f);
  EXPECT_EQ(agent.energy, 1.0f);
  EXPECT_EQ(agent.jumped, 0.0f) << "a jump in the air has no effect";
}

// The push is that of one nominal update whatever the update's length: the
// collision system spreads it over the update.
TEST_F(AgentLocomotion, AStandingWalkerIsPushedTowardsItsTargetVelocity) {
  struct Case {
    const char* what;
    float3 move, velocity;
    bool jump;
    float3 push, impulse;
  } cases[] = {
      {"standing still is braked", {0, 0, 0}, {2, -1, 0}, false, {-2, 1, 0}, {0, 0, 0}},
      // Forward and right; looking along +z, the drawn view's right is -x.
      {"diagonal is not faster", {1, 0, 1}, {0, 0, 0}, false,
       {-5 * 0.70710677f, 0, 5 * 0.70710677f}, {0, 0, 0}},
      {"a jump replaces the vertical part", {0, 0, 1}, {0, -1, 0}, true, {0, 0, 5}, {0, 12, 0}},
  };
  for (double elapsed : {1.0 / 60, 0.5}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << ", update of " << elapsed << " s");
      agent.energy = 1.0f;
      movement.velocity = c.velocity;
      collision.Contacts().clear();
      Stand({0, 0.5f, 0.866f});
      world::ApplyLocomotion(agent, collision, movement, c.move, c.jump, elapsed);
      EXPECT_NEAR(collision.push.x, c.push.x, 1e-5f);
      EXPECT_NEAR(collision.push.y, c.push.y, 1e-5f);
      EXPECT_NEAR(collision.push.z, c.push.z, 1e-5f);
      EXPECT_EQ(collision.pushShare, 1.0f) << "factor 2 times 0.5";
      EXPECT_EQ(collision.impulse, c.impulse);
      EXPECT_LT(agent.energy, 1.0f);
    }
  }
  EXPECT_EQ(agent.jumped, 1.0f);
}

// Energy goes by the second: at the pace where its push and the ground's
// friction balance, a walker pays 0.01 per unit of push per second at any
// update length; a start costs about that at a long update, whose push
// closes the gap within it; a jump costs one nominal update's push of 6.
TEST_F(AgentLocomotion, AWalkerPaysForThePushItKeepsUpBySecondsAndAJumpOnce) {
  collision = Collision(1, 0, 1.0f, true);
  Stand({0, 1, 0});
  constexpr float kPace = 5.0f * 0.5f / (0.5f + 0.25f);
  constexpr double kPaceCost = 0.01 * (5.0 - kPace) * 0.5;  // per second
  const auto spent = [&](float3 velocity, float3 move, bool jump, double elapsed) {
    agent.energy = 1.0f;
    movement.velocity = velocity;
    world::ApplyLocomotion(agent, collision, movement, move, jump, elapsed);
    return 1.0 - agent.energy;
  };
  for (double elapsed : {1.0 / 60, 0.1, 0.5}) {
    SCOPED_TRACE(testing::Message() << "update of " << elapsed << " s");
    EXPECT_NEAR(spent({0, 0, kPace}, {0, 0, 1}, false, elapsed), kPaceCost * elapsed, 1e-6);
    EXPECT_EQ(spent({0, 0, 0}, {0, 0, 0}, false, elapsed), 0.0) << "standing still";
    EXPECT_NEAR(spent({0, 0, kPace}, {0, 0, 1}, true, elapsed), kPaceCost * elapsed + 0.01 * 6 / 60, 1e-6);
  }
  EXPECT_NEAR(spent({0, 0, 0}, {0, 0, 1}, false, 0.5), kPaceCost * 0.5, 0.05 * kPaceCost * 0.5) << "a start";
}

TEST_F(AgentLocomotion, AFlyerMovesFreelyAndAscendsAndOtherStatesStill) {
  agent.movementState = 1;
  agent.speed = world::kFlyingSpeed;
  agent.forward = {1, 0, 0};
  movement.velocity = {0, 0, 0};
  world::ApplyLocomotion(agent, collision, movement, {0, 1, 1}, false, 1.0 / 60);
  // Forward along x and up, normalised, times 50, factor 2 and 0.1 (one
  // update of 1/60 s).
  EXPECT_NEAR(collision.impulse.x, 10 * 0.70710677f, 1e-5f);
  EXPECT_NEAR(collision.impulse.y, 10 * 0.70710677f, 1e-5f);
  EXPECT_NEAR(collision.impulse.z, 0, 1e-5f);
  EXPECT_EQ(agent.energy, 1.0f) << "flying costs nothing";

  agent.movementState = 7;
  world::ApplyLocomotion(agent, collision, movement, {0, 0, 1}, false, 0.5);
  EXPECT_EQ(collision.impulse, (float3{0, 0, 0}));
}

// A flyer let go at full speed glides to a halt over the same way and in
// the same time at 3, 10 and 60 updates a second; so it speeds up.
TEST_F(AgentLocomotion, AFlyerGlidesAndSpeedsUpAlikeAtAnyFrameRate) {
  agent.movementState = 1;
  agent.speed = world::kFlyingSpeed;
  agent.forward = {0, 0, 1};
  collision = Collision(1, 0, 1.0f, false);  // the player's body while flying
  struct Flight {
    double glide = 0;       // way flown after the keys are let go
    double toHalfSpeed = 0;  // time from rest to half the flying speed
  };
  const auto fly = [&](double frame) {
    Flight flight;
    // As the frame applies it: the impulse into the velocity, then the move.
    const auto step = [&](float3 move) {
      world::ApplyLocomotion(agent, collision, movement, move, false, frame);
      movement.velocity += collision.impulse * collision.factor;
      return platform::math::Length(movement.velocity) * frame;
    };
    movement.velocity = {0, 0, 0};
    double t = 0;
    while (platform::math::Length(movement.velocity) < 0.5f * world::kFlyingSpeed && t < 60) {
      step({0, 0, 1});
      t += frame;
    }
    flight.toHalfSpeed = t;
    movement.velocity = {0, 0, world::kFlyingSpeed};
    for (t = 0; t < 20; t += frame) flight.glide += step({0, 0, 0});
    return flight;
  };
  const Flight nominal = fly(1.0 / 60);
  ASSERT_GT(nominal.glide, 1.0);
  for (double frame : {0.1, 1.0 / 3}) {
    SCOPED_TRACE(testing::Message() << "updates of " << frame << " s");
    const Flight flight = fly(frame);
    EXPECT_NEAR(flight.glide, nominal.glide, 0.1 * nominal.glide);
    EXPECT_NEAR(flight.toHalfSpeed, nominal.toHalfSpeed, frame + 1.0 / 60);
  }
}

// The screen's right as a right-handed view looking along `forward` sees it:
// the first column of the look-at matrix.
float3 ScreenRight(float3 forward) {
  const auto view = platform::math::float4x4::LookAtRH({0, 0, 0}, forward, {0, 1, 0});
  return {view.m[0][0], view.m[1][0], view.m[2][0]};
}

TEST_F(AgentLocomotion, RightIsTheRightOfARightHandedViewAndUpStaysUp) {
  movement.velocity = {0, 0, 0};
  const float kPi = 3.14159265f;
  for (float yaw : {0.0f, 0.5f * kPi, kPi, 1.5f * kPi, 0.61f}) {
    for (float pitch : {0.0f, -0.7f, 0.4f}) {
      for (int state : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "yaw " << yaw << ", pitch " << pitch << ", movement state " << state);
        agent.movementState = state;
        agent.speed = state == 0 ? world::kWalkingSpeed : world::kFlyingSpeed;
        agent.forward = {std::cos(pitch) * std::sin(yaw), std::sin(pitch), std::cos(pitch) * std::cos(yaw)};
        collision.Contacts().clear();
        Stand({0, 1, 0});
        const float3 right = ScreenRight(agent.forward);
        // A walker pushes itself, a flyer is given an impulse.
        const auto pushOf = [&] { return state == 0 ? collision.push : collision.impulse; };
        world::ApplyLocomotion(agent, collision, movement, {1, 0, 0}, false, 0.5);
        const float3 pushed = pushOf();
        EXPECT_GT(platform::math::Dot(pushed, right), 0.99f * platform::math::Length(pushed)) << "right";
        world::ApplyLocomotion(agent, collision, movement, {-1, 0, 0}, false, 0.5);
        EXPECT_LT(platform::math::Dot(pushOf(), right), -0.99f * platform::math::Length(pushed)) << "left";
        if (state == 1) {
          world::ApplyLocomotion(agent, collision, movement, {0, 1, 0}, false, 0.5);
          EXPECT_GT(collision.impulse.y, 0.0f) << "rising goes up";
        }
      }
    }
  }
}

// Rising is along the world's up, not the view's: looking down it would
// push the flyer ahead, looking up back. With forward held too, the flyer
// goes forward along the view and up, half and half.
TEST_F(AgentLocomotion, AFlyerRisesAlongTheWorldsUpWhereverItLooks) {
  agent.movementState = 1;
  agent.speed = world::kFlyingSpeed;
  movement.velocity = {0, 0, 0};
  const float kPi = 3.14159265f;
  for (float yaw : {0.0f, 0.5f * kPi, 2.5f}) {
    for (float pitch : {-world::kPitchLimit, -kPi / 3, 0.0f, kPi / 3, world::kPitchLimit}) {
      SCOPED_TRACE(testing::Message() << "yaw " << yaw << ", pitch " << pitch);
      agent.forward = {std::cos(pitch) * std::sin(yaw), std::sin(pitch), std::cos(pitch) * std::cos(yaw)};
      world::ApplyLocomotion(agent, collision, movement, {0, 1, 0}, false, 1.0 / 60);
      // 50 times factor 2 and 0.1 (one update of 1/60 s).
      EXPECT_NEAR(collision.impulse.x, 0, 1e-5f);
      EXPECT_NEAR(collision.impulse.y, 10, 1e-5f);
      EXPECT_NEAR(collision.impulse.z, 0, 1e-5f);

      world::ApplyLocomotion(agent, collision, movement, {0, 1, 1}, false, 1.0 / 60);
      const float3 expected = platform::math::Normalize(agent.forward + float3{0, 1, 0}) * 10.0f;
      EXPECT_NEAR(collision.impulse.x, expected.x, 1e-4f);
      EXPECT_NEAR(collision.impulse.y, expected.y, 1e-4f);
      EXPECT_NEAR(collision.impulse.z, expected.z, 1e-4f);
    }
  }
}

TEST(AgentMovementState, TogglingSwitchesAndTellsWhetherTheBodyCollides) {
  Agent agent;
  agent.speed = 3;
  EXPECT_FALSE(world::SwitchMovementState(agent));
  EXPECT_EQ(agent.movementState, 1);
  EXPECT_EQ(agent.speed, world::kTakeOffSpeed);
  EXPECT_TRUE(world::SwitchMovementState(agent));
  EXPECT_EQ(agent.movementState, 0);
}

}  // namespace
