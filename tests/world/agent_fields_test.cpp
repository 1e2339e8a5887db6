/*
 * Checks the Agent record as raw storage: a value written under one field name has to read back
 * under its second name, and the byte offsets and total size have to stay put. A second test
 * checks how the input flags divide into once-per-press bits and the rest. Both work on plain
 * values, without a running world.
 */
#include <gtest/gtest.h>


#include "world/agent.h"
#include "world/agent_input.h"

namespace {

using world::Agent;

TEST(AgentFields, BothNamesOfAFieldAreTheSameBytes) {
  Agent agent(0x7);
  EXPECT_EQ(agent.allowedInputs, 0x7u);
  agent.inputs = world::Jump | world::Drop;
  agent.latchedInputs = world::Jump;
  agent.movementState = 1;
  agent.holdDistance = 1.5f;
  agent.jumped = 1.0f;
  // Jump is 0x40 and Drop is 0x100, so the two together read back as 0x140.
  EXPECT_EQ(agent.actionRequests, 0x140u);
  EXPECT_EQ(agent.actionLatches, 0x40u);
  EXPECT_EQ(agent.movementMode, 1u);
  EXPECT_EQ(agent.reach, 1.5f);
  EXPECT_EQ(agent.jumpFlag, 1.0f);
  agent.lookDelta = {0.5f, -0.25f};
  agent.forward = {0, 0, 1};
  EXPECT_EQ(agent.turnInput, 0.5f);
  EXPECT_EQ(agent.pitchInput, -0.25f);
  EXPECT_EQ(agent.viewDirection.z, 1.0f);
  EXPECT_EQ(agent.heldOrientation.w, 1.0f) << "a new record holds the identity rotation";
  agent.heldOrientation = {1, 0, 0, 0};
  EXPECT_EQ(agent.rotationOffset.x, 1.0f);
  // The stored layout is unchanged by the second names.
  const auto at = [&agent](const void* field) {
    return static_cast<const char*>(field) - reinterpret_cast<const char*>(&agent);
  };
  EXPECT_EQ(at(&agent.inputs), 4);
  EXPECT_EQ(at(&agent.movementState), 32);
  EXPECT_EQ(at(&agent.holdDistance), 60);
  EXPECT_EQ(at(&agent.lookDelta), 16);
  // pitchInput is the second float of lookDelta, hence 16 + 4 = 20.
  EXPECT_EQ(at(&agent.pitchInput), 20);
  EXPECT_EQ(at(&agent.forward), 48);
  EXPECT_EQ(at(&agent.heldOrientation), 84);
  EXPECT_EQ(at(&agent.age), 104);
  EXPECT_EQ(sizeof(Agent), 112u);
}

TEST(AgentFields, EdgeInputsAreExactlyTheOncePerPressBits) {
  const uint32_t edges = world::Jump | world::Drop | world::ToggleCamera | world::ToggleCameraAlt |
                         world::ToggleMovementState | 0x1000u | 0x2000u;
  EXPECT_EQ(edges, world::kEdgeInputs);
  const uint32_t others = world::MoveForward | world::MoveBackward | world::MoveRight | world::MoveLeft |
                          world::Sprint | world::Crouch | world::PickUp | world::Ascend | world::Interact |
                          world::RotateHeldItem | world::TurnAllowed | world::PitchAllowed | world::Eat;
  // Seven edge bits and thirteen others fill 0xFFFFF without overlap, so a flag moved from one
  // group to the other fails here.
  EXPECT_EQ(others & world::kEdgeInputs, 0u);
  EXPECT_EQ(others | world::kEdgeInputs, 0xFFFFFu) << "twenty bits";
}

}  // namespace
