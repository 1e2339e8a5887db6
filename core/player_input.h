#pragma once

#include <map>
#include <memory>

#include "platform/keyboard.h"
#include "platform/math/vector.h"
#include "platform/mouse.h"

// The game's input as the player's world system reads it: the bindings
// (action bits to virtual-key code, or to mouse button 1 left, 2 middle,
// 3 right), the keyboard and mouse states, the keys pressed this frame and
// the mouse movement gathered since it was last taken. The game installs
// its own; world code reaches the input only through this.
class PlayerInput {
 public:
  virtual ~PlayerInput() = default;

  virtual std::map<int, int> GetKeyBindings() = 0;
  virtual std::map<int, int> GetMouseBindings() = 0;
  virtual platform::Keyboard::State GetKeyboardState() = 0;
  virtual platform::Keyboard::State GetKeysPressed() = 0;
  virtual platform::Mouse::State GetMouseState() = 0;
  virtual platform::math::float2 GetMouseMovement() = 0;
  virtual void SetMouseMovement(platform::math::float2 movement) = 0;

  // The installed input; empty while none is (no input reaches the player).
  static std::shared_ptr<PlayerInput> Installed();
  // Replaces the installed input; empty uninstalls.
  static void Install(std::shared_ptr<PlayerInput> input);
};
