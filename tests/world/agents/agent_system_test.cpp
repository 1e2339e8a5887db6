/*
 * Runs single updates of the agent system in a flat world and checks what they leave in the agent,
 * interaction, collision and player components. A test adds an agent, sets its input bits with
 * Edit, calls Update and reads the components back with Get. Deaths, camera flips and collision
 * switches are only queued by the update, so they show after RunDeferred. A toggle bit left set
 * counts as held, so a second press needs an update with the bit cleared in between.
 */
#include "world/agents/agent_system.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agent_test_support.h"
#include "core/event_bus.h"
#include "core/event_ids.h"
#include "world/player_component.h"

namespace {

using agent_test::float3;
using world::Agent;
using world::Collision;
using world::Interaction;

class AgentSystemTest : public agent_test::AgentWorldTest {
 protected:
  void SetUp() override { MakeAgentWorld("{\"enabled\": true, \"updatePeriod\": 1}"); }
};

TEST_F(AgentSystemTest, CarryCapacityIsReadFromTheConfigurationAndIsZeroWhenUnusable) {
  EXPECT_EQ(agents->GetCarryCapacity(), 0.0f) << "key missing";
  struct Case {
    const char* json;
    float capacity;
  } cases[] = {
      {"{\"carryCapacity\": 1.5}", 1.5f},
      {"{\"carryCapacity\": \"2\"}", 2.0f},
      {"{\"carryCapacity\": \"heavy\"}", 0.0f},
      {"{\"carryCapacity\": true}", 0.0f},
  };
  int n = 0;
  for (const Case& c : cases) {
    // The configuration has to be written before the system is built, since the capacity is
    // checked right after construction without any update.
    WriteSystemConfig("AgentSystem", c.json);
    auto other = MakeWorld(256, 64, "Other" + std::to_string(n++));
    world::AgentSystem system("AgentSystem", other.get());
    EXPECT_EQ(system.GetCarryCapacity(), c.capacity) << c.json;
  }
}

TEST_F(AgentSystemTest, EdgeBitsActOncePerPressAndOnlyWhenAllowed) {
  const uint32_t id = AddAgent({20, 1.5f, 20}, world::ToggleMovementState);
  Edit(id, [](Agent& a) { a.inputs = world::ToggleMovementState | world::Jump; });
  // The first update turns state 0 into 1 and latches the bit; the next two find it latched and
  // leave the state alone.
  for (int held = 0; held < 3; ++held) Update();
  Agent agent = Get<Agent>(id);
  EXPECT_EQ(agent.movementState, 1) << "toggled once while held";
  EXPECT_EQ(agent.latchedInputs, static_cast<uint32_t>(world::ToggleMovementState)) << "Jump is not allowed";

  Edit(id, [](Agent& a) { a.inputs = 0; });
  // This update sees the bit released and clears the latch; without it the next press would pass
  // for a held one and the state would stay 1.
  Update();
  EXPECT_EQ(Get<Agent>(id).latchedInputs, 0u) << "released";
  Edit(id, [](Agent& a) { a.inputs = world::ToggleMovementState; });
  Update();
  EXPECT_EQ(Get<Agent>(id).movementState, 0) << "pressed again";
}

TEST_F(AgentSystemTest, InteractionModesAndTheEnergyTheyCost) {
  struct Case {
    const char* what;
    uint32_t inputs;
    int32_t movementState;
    uint32_t mode;
    double spent;  // per second
  } cases[] = {
      {"walking costs even without input", 0, 0, 0, 0.1},
      {"flying costs nothing", 0, 1, 0, 0},
      {"pick up", world::PickUp, 1, 2, 0.001},
      {"use wins over pick up", world::PickUp | world::Interact, 1, 1, 0.002},
      {"crouching and eating", world::Crouch | world::Eat, 1, 0, 0.002},
      {"drop without an item", world::Drop, 1, 0, 0.001 / 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t id = AddAgent({30, 50, 30}, 0xFFFFF, c.movementState);
    Edit(id, [&c](Agent& a) { a.inputs = c.inputs; });
    Update(0.5);
    EXPECT_EQ(Get<Interaction>(id).mode, c.mode);
    // Energy starts at 1. Walking takes 0.1 * 0.5 = 0.05, while the drop's 0.001 / 0.5 cancels the
    // half second and leaves a flat cost of 0.001.
    EXPECT_NEAR(Get<Agent>(id).energy, 1.0 - c.spent * 0.5, 1e-6);
    EXPECT_EQ(Get<Agent>(id).age, 0.5);
    manager->SetComponentMask(id, 0);
  }
}

TEST_F(AgentSystemTest, SpeedsFollowTheMovementStateAndTheHeldBits) {
  // Sprinting multiplies the speed by 1.375, from 50 to 68.75 in state 1 and from 5 to 6.875 in
  // state 0. Crouching in state 1 gives a tenth, 5, but both bits together give 100 rather than
  // the product of the factors.
  struct Case {
    uint32_t inputs;
    int32_t movementState;
    float speed;
    float eyeHeight;
  } cases[] = {
      {0, 1, 50.0f, 1.7f},
      {world::Sprint, 1, 68.75f, 1.7f},
      {world::Crouch, 1, 5.0f, 1.0f},
      {world::Sprint, 0, 6.875f, 1.7f},
      {world::Sprint | world::Crouch | world::ToggleMovementState, 0, 100.0f, 1.0f},
  };
  for (const Case& c : cases) {
    const uint32_t id = AddAgent({40, 50, 40}, 0xFFFFF, c.movementState);
    Edit(id, [&c](Agent& a) { a.inputs = c.inputs; });
    Update();
    EXPECT_FLOAT_EQ(Get<Agent>(id).speed, c.speed) << c.inputs << " state " << c.movementState;
    EXPECT_FLOAT_EQ(Get<Agent>(id).eyeOffset.y, c.eyeHeight);
    manager->SetComponentMask(id, 0);
  }
}

TEST_F(AgentSystemTest, AnAgentWithoutEnergyDiesOnceTheDeferredTasksRun) {
  const uint32_t id = AddAgent({50, 50, 50}, 0, 1);
  Edit(id, [](Agent& a) {
    a.energy = 0;
    a.age = 3;
  });
  std::vector<int32_t> died;
  EventBus::AddListener<int32_t>(
      event_id::AgentDied, [&died](int32_t who) { died.push_back(who); }, EventBus::worldGeneration.load(), false);
  Update();
  EXPECT_EQ(Get<Agent>(id).age, 3.0) << "no ageing in the update it dies";
  EXPECT_TRUE(died.empty()) << "deferred";
  RunDeferred();
  EXPECT_EQ(died, std::vector<int32_t>{static_cast<int32_t>(id)});
  EXPECT_FALSE(Known(id));
  RunDeferred();
  EXPECT_EQ(died.size(), 1u) << "a second death task for a gone agent does nothing";
}

TEST_F(AgentSystemTest, TheCameraToggleFlipsThePlayersFlagAndSparesOthers) {
  world::Position position({60, 50, 60}, {0, 0, 0, 1}, {1, 1, 1});
  world::Movement movement({0, 0, 0}, {0, 0, 0});
  Collision shape(collision_test::UnitCubeModel(), AssetManager::kGameSource, 1.0f, false);
  Interaction interaction;
  Agent record(0xFFFFF);
  record.movementState = 1;
  world::Player player;
  // Neither 0 nor 1, to tell a flip to 0 from an inverted lowest bit, which would give 4.
  player.cameraMode = 5;
  const uint32_t withPlayer = manager->CreateEntity(position, movement, shape, interaction, record, player);
  const uint32_t without = AddAgent({70, 50, 60}, 0xFFFFF, 1);
  for (uint32_t id : {withPlayer, without}) Edit(id, [](Agent& a) { a.inputs = world::ToggleCamera; });
  Update();
  RunDeferred();
  EXPECT_EQ(Get<world::Player>(withPlayer).cameraMode, 0) << "anything but 0 becomes 0";
  // This is another bit than the one still latched, so it acts at once without a released update
  // in between.
  Edit(withPlayer, [](Agent& a) { a.inputs = world::ToggleCameraAlt; });
  Update();
  RunDeferred();
  EXPECT_EQ(Get<world::Player>(withPlayer).cameraMode, 1);
  EXPECT_TRUE(Known(without));
}

TEST_F(AgentSystemTest, TheMovementStateTogglesCollisionsWhenTheDeferredTasksRun) {
  const uint32_t id = AddAgent({80, 50, 80}, 0xFFFFF, 0);
  Edit(id, [](Agent& a) { a.inputs = world::ToggleMovementState; });
  Update();
  EXPECT_EQ(Get<Collision>(id).enabled, 1) << "follows with a delay";
  RunDeferred();
  EXPECT_EQ(Get<Collision>(id).enabled, 0) << "flying agents do not collide";
  Edit(id, [](Agent& a) { a.inputs = 0; });
  Update();
  Edit(id, [](Agent& a) { a.inputs = world::ToggleMovementState; });
  Update();
  RunDeferred();
  EXPECT_EQ(Get<Collision>(id).enabled, 1);
}

TEST_F(AgentSystemTest, AWalkerOnTheGroundIsPushedForwardAndAVanishedItemIsForgotten) {
  const uint32_t id = AddAgent({90, 1.45f, 90}, 0xFFFFF, 0);  // pressed into the ground
  Edit(id, [](Agent& a) {
    a.inputs = world::MoveForward;
    a.heldItem = 9999;
  });
  // Has to run before the agent update, which learns from this contact that the agent stands on
  // the ground.
  collision->UpdateRegions(1.0 / 60, All());  // the contact with the ground
  Update();
  const Agent agent = Get<Agent>(id);
  EXPECT_EQ(agent.heldItem, 0u);
  const float3 push = Get<Collision>(id).push;
  // 5 is the walking speed of state 0, and the push points along +z because AddAgent sets forward
  // that way.
  EXPECT_NEAR(push.z, 5 * 0.5f, 1e-4f);
  EXPECT_NEAR(push.y, 0.0f, 1e-4f) << "landed: no vertical speed left to damp";
  // State 0 already costs 0.1 a second without input, so the strict bound shows that moving costs
  // something on top.
  EXPECT_LT(agent.energy, 1.0f - 0.1f / 60);
}

}  // namespace
