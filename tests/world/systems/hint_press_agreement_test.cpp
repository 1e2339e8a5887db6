// What the hint offers is what a press does at that moment: every world
// system of the player's reach runs (in the world's own order, which
// promises none), the hint is read as the script words it, and each offered
// action is pressed for one frame, as a click at a few frames a second is
// seen. An action the hint offers must then happen.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/event_bus.h"
#include "core/event_ids.h"
#include "tests/world/agents/ai_world_support.h"
#include "tests/world/systems/fake_player_input.h"
#include "tests/world/systems/play_assets.h"
#include "world/agent_input.h"
#include "world/agents/agent_system.h"
#include "world/deferred_task_system.h"
#include "world/player_component.h"
#include "world/systems/action_system.h"
#include "world/systems/player_system.h"
#include "world/systems/resource_system.h"
#include "world/terrain_component.h"

namespace hint_press {

using ai_test::float3;
using world::AgentInput;

constexpr int kPickUpKey = 0x51;    // Q
constexpr int kInteractKey = 0x45;  // E
constexpr float kGround = 0.5f;
constexpr double kFrame = 0.25;

// The hint as the script shows it: the actions offered, from the last show
// or hide of the frame. An empty text offers every action (the script
// words each bound one).
struct HintWatch {
  explicit HintWatch(std::int32_t key) {
    auto state = offered;
    auto struck = strikes;
    EventBus::AddListener<std::string>(
        event_id::ShowHint,
        [state](std::string text) { *state = text.empty() ? ~0u : static_cast<uint32_t>(std::stoul(text)); }, key,
        false);
    EventBus::AddListener<>(event_id::HideHint, [state] { *state = 0; }, key, false);
    EventBus::AddListener<std::string, std::string>(
        event_id::DiagnosticValue,
        [struck](std::string name, std::string) { *struck += name == "Item Integrity" ? 1 : 0; }, key, false);
  }
  std::shared_ptr<uint32_t> offered = std::make_shared<uint32_t>(0);
  std::shared_ptr<int> strikes = std::make_shared<int>(0);
};

class HintPressAgreement : public ai_test::AiWorldTest {
 protected:
  HintPressAgreement() {
    play_test::MaterialKind("oak", 1, 1, 1);
    const char* on = R"({"enabled": true, "updatePeriod": 1})";
    for (const char* system : {"PlayerSystem", "ActionSystem", "DeferredTaskSystem"}) WriteSystemConfig(system, on);
    WriteSystemConfig("AgentSystem", R"({"enabled": true, "updatePeriod": 1, "carryCapacity": 10})");
    WriteSystemConfig("ResourceSystem",
                      R"({"enabled": true, "updatePeriod": 1, "interactionPeriod": 0.5, "interactionPressure": 100})");
    MakeFlatWorld(128, 32, kGround);
    valley->AddWorldSystem("PlayerSystem", std::make_shared<world::PlayerSystem>("PlayerSystem", valley.get()));
    valley->AddWorldSystem("AgentSystem", std::make_shared<world::AgentSystem>("AgentSystem", valley.get()));
    valley->AddWorldSystem("ActionSystem", std::make_shared<world::ActionSystem>("ActionSystem", valley.get()));
    valley->AddWorldSystem("ResourceSystem", std::make_shared<world::ResourceSystem>("ResourceSystem", valley.get()));
    valley->AddWorldSystem("DeferredTaskSystem",
                           std::make_shared<world::DeferredTaskSystem>("DeferredTaskSystem", valley.get()));
    world::Position where({1, 0, 1}, {0, 0, 0, 1}, {1, 1, 1});
    world::Terrain terrainMarker;
    manager->CreateEntity(where, terrainMarker);
    input.keyBindings = {{static_cast<int>(AgentInput::PickUp), kPickUpKey},
                         {static_cast<int>(AgentInput::Interact), kInteractKey}};
    input.mouse.positionMode = platform::Mouse::Mode::Relative;
  }

  // A walking player at (64.5, 0, 64.5), its eye 1.7 up, reaching 1.5.
  uint32_t AddPlayer(float3 forward) {
    const int body = ai_test::LoadAgentAssets().sphere;
    world::Position position({64.5f, 0, 64.5f}, {0, 0, 0, 1}, {1, 1, 1});
    world::Movement movement;
    world::Player player;
    world::Interaction interaction;
    world::Collision collision(body, AssetManager::kGameSource, 1.0f, false);
    world::Model model(body, AssetManager::kGameSource);
    world::Agent agent(0xFFFFF);
    agent.eyeOffset = {0, 1.7f, 0};
    agent.holdDistance = 1.5f;
    agent.energy = 1e9f;
    agent.forward = platform::math::Normalize(forward);
    return manager->CreateEntity(position, movement, player, interaction, collision, model, agent);
  }

