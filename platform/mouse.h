#pragma once

#include <cstdint>

#include "platform/message.h"

namespace platform {

class Window;

// Pointer state fed by window messages. One object may exist at a time; the
// static message hook does nothing while there is none.
class Mouse {
 public:
  enum class Mode { Absolute, Relative };

  struct State {
    bool leftButton = false, middleButton = false, rightButton = false, xButton1 = false, xButton2 = false;
    int32_t x = 0, y = 0, scrollWheelValue = 0;
    Mode positionMode = Mode::Absolute;
  };

  Mouse();  // throws std::logic_error while another mouse exists
  ~Mouse();
  Mouse(const Mouse&) = delete;
  Mouse& operator=(const Mouse&) = delete;

  static Mouse* Get();
  static void ProcessMessage(const Message& message);
  // Called by a window being destroyed, so the mouse stops steering it.
  static void ForgetWindow(const Window* window);

  // Absolute mode: x, y are the last pointer position in the client area.
  // Relative mode: x, y are the raw motion gathered since the previous call,
  // so summing every call's x, y gives the whole motion exactly once.
  State GetState() const;

  void SetWindow(Window& window);
  // Relative mode hides and confines the pointer through the window.
  void SetMode(Mode mode);
  void ResetScrollWheelValue() { state_.scrollWheelValue = 0; }

 private:
  void Apply(const Message& message);

  State state_;
  mutable int32_t relativeX_ = 0, relativeY_ = 0;
  Window* window_ = nullptr;
};

// Per-frame button transitions. A state's bit 0 is "down now", bit 1 "changed".
class MouseButtonStateTracker {
 public:
  enum ButtonState { UP = 0, HELD = 1, RELEASED = 2, PRESSED = 3 };

  ButtonState leftButton = UP, middleButton = UP, rightButton = UP, xButton1 = UP, xButton2 = UP;

  void Update(const Mouse::State& state);
  void Reset();
  Mouse::State GetLastState() const { return lastState_; }

 private:
  Mouse::State lastState_;
};

}  // namespace platform
