#pragma once
// The player in a new world as shipped, driven through the shipped key and
// mouse bindings: seated where the new world stood it, walking or flying,
// with what the hint offers as the script is told it. PlayerSeatTest gives
// each test a world of its own; a suite that shares one world among its
// tests gives each a PlayerSeat of its own on it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assets/manager/asset_manager.h"
#include "core/event_bus.h"
#include "core/event_ids.h"
#include "core/json_parser.h"
#include "platform/math/matrix.h"
#include "render/render_system.h"
#include "tests/world/shipped/shipped_things.h"
#include "tests/world/shipped/shipped_world.h"
#include "tests/world/systems/fake_player_input.h"
#include "world/agent.h"
#include "world/agent_input.h"
#include "world/collision_component.h"
#include "world/interaction.h"
#include "world/model_component.h"
#include "world/movement.h"
#include "world/player_component.h"
#include "world/terrain/terrain_system.h"

namespace shipped_world::player_seat {

using platform::math::float3;
using platform::math::float4x4;
using world::Agent;
using world::AgentInput;
using world::Collision;
using world::Interaction;
using world::Model;
using world::Movement;
using world::Player;
using world::Position;

inline constexpr double kFrame = 0.05;
inline constexpr float kPi = 3.14159265f;
inline constexpr int kWalking = 0, kFlying = 1;
inline constexpr int kFirstPerson = 0, kThirdPerson = 1;

inline float3 Level(float yaw) { return {std::sin(yaw), 0, std::cos(yaw)}; }

class PlayerSeat {
 public:
  // On a world just loaded, the player stands where the new world stood it.
  explicit PlayerSeat(ShippedWorld& played) : PlayerSeat(played, StandingPlayer(played)) {}
  // On a world that has run on since, the player is put back at `standing`,
  // where the new world stood it, facing as it faced.
  PlayerSeat(ShippedWorld& played, const Position& standing) : world(played) {
    // The bindings a new game starts with.
    std::ifstream file(ShippedGame::Instance().Folder() / "Config" / "Game" / "game.json");
    const JsonParser game(file);
    for (const JsonParser& binding : game.Get("keyBindings").GetArray()) {
      input.keyBindings[binding.Get<int>("action")] = binding.Get<int>("key");
    }
    for (const JsonParser& binding : game.Get("mouseBindings").GetArray()) {
      input.mouseBindings[binding.Get<int>("action")] = binding.Get<int>("button");
    }
    input.mouse.positionMode = platform::Mouse::Mode::Relative;
    terrain = world.System<world::TerrainSystem>("TerrainSystem");
    everywhere = world.Regions().GetAllRegions();
    terrain->AcquireRegions(everywhere);
    // What the hint offers, as the script is told it. The listeners outlive
    // a seat on a world that runs on, so they hold the answer weakly.
    const std::int32_t key = EventBus::worldGeneration.load();
    EventBus::AddListener<std::string>(
        event_id::ShowHint,
        [hint = std::weak_ptr<uint32_t>(hint_)](std::string actions) {
          if (const auto shown = hint.lock()) *shown = static_cast<uint32_t>(std::stoul(actions));
        },
        key, false);
    EventBus::AddListener<>(
        event_id::HideHint,
        [hint = std::weak_ptr<uint32_t>(hint_)] {
          if (const auto shown = hint.lock()) *shown = 0;
        },
        key, false);
    player = standing.id;
    if (player != 0) PoseOf(player) = standing;
    spawn = standing.position;
  }
  ~PlayerSeat() { terrain->ReleaseRegions(everywhere); }
  PlayerSeat(const PlayerSeat&) = delete;
  PlayerSeat& operator=(const PlayerSeat&) = delete;

  // The player's pose in `played`; an id of 0 when it has no player.
  static Position StandingPlayer(ShippedWorld& played) {
    const auto players = played.Having<Player>();
    if (players.empty()) return Position();
    return played.Regions().GetProxy<Position>(players.front())->Get<Position>();
  }

  int KeyOf(AgentInput action) { return input.keyBindings.at(static_cast<int>(action)); }
  Position& PoseOf(uint32_t id) { return world.Regions().GetProxy<Position>(id)->Get<Position>(); }
  Agent& PlayerAgent() { return world.Regions().GetProxy<Agent>(player)->Get<Agent>(); }
  Interaction& PlayerInteraction() { return world.Regions().GetProxy<Interaction>(player)->Get<Interaction>(); }
  float Ground(float x, float z) { return terrain->GetHeight(x, z); }
  float3 Eye() { return PoseOf(player).position + PlayerAgent().eyeOffset; }