  uint32_t AddBox(const std::string& name, float side, float3 at) {
    const int model = play_test::BoxModel(name, {side, side, side}, "oak");
    world::Position position(at, {0, 0, 0, 1}, {1, 1, 1});
    world::Collision collision(model, AssetManager::kGameSource, 1.0f, true);
    world::Model look(model, AssetManager::kGameSource);
    return manager->CreateEntity(position, collision, look);
  }

  void Frames(int count) {
    for (int i = 0; i < count; ++i) valley->Update(kFrame);
  }

  // Presses the action's key for one frame, turning the view by `turn`
  // pixels in the same frame, then lets go.
  void Click(int key, platform::math::float2 turn = {0, 0}) {
    play_test::FakePlayerInput::Press(input.keys, key);
    input.movement = turn;
    valley->Update(kFrame);
    input.keys.bits[key / 32] &= ~(1u << (key % 32));
    input.movement = {0, 0};
  }

  // Up to ten seconds of frames until `done`.
  bool FramesUntil(const std::function<bool()>& done) {
    for (int frame = 0; frame < 40 && !done(); ++frame) valley->Update(kFrame);
    return done();
  }

  uint32_t Held(uint32_t player) { return Get<world::Agent>(player).heldItem; }

  play_test::InstalledInput installed;
  play_test::FakePlayerInput& input = *installed.input;
};

struct Case {
  const char* name;
  bool boxAhead;        // a light box lies under the cross
  bool toolInHand;
  float3 forward;
  platform::math::float2 turnWhileClicking;
};

// Bare ground below: nothing to lift, nothing to strike with. A light box
// ahead: offered for pick-up, also when the view turns away with the click.
// A tool in hand over the ground: a strike.
const Case kCases[] = {
    {"bare ground, empty hands", false, false, {0, -1, 0.3f}, {0, 0}},
    {"a box under the cross", true, false, {0, -1, 1}, {0, 0}},
    {"a box under the cross, turning away with the click", true, false, {0, -1, 1}, {0, -200}},
    {"a tool in hand over the ground", false, true, {0, -1, 0.3f}, {0, 0}},
};

TEST_F(HintPressAgreement, WhatTheHintOffersAClickDoes) {
  int offers = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const uint32_t player = AddPlayer(c.forward);
    // The box's top face, 0.2 thick, at the reach's middle.
    const uint32_t box = c.boxAhead ? AddBox("hint box", 0.2f, {64.5f, 0.85f, 65.25f}) : 0;
    if (c.toolInHand) {
      auto agent = Get<world::Agent>(player);
      agent.heldItem = AddBox("hint tool", 0.1f, {70, 3, 70});
      Set(player, agent);
    }
    HintWatch hint(EventBus::worldGeneration.load());
    Frames(3);
    const uint32_t offered = *hint.offered;
    const uint32_t heldBefore = Held(player);
    if ((offered & AgentInput::PickUp) != 0) {
      ++offers;
      Click(kPickUpKey, c.turnWhileClicking);
      EXPECT_TRUE(FramesUntil([&] { return Held(player) != heldBefore && Held(player) != 0; }))
          << "the hint offered pick-up; the click took nothing";
      if (box != 0) {
        EXPECT_EQ(Held(player), box);
      }
    }
    if ((*hint.offered & AgentInput::Interact) != 0) {
      ++offers;
      const int strikes = *hint.strikes;
      Click(kInteractKey, c.turnWhileClicking);
      EXPECT_TRUE(FramesUntil([&] { return *hint.strikes > strikes; }))
          << "the hint offered a strike; the click struck nothing";
    }
    if (!c.boxAhead && !c.toolInHand) {
      EXPECT_EQ(offered, 0u) << "nothing can be done here";
    }
    manager->SetComponentMask(player, 0);
    if (box != 0) manager->SetComponentMask(box, 0);
    Frames(1);
  }
  // The pick-ups and the strike were offered.
  EXPECT_GE(offers, 3);
}

}  // namespace hint_press
