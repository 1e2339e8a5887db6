#pragma once

#include <cstdint>

#include "platform/message.h"
#include "platform/virtual_keys.h"

namespace platform {

// Key state fed by window messages. One object may exist at a time; the
// static message hook does nothing while there is none.
class Keyboard {
 public:
  // One bit per virtual-key code 0..255: bit c % 32 of word c / 32.
  struct State {
    uint32_t bits[8] = {};
    bool IsKeyDown(int vk) const;
    // Codes outside 0..255 are neither down nor up.
    bool IsKeyUp(int vk) const;
  };

  Keyboard();  // throws std::logic_error while another keyboard exists
  ~Keyboard();
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;

  // KeyDown/SysKeyDown press, KeyUp/SysKeyUp release; ActivateApp releases
  // every key, since releases are not seen while the window is inactive.
  static void ProcessMessage(const Message& message);

  State GetState() const { return state_; }
  void Reset() { state_ = State{}; }

 private:
  State state_;
};

// Per-frame key transitions: pressed = down now and not before,
// released = up now and down before.
class KeyboardStateTracker {
 public:
  Keyboard::State released;
  Keyboard::State pressed;
  Keyboard::State lastState;

  void Update(const Keyboard::State& state);
  void Reset();
  bool IsKeyPressed(int vk) const { return pressed.IsKeyDown(vk); }
  bool IsKeyReleased(int vk) const { return released.IsKeyDown(vk); }
};

}  // namespace platform