  // The player put back where the new world stood it, walking or flying,
  // looking level along `yaw`, seen through `camera`; a few frames let a
  // walker find its ground.
  void Seat(int movementState, int camera, float yaw) {
    Place(movementState, camera, yaw, spawn);
    world.Tick(kFrame, movementState == kWalking ? 3 : 1);
  }
  // As Seat, with the body at `body`, and no frame run: the caller runs
  // those its next step needs.
  void Place(int movementState, int camera, float yaw, float3 body) {
    auto proxy = world.Regions().GetProxy<Position, Movement, Agent, Collision, Player>(player);
    ASSERT_NE(proxy, nullptr);
    proxy->Get<Position>().position = body;
    proxy->Get<Movement>().velocity = {0, 0, 0};
    proxy->Get<Agent>().movementState = movementState;
    proxy->Get<Agent>().forward = Level(yaw);
    proxy->Get<Collision>().enabled = movementState == kWalking;
    proxy->Get<Collision>().impulse = {0, 0, 0};
    proxy->Get<Player>().cameraMode = camera;
  }

  void Press(int key) { play_test::FakePlayerInput::Press(input.keys, key); }
  void Release(int key) { input.keys.bits[key / 32] &= ~(1u << (key % 32)); }
  // One click of a bound mouse button: down for a frame, then up.
  void Click(AgentInput action) {
    const int button = input.mouseBindings.at(static_cast<int>(action));
    bool& down = button == 1 ? input.mouse.leftButton : button == 2 ? input.mouse.middleButton : input.mouse.rightButton;
    down = true;
    world.Tick(kFrame);
    down = false;
    world.Tick(kFrame);
  }

  // How far the player goes while `key` is held for `frames` frames.
  float3 MovedWhileHeld(int key, int frames) {
    const float3 before = PoseOf(player).position;
    Press(key);
    world.Tick(kFrame, frames);
    Release(key);
    return PoseOf(player).position - before;
  }

  // The render system draws a frame from where the player is now; the
  // returned function tells how far (in normalised device x, right
  // positive) a step shifts the point the view looks at 4 units ahead.
  std::function<float(float3)> ScreenShift() {
    auto render = world.Get().GetRenderSystem();
    EXPECT_NE(render, nullptr);
    if (!render) return [](float3) { return 0.0f; };
    render->UpdateRegions(0.0, world.Regions().GetAllRegions());
    const float4x4 toScreen = render->GetView() * render->GetProjection();
    const float3 ahead = Eye() + PlayerAgent().forward * 4.0f;
    return [toScreen, ahead](float3 step) {
      return platform::math::TransformPoint(ahead + step, toScreen).x -
             platform::math::TransformPoint(ahead, toScreen).x;
    };
  }

  // The entities drawn as the model asset (id, source).
  std::vector<uint32_t> DrawnAs(int asset, int source = AssetManager::kGameSource) {
    return shipped_world::DrawnAs(world, asset, source);
  }
  uint32_t Nearest(const std::vector<uint32_t>& ids, float3 to) { return shipped_world::Nearest(world, ids, to); }

  // Looks at `point` from where the eye is now.
  void LookAt(float3 point) { PlayerAgent().forward = platform::math::Normalize(point - Eye()); }

  // Picks up the pickaxe lying by the spawn point, as the hint offers it.
  uint32_t TakePickaxe() {
    const uint32_t pickaxe = Nearest(DrawnAs(GameAssetId("pickaxe")), spawn);
    EXPECT_NE(pickaxe, 0u);
    if (pickaxe == 0) return 0;
    LookAt(PoseOf(pickaxe).position);
    world.Tick(kFrame);
    Click(AgentInput::PickUp);
    EXPECT_EQ(PlayerAgent().heldItem, pickaxe) << "the pickaxe by the spawn point was not taken";
    return PlayerAgent().heldItem;
  }

  ShippedWorld& world;
  play_test::InstalledInput installed;
  play_test::FakePlayerInput& input = *installed.input;
  std::shared_ptr<world::TerrainSystem> terrain;
  RegionManager::RegionSet everywhere;
  uint32_t player = 0;
  float3 spawn;

 private:
  std::shared_ptr<uint32_t> hint_ = std::make_shared<uint32_t>(0);

 public:
  uint32_t& offered = *hint_;
};

// Each test seated in a world of its own.
class PlayerSeatTest : public ShippedWorldTest, public PlayerSeat {
 protected:
  PlayerSeatTest() : PlayerSeat(ShippedWorldTest::world) {}
  using PlayerSeat::world;
};

}  // namespace shipped_world::player_seat
