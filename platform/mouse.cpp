/*
 * Turns window messages into a mouse state that callers poll. ProcessMessage forwards to the one
 * registered mouse, whose Apply updates buttons, wheel and either the position or the gathered
 * motion, depending on the mode. GetState copies the result out. The tracker compares two
 * successive states to tell a fresh press from a held button.
 */
#include "platform/mouse.h"

#include <stdexcept>

#include "platform/window.h"

namespace platform {

namespace {

Mouse* g_mouse = nullptr;

// A button that goes down and stays down reads PRESSED on one update and HELD on the next.
MouseButtonStateTracker::ButtonState Transition(bool now, bool before) {
  if (now) return before ? MouseButtonStateTracker::HELD : MouseButtonStateTracker::PRESSED;
  return before ? MouseButtonStateTracker::RELEASED : MouseButtonStateTracker::UP;
}

}  // namespace

Mouse::Mouse() {
  // Throwing before the assignment keeps the existing mouse registered; the destructor does not
  // run for an object whose constructor threw.
  if (g_mouse) throw std::logic_error("only one Mouse may exist at a time");
  g_mouse = this;
}

Mouse::~Mouse() { g_mouse = nullptr; }

Mouse* Mouse::Get() { return g_mouse; }

void Mouse::ProcessMessage(const Message& message) {
  if (g_mouse) g_mouse->Apply(message);
}

void Mouse::ForgetWindow(const Window* window) {
  // The check on the pointer keeps the current window attached when a different one goes away.
  if (g_mouse && g_mouse->window_ == window) g_mouse->window_ = nullptr;
}

Mouse::State Mouse::GetState() const {
  State state = state_;
  if (state_.positionMode == Mode::Relative) {
    state.x = relativeX_;
    state.y = relativeY_;
    // Reading consumes the motion even though the method is const. A second call straight after
    // returns 0, 0, so two readers would share the motion between them.
    relativeX_ = relativeY_ = 0;
  }
  return state;
}

void Mouse::SetWindow(Window& window) {
  window_ = &window;
  // The window may be attached after the mode was chosen, so it is told the current mode here.
  window_->SetRelativeMouseMode(state_.positionMode == Mode::Relative);
}

void Mouse::SetMode(Mode mode) {
  if (state_.positionMode == mode) return;
  state_.positionMode = mode;
  // Motion left from an earlier relative period must not show up in the next one.
  relativeX_ = relativeY_ = 0;
  if (window_) window_->SetRelativeMouseMode(mode == Mode::Relative);
}

void Mouse::Apply(const Message& message) {
  const bool absolute = state_.positionMode == Mode::Absolute;
  switch (message.kind) {
    case MessageKind::Input:
      // Relative motion counts in relative mode alone, just as pointer positions count in absolute
      // mode alone. Buttons and wheel are followed in both.
      if (!absolute) {
        relativeX_ += GetXParam(message.lParam);
        relativeY_ += GetYParam(message.lParam);
      }
      return;
    case MessageKind::MouseWheel:
      // The value accumulates: two notches forward and one back leave 120.
      state_.scrollWheelValue += GetWheelDelta(message.wParam);
      return;
    case MessageKind::MouseMove:
    case MessageKind::MouseHover:
      break;
    case MessageKind::LButtonDown: state_.leftButton = true; break;
    case MessageKind::LButtonUp: state_.leftButton = false; break;
    case MessageKind::RButtonDown: state_.rightButton = true; break;
    case MessageKind::RButtonUp: state_.rightButton = false; break;
    case MessageKind::MButtonDown: state_.middleButton = true; break;
    case MessageKind::MButtonUp: state_.middleButton = false; break;
    case MessageKind::XButtonDown:
    case MessageKind::XButtonUp: {
      const bool down = message.kind == MessageKind::XButtonDown;
      const int button = GetXButton(message.wParam);
      if (button == 1) state_.xButton1 = down;
      if (button == 2) state_.xButton2 = down;
      break;
    }
    default:
      return;
  }
  // Move, hover and button messages carry the pointer position.
  if (absolute) {
    state_.x = GetXParam(message.lParam);
    state_.y = GetYParam(message.lParam);
  }
}

// Call once per frame; a second call with the same state turns PRESSED into HELD and RELEASED into
// UP.
void MouseButtonStateTracker::Update(const Mouse::State& state) {
  leftButton = Transition(state.leftButton, lastState_.leftButton);
  middleButton = Transition(state.middleButton, lastState_.middleButton);
  rightButton = Transition(state.rightButton, lastState_.rightButton);
  xButton1 = Transition(state.xButton1, lastState_.xButton1);
  xButton2 = Transition(state.xButton2, lastState_.xButton2);
  lastState_ = state;
}

void MouseButtonStateTracker::Reset() {
  leftButton = middleButton = rightButton = xButton1 = xButton2 = UP;
  // A button still down at the next Update then counts as newly pressed.
  lastState_ = Mouse::State{};
}

}  // namespace platform
