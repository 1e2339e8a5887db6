#include "app/press_latch.h"

namespace {

using platform::MessageKind;

constexpr uint32_t kLeft = 1, kMiddle = 2, kRight = 4, kX1 = 8, kX2 = 16;
constexpr uint32_t kAllButtons = kLeft | kMiddle | kRight | kX1 | kX2;

// The button a press or release message is about, 0 for other messages.
uint32_t ButtonOf(const platform::Message& message) {
  switch (message.kind) {
    case MessageKind::LButtonDown:
    case MessageKind::LButtonUp: return kLeft;
    case MessageKind::MButtonDown:
    case MessageKind::MButtonUp: return kMiddle;
    case MessageKind::RButtonDown:
    case MessageKind::RButtonUp: return kRight;
    case MessageKind::XButtonDown:
    case MessageKind::XButtonUp: {
      const int button = platform::GetXButton(message.wParam);
      return button == 1 ? kX1 : button == 2 ? kX2 : 0;
    }
    default: return 0;
  }
}

bool IsPress(const platform::Message& message) {
  return message.kind == MessageKind::LButtonDown || message.kind == MessageKind::MButtonDown ||
         message.kind == MessageKind::RButtonDown || message.kind == MessageKind::XButtonDown;
}

uint32_t ButtonsOf(const platform::Mouse::State& state) {
  return (state.leftButton ? kLeft : 0) | (state.middleButton ? kMiddle : 0) | (state.rightButton ? kRight : 0) |
         (state.xButton1 ? kX1 : 0) | (state.xButton2 ? kX2 : 0);
}

void SetButtons(platform::Mouse::State& state, uint32_t buttons) {
  state.leftButton = (buttons & kLeft) != 0;
  state.middleButton = (buttons & kMiddle) != 0;
  state.rightButton = (buttons & kRight) != 0;
  state.xButton1 = (buttons & kX1) != 0;
  state.xButton2 = (buttons & kX2) != 0;
}

// frame: the sampled bits; unread: presses since the last read; latched: bits
// the last read set that its sample did not have. The sample may still carry
// them (nothing overwrote it since); a button really down again was pressed
// again, so it is unread too and stays.
void Latch(uint32_t& frame, uint32_t& unread, uint32_t& latched) {
  frame &= ~(latched & ~unread);
  latched = unread & ~frame;
  frame |= unread;
  unread = 0;
}

}  // namespace

void PressLatch::Record(const platform::Message& message) {
  if (message.kind == MessageKind::ActivateApp) {
    // The keyboard lets go of every key; a tap before that is gone too.
    unreadKeys_ = {};
    if (message.wParam == 0) lostButtons_ = kAllButtons;
    return;
  }
  if (message.kind == MessageKind::KeyDown) {
    if (message.wParam <= 255) unreadKeys_.bits[message.wParam / 32] |= 1u << (message.wParam % 32);
    return;
  }
  const uint32_t button = ButtonOf(message);
  lostButtons_ &= ~button;
  hiddenButtons_ &= ~button;
  if (IsPress(message)) unreadButtons_ |= button;
}

void PressLatch::ReadInto(platform::Mouse::State& mouse, platform::Keyboard::State& keys) {
  // A button this latch showed up while it was down is down still, unless
  // a message of its own has come since.
  uint32_t buttons = (ButtonsOf(mouse) | hiddenButtons_) & ~lostButtons_;
  // A new press of a button the last read showed down came after a release
  // that no read showed: this read shows the release, the next the press,
  // so that two clicks in two frames are two presses, not one long one.
  // Their state comes from their own messages since the last read.
  const uint32_t again = unreadButtons_ & shownButtons_;
  hiddenButtons_ = buttons & again;
  unreadButtons_ &= ~again;
  Latch(buttons, unreadButtons_, latchedButtons_);
  buttons &= ~again;
  latchedButtons_ &= ~again;
  unreadButtons_ = again;
  shownButtons_ = buttons;
  SetButtons(mouse, buttons);
  for (int i = 0; i < 8; ++i) Latch(keys.bits[i], unreadKeys_.bits[i], latchedKeys_.bits[i]);
}
