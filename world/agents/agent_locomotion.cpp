#include "world/agents/agent_locomotion.h"

#include <algorithm>
#include <cmath>

#include "platform/math/quaternion.h"
#include "world/agent_input.h"
#include "world/contact_friction.h"
#include "world/nominal_update.h"

namespace world {

using platform::math::float3;
using platform::math::float4;
using platform::math::quaternion;

namespace {

constexpr float3 kUp{0, 1, 0};
constexpr float kYawPeriod = 6.2831855f;
constexpr float kGroundThreshold = 0.5f;
// The shares of the gap to the target velocity closed in one nominal update.
constexpr float kWalkingImpulseScale = 0.5f;
constexpr float kFlyingImpulseScale = 0.1f;
constexpr float kJumpImpulse = 6.0f;
constexpr double kWalkingEnergyPerImpulse = 0.01;

// A controller's wild value must not spin the view for ever; NaN counts as
// the lower end.
float ClampedDelta(float d) {
  if (std::isnan(d)) return -kLookDeltaLimit;
  return std::clamp(d, -kLookDeltaLimit, kLookDeltaLimit);
}

quaternion ToQuaternion(const float4& q) { return {q.x, q.y, q.z, q.w}; }
float4 ToFloat4(const quaternion& q) { return {q.x, q.y, q.z, q.w}; }

}  // namespace

void SpendEnergy(Agent& agent, double amount) {
  agent.energy = static_cast<float>(static_cast<double>(agent.energy) - amount);
}

bool SwitchMovementState(Agent& agent) {
  if (agent.movementState == 0) {
    agent.movementState = 1;
    agent.speed = kTakeOffSpeed;
    return false;
  }
  if (agent.movementState == 1) agent.movementState = 0;
  return true;
}

void ApplyLook(Agent& agent, Position& body) {
  if (agent.lookDelta.x == 0 && agent.lookDelta.y == 0) return;
  if ((agent.inputs & RotateHeldItem) != 0) {
    const quaternion pitch = quaternion::RotationAxis({1, 0, 0}, agent.lookDelta.y);
    const quaternion yaw = quaternion::RotationAxis({0, 1, 0}, agent.lookDelta.x);
    // The held orientation first, then the pitch, then the yaw.
    agent.heldOrientation = ToFloat4(ToQuaternion(agent.heldOrientation) * pitch * yaw);
  } else {
    float yaw = std::atan2(agent.forward.x, agent.forward.z);
    float pitch = std::asin(agent.forward.y);
    if ((agent.allowedInputs & TurnAllowed) != 0) {
      yaw = std::fmod(yaw - ClampedDelta(agent.lookDelta.x), kYawPeriod);
    }
    if ((agent.allowedInputs & PitchAllowed) != 0) {
      pitch = std::clamp(pitch - ClampedDelta(agent.lookDelta.y), -kPitchLimit, kPitchLimit);
    }
    agent.forward = platform::math::Normalize(
        float3{std::cos(pitch) * std::sin(yaw), std::sin(pitch), std::cos(pitch) * std::cos(yaw)});
    body.rotation = ToFloat4(quaternion::RotationNormal(kUp, yaw));
  }
  agent.lookDelta = {0, 0};
}

bool StandsOnGround(const Collision& collision) {
  const auto& contacts = collision.Contacts();
  return std::any_of(contacts.begin(), contacts.end(), [](const ContactInfo& contact) {
    return platform::math::Dot(contact.normal, kUp) >= kGroundThreshold;
  });
}

void ApplyLocomotion(Agent& agent, Collision& collision, const Movement& movement, float3 move, bool jump,
                     double elapsed) {
  using platform::math::Normalize;
  collision.impulse = {0, 0, 0};
  collision.push = {0, 0, 0};
  collision.pushShare = 0;
  const float3 z = Normalize(agent.forward);
  // The view is drawn right-handed: looking along z with y up, the screen's
  // right is z x up (up x z would be its left).
  const float3 x = Normalize(platform::math::Cross(z, kUp));
  // Up is the world's, not the view's: a flyer looking down to find
  // something and rising would otherwise be thrown ahead.
  float3 w = x * move.x + kUp * move.y + z * move.z;
  if (agent.movementState == 0) {
    w.y = 0;
    w = Normalize(w);
    // No steering in the air.
    if (!StandsOnGround(collision)) return;
    // The legs' push of one nominal update: the collision system spreads it
    // over the update's length together with the ground's friction, which
    // it balances.
    const float share = collision.factor * kWalkingImpulseScale;
    float3 push = (w * agent.speed - movement.velocity) * share;
    double jumpCost = 0;
    if (jump) {
      // The jump replaces the push's vertical part, once: the same height and
      // cost whatever the update length.
      push.y = 0;
      collision.impulse = {0, collision.factor * kJumpImpulse, 0};
      jumpCost = kWalkingEnergyPerImpulse * collision.factor * kJumpImpulse * kNominalUpdate;
      agent.jumped = 1.0f;
    }
    collision.push = push;
    collision.pushShare = share;
    // Paid per second of the push it keeps up, as the update leaves it (the
    // ground it stood on taking its friction): a push that closes its gap
    // within the update is not paid for the whole of it.
    const auto& ground = collision.Contacts();
    const float weight = WeightOver(share + FrictionShare(ground, collision.factor), elapsed);
    const float3 kept = push - (push - FrictionPull(ground, collision.factor, movement.velocity)) * (weight * share);
    SpendEnergy(agent, kWalkingEnergyPerImpulse * platform::math::Length(kept) * elapsed + jumpCost);
  } else if (agent.movementState == 1) {
    w = Normalize(w);
    collision.impulse =
        (w * agent.speed - movement.velocity) * (collision.factor * ShareOver(kFlyingImpulseScale, elapsed));
  }
}

}  // namespace world
