/*
 * Lets a test play the keyboard and mouse: it fills the public fields, and the overridden getters
 * hand them to whoever reads the installed PlayerInput. Nothing is reset by a read, so a key stays
 * down until the test clears it.
 */
#pragma once

#include <map>
#include <memory>

#include "core/player_input.h"

namespace play_test {

// Input set by the test; installed while the object lives.
class FakePlayerInput : public PlayerInput {
 public:
  std::map<int, int> keyBindings;
  std::map<int, int> mouseBindings;
  platform::Keyboard::State keys;
  platform::Keyboard::State pressed;
  platform::Mouse::State mouse;
  platform::math::float2 movement{0, 0};

  std::map<int, int> GetKeyBindings() override { return keyBindings; }
  std::map<int, int> GetMouseBindings() override { return mouseBindings; }
  platform::Keyboard::State GetKeyboardState() override { return keys; }
  platform::Keyboard::State GetKeysPressed() override { return pressed; }
  platform::Mouse::State GetMouseState() override { return mouse; }
  platform::math::float2 GetMouseMovement() override { return movement; }
  void SetMouseMovement(platform::math::float2 m) override { movement = m; }

  // Sets one bit among 32-bit words, keeping keys already down: code 0x51 is 81, so word 2, bit
  // 17.
  static void Press(platform::Keyboard::State& state, int code) { state.bits[code / 32] |= 1u << (code % 32); }
};

// Installs a fresh fake for the scope.
struct InstalledInput {
  // `input` is already made here, since member initialisers run before the constructor's body.
  InstalledInput() { PlayerInput::Install(input); }
  ~InstalledInput() { PlayerInput::Install(nullptr); }
  std::shared_ptr<FakePlayerInput> input = std::make_shared<FakePlayerInput>();
};

}  // namespace play_test
