#include <gtest/gtest.h>

#include <memory>

#include "app/game.h"
#include "core/player_input.h"
#include "tests/app/game_harness.h"

namespace {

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

}  // namespace
