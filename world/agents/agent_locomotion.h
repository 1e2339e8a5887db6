#pragma once

#include "platform/math/vector.h"
#include "world/agent.h"
#include "world/collision_component.h"
#include "world/movement.h"
#include "world/position.h"

namespace world {

// Target speeds: walking, flying, and in the update that starts flying.
inline constexpr float kWalkingSpeed = 5.0f;
inline constexpr float kFlyingSpeed = 50.0f;
inline constexpr float kTakeOffSpeed = 100.0f;
// Looking up or down stops this short of vertical (pi/2 - 0.01).
inline constexpr float kPitchLimit = 1.5607964f;
// A look delta is clamped to this many radians each way.
inline constexpr float kLookDeltaLimit = 100.0f;

// Switches walking (0) and flying (1); starting to fly sets the speed of this
// update to kTakeOffSpeed. Returns whether the agent's body should collide
// from now on (walking agents do, flying ones do not).
bool SwitchMovementState(Agent& agent);

// Turns the view (or, while RotateHeldItem is pressed, the carried item) by
// the agent's look delta and consumes it. The body turns only about the
// vertical: the pitch stays in `forward`.
void ApplyLook(Agent& agent, Position& body);

// The impulse that moves the agent towards `move` (x to the right of the
// drawn view, z forward along it, y straight up whichever way it looks) at
// its speed. A flyer moves along all three; a walking agent only across the
// ground, pushing itself only while it stands on something, and pays energy
// for it; `jump` then replaces the vertical part. Other movement states get
// no impulse.
void ApplyLocomotion(Agent& agent, Collision& collision, const Movement& movement, platform::math::float3 move,
                     bool jump, double elapsed);

// Whether the contact list the collision system filled last holds a contact
// whose normal is within 60 degrees of up.
bool StandsOnGround(const Collision& collision);

// energy - amount, subtracted in double precision.
void SpendEnergy(Agent& agent, double amount);

}  // namespace world
