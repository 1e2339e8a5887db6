#pragma once
// The player of a harness's running world handled as a person does: the
// eyes turned to a point as the mouse turns them, a button or key pressed
// through the game's window procedure, and what the hands hold.

#include <cstdint>
#include <memory>
#include <string>

#include "app/window_procedure.h"
#include "core/event_bus.h"
#include "core/event_ids.h"
#include "core/lock_set.h"
#include "core/task.h"
#include "core/task_manager.h"
#include "platform/message.h"
#include "tests/app/game_harness.h"
#include "world/agent.h"
#include "world/component_view.h"
#include "world/player_component.h"
#include "world/position.h"
#include "world/region_manager.h"
#include "world/world.h"

namespace player_hands {

// Reads or changes the player's records under a lock on all regions.
template <typename Visit>
void WithPlayer(GameHarness& harness, Visit visit) {
  RegionManager& regions = *harness.game->GetWorld()->GetRegionManager();
  const auto& types = regions.typeTable;
  const auto all = regions.GetAllRegions();
  const auto written = static_cast<std::uint32_t>(types.Bit<world::Position>() | types.Bit<world::Agent>());
  const auto read = written | static_cast<std::uint32_t>(types.Bit<world::Player>());
  TaskManager::Instance().RunTask(Task("Test_Player", LockSet(read, written, RegionManager::GetRegionIds(all)), [&] {
    ComponentView<world::Position, world::Agent, world::Player> players(read, all);
    regions.CollectView(players, 0, false);
    for (auto& player : players) {
      visit(player.Get<world::Position>(), player.Get<world::Agent>(), player.Get<world::Player>());
    }
  }));
}

// Turns the player's eyes to `at`.
inline void LookAt(GameHarness& harness, platform::math::float3 at) {
  WithPlayer(harness, [&](world::Position& body, world::Agent& agent, world::Player&) {
    agent.forward = platform::math::Normalize(at - (body.position + agent.eyeOffset));
  });
}

// Where the player's eyes are.
inline platform::math::float3 Eye(GameHarness& harness) {
  platform::math::float3 eye{0, 0, 0};
  WithPlayer(harness, [&](world::Position& body, world::Agent& agent, world::Player&) {
    eye = body.position + agent.eyeOffset;
  });
  return eye;
}

// Puts the player's eyes at `eye`, where it goes on flying.
inline void PutEyeAt(GameHarness& harness, platform::math::float3 eye) {
  WithPlayer(harness, [&](world::Position& body, world::Agent& agent, world::Player&) {
    body.position = eye - agent.eyeOffset;
  });
}

// What the player's hands hold: 0 for nothing.
inline std::uint32_t Held(GameHarness& harness) {
  std::uint32_t held = 0;
  WithPlayer(harness, [&](world::Position&, world::Agent& agent, world::Player&) { held = agent.heldItem; });
  return held;
}

// The player's aim marker: 0 for none.
inline std::uint32_t Marker(GameHarness& harness) {
  std::uint32_t marker = 0;
  WithPlayer(harness, [&](world::Position&, world::Agent&, world::Player& player) {
    marker = player.indicatorEntity;
  });
  return marker;
}

// The actions the hint offers, as the script is told them: 0 while hidden.
struct OfferWatch {
  explicit OfferWatch(std::int32_t key = EventBus::worldGeneration.load()) {
    auto state = offered;
    EventBus::AddListener<std::string>(
        event_id::ShowHint,
        [state](std::string text) { *state = text.empty() ? ~0u : static_cast<std::uint32_t>(std::stoul(text)); },
        key, false);
    EventBus::AddListener<>(event_id::HideHint, [state] { *state = 0; }, key, false);
  }
  std::shared_ptr<std::uint32_t> offered = std::make_shared<std::uint32_t>(0);
};

// A press and release of a mouse button (`down` and `up` its messages)
// through the window procedure, a few frames each, as a click is read.
inline void Click(GameHarness& harness, platform::MessageKind down, platform::MessageKind up) {
  WindowProcedure procedure(*harness.game);
  for (const platform::MessageKind kind : {down, up}) {
    procedure.Handle(harness.window, platform::MakeMouseMessage(kind, 400, 300));
    for (int frame = 0; frame < 3; ++frame) harness.Frame(1.0 / 60.0);
  }
}

}  // namespace player_hands
