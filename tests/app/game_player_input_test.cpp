#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/game.h"
#include "app/window_procedure.h"
#include "core/player_input.h"
#include "platform/message.h"
#include "platform/virtual_keys.h"
#include "tests/app/game_harness.h"
#include "world/world.h"

namespace {

using platform::MessageKind;

// The player system sees the running game's bindings and input state, and
// nothing once the game is gone.
TEST(GamePlayerInput, ServesTheGamesInputWhileItRuns) {
  GameHarness harness;
  Game& game = harness.Start();
  const auto input = PlayerInput::Installed();
  ASSERT_TRUE(input);
  game.GetKeyBindings()[0x8000] = 0x45;
  game.GetMouseBindings()[1] = 3;
  EXPECT_EQ(input->GetKeyBindings().at(0x8000), 0x45);
  EXPECT_EQ(input->GetMouseBindings().at(1), 3);

  Game::mouseState.rightButton = true;
  EXPECT_TRUE(input->GetMouseState().rightButton);
  Game::keyboardState.bits[2] = 0x20;  // key 0x45
  EXPECT_TRUE(input->GetKeyboardState().IsKeyDown(0x45));
  Game::mouseMovement = {8, -4};
  EXPECT_EQ(input->GetMouseMovement().x, 8.0f);
  input->SetMouseMovement({0, 0});
  EXPECT_EQ(Game::mouseMovement.y, 0.0f);

  harness.Stop();
  EXPECT_FALSE(PlayerInput::Installed());
}

// What the player system would read in each world update: the held keys
// and buttons among W, Left Shift, left and right button.
class SamplingWorld : public World {
 public:
  explicit SamplingWorld(const std::filesystem::path& saves) : World(saves, "Valley") {}
  void Update(const double&) override {
    const auto input = PlayerInput::Installed();
    std::string held;
    if (input) {
      const auto keys = input->GetKeyboardState();
      const auto mouse = input->GetMouseState();
      if (keys.IsKeyDown('W')) held += "W ";
      if (keys.IsKeyDown(platform::vk::LeftShift)) held += "Shift ";
      if (mouse.leftButton) held += "left ";
      if (mouse.rightButton) held += "right ";
    }
    updates.push_back(held);
  }
  std::vector<std::string> updates;
};

struct PausedRelease {
  const char* name;
  // Sent while the world is paused, after the pause menu opened.
  std::vector<platform::Message> whilePaused;
};

platform::Message Key(int key, bool down) {
  return platform::MakeKeyMessage(down ? MessageKind::KeyDown : MessageKind::KeyUp, key, false, false);
}
platform::Message Mouse(MessageKind kind) { return platform::MakeMouseMessage(kind, 400, 300); }

// Walking with W and Shift while holding both buttons, then pausing: what
// was let go during the pause is up once the world runs again, whether its
// release arrived or the window lost the focus meanwhile (the release then
// went to another window, and the pointer came back with a plain move).
TEST(GamePlayerInput, WhatIsLetGoDuringAPauseIsUpOnResume) {
  const PausedRelease cases[] = {
      {"releases arrive",
       {Key('W', false), Key(platform::vk::LeftShift, false), Mouse(MessageKind::RButtonUp),
        Mouse(MessageKind::LButtonUp)}},
      {"focus lost and back",
       {platform::MakeActivateAppMessage(false), platform::MakeActivateAppMessage(true),
        Mouse(MessageKind::MouseMove)}},
      {"focus lost, keys released before",
       {Key('W', false), Key(platform::vk::LeftShift, false), platform::MakeActivateAppMessage(false),
        platform::MakeActivateAppMessage(true), Mouse(MessageKind::MouseMove)}},
  };
  for (const PausedRelease& c : cases) {
    SCOPED_TRACE(c.name);
    GameHarness harness(R"({"timeScale":1,"maxElapsed":0.1})");
    Game& game = harness.StartAndInitialize();
    WindowProcedure procedure(game);
    const auto send = [&](const platform::Message& message) { procedure.Handle(harness.window, message); };
    auto owned = std::make_unique<SamplingWorld>(harness.folder.path() / "Saves");
    SamplingWorld* world = owned.get();
    game.ReplaceWorld(std::move(owned));
    world->Resume();

    send(Key(platform::vk::LeftShift, true));
    send(Key('W', true));
    send(Mouse(MessageKind::RButtonDown));
    send(Mouse(MessageKind::LButtonDown));
    harness.Frame(0.016);
    harness.Frame(0.016);
    ASSERT_EQ(world->updates.size(), 2u);
    EXPECT_EQ(world->updates.back(), "W Shift left right ");

    send(Key(platform::vk::Escape, true));
    harness.Frame(0.016);
    ASSERT_FALSE(world->IsRunning());
    send(Key(platform::vk::Escape, false));
    for (const platform::Message& message : c.whilePaused) {
      harness.Frame(0.016);
      send(message);
    }
    harness.Frame(0.016);
    send(Key(platform::vk::Escape, true));
    harness.Frame(0.016);
    ASSERT_TRUE(world->IsRunning());
    send(Key(platform::vk::Escape, false));
    for (int i = 0; i < 3; ++i) harness.Frame(0.016);

    ASSERT_EQ(world->updates.size(), 6u);
    for (size_t i = 2; i < world->updates.size(); ++i) EXPECT_EQ(world->updates[i], "") << "update " << i;
  }
}

}  // namespace
