/*
 * Answers the player system's input questions from the game. Bindings come from the live Game,
 * reached through a weak slot, while keyboard and mouse state come from Game's static members and
 * need no instance.
 */
#include "app/game_player_input.h"

#include <map>
#include <utility>

#include "app/game.h"
#include "core/player_input.h"

namespace {

class GamePlayerInput : public PlayerInput {
 public:
  explicit GamePlayerInput(std::weak_ptr<Game*> game) : game(std::move(game)) {}

  // Returns a copy, so changing the result leaves the game's bindings alone; without a game the
  // map is empty.
  std::map<int, int> GetKeyBindings() override {
    Game* current = Current();
    return current != nullptr ? current->GetKeyBindings() : std::map<int, int>{};
  }
  std::map<int, int> GetMouseBindings() override {
    Game* current = Current();
    return current != nullptr ? current->GetMouseBindings() : std::map<int, int>{};
  }
  platform::Keyboard::State GetKeyboardState() override { return Game::keyboardState; }
  platform::Keyboard::State GetKeysPressed() override { return Game::keyTracker.pressed; }
  platform::Mouse::State GetMouseState() override { return Game::mouseState; }
  platform::math::float2 GetMouseMovement() override { return {Game::mouseMovement.x, Game::mouseMovement.y}; }
  void SetMouseMovement(platform::math::float2 movement) override { Game::mouseMovement = {movement.x, movement.y}; }

 private:
  // Null in two cases: the slot itself is gone, or it remains but was emptied. Locking keeps only
  // the slot alive, not the Game it points to.
  Game* Current() const {
    const auto slot = game.lock();
    return slot ? *slot : nullptr;
  }

  std::weak_ptr<Game*> game;
};

}  // namespace

void InstallGamePlayerInput(std::weak_ptr<Game*> game) {
  PlayerInput::Install(std::make_shared<GamePlayerInput>(std::move(game)));
}
