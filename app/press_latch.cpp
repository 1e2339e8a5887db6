#include "app/press_latch.h"

#include <limits>

namespace {

using platform::MessageKind;

// The button a press or release message is about (0 left, 1 middle, 2 right,
// 3 and 4 the extra ones); -1 for other messages.
int ButtonOf(const platform::Message& message) {
  switch (message.kind) {
    case MessageKind::LButtonDown:
    case MessageKind::LButtonUp: return 0;
    case MessageKind::MButtonDown:
    case MessageKind::MButtonUp: return 1;
    case MessageKind::RButtonDown:
    case MessageKind::RButtonUp: return 2;
    case MessageKind::XButtonDown:
    case MessageKind::XButtonUp: {
      const int button = platform::GetXButton(message.wParam);
      return button == 1 ? 3 : button == 2 ? 4 : -1;
    }
    default: return -1;
  }
}

bool IsPress(const platform::Message& message) {
  return message.kind == MessageKind::LButtonDown || message.kind == MessageKind::MButtonDown ||
         message.kind == MessageKind::RButtonDown || message.kind == MessageKind::XButtonDown;
}

bool IsKeyboardMessage(const platform::Message& message) {
  return message.kind == MessageKind::KeyDown || message.kind == MessageKind::KeyUp ||
         message.kind == MessageKind::SysKeyDown || message.kind == MessageKind::SysKeyUp;
}

// The state's button flags in ButtonOf's order.
std::array<bool*, 5> ButtonsOf(platform::Mouse::State& state) {
  return {&state.leftButton, &state.middleButton, &state.rightButton, &state.xButton1, &state.xButton2};
}

}  // namespace

void PressLatch::Presses::Add() {
  if (queued < std::numeric_limits<std::uint32_t>::max()) ++queued;
}

bool PressLatch::Presses::Show(bool down) {
  if (queued == 0) {
    shownDown = down;
  } else if (shownDown) {
    // The press comes after a release no read has shown yet.
    shownDown = false;
  } else {
    shownDown = true;
    --queued;
  }
  return shownDown;
}

void PressLatch::Record(const platform::Message& message) {
  if (message.kind == MessageKind::ActivateApp) {
    // The keyboard lets go of every key; a tap before that is gone too.
    for (Presses& key : keys_) key.queued = 0;
    if (message.wParam == 0) buttonsLost_.fill(true);
    return;
  }
  if (message.kind == MessageKind::KeyDown) {
    const bool repeat = (message.lParam & platform::kKeyWasDownBit) != 0;
    if (message.wParam < kKeys && !repeat) keys_[message.wParam].Add();
    return;
  }
  if (IsKeyboardMessage(message)) return;
  // Every other message given to the mouse copies its state afterwards.
  mouseCopied_ = true;
  const int button = ButtonOf(message);
  if (button < 0) return;
  buttonsLost_[button] = false;
  if (IsPress(message)) buttons_[button].Add();
}

void PressLatch::ReadInto(platform::Mouse::State& mouse, platform::Keyboard::State& keys) {
  const std::array<bool*, kButtons> flags = ButtonsOf(mouse);
  for (int i = 0; i < kButtons; ++i) {
    // Unless a message copied the state since, its flag is what the last
    // read showed, not what the button is.
    bool down = mouseCopied_ ? *flags[i] : buttonsDown_[i];
    if (buttonsLost_[i]) down = false;
    buttonsDown_[i] = down;
    *flags[i] = buttons_[i].Show(down);
  }
  mouseCopied_ = false;
  // The keyboard's state is taken anew for every frame.
  for (int key = 0; key < kKeys; ++key) {
    const bool shown = keys_[key].Show(keys.IsKeyDown(key));
    std::uint32_t& word = keys.bits[key / 32];
    const std::uint32_t bit = 1u << (key % 32);
    word = shown ? (word | bit) : (word & ~bit);
  }
}
