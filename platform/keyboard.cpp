/*
 * Turns window messages into a bit map of held keys, and turns successive copies of that map into
 * presses and releases. The static ProcessMessage finds its target through g_keyboard, which the
 * constructor sets and the destructor clears. The tracker holds no link to the keyboard: it sees
 * only the states passed to Update.
 */
#include "platform/keyboard.h"

#include <stdexcept>

namespace platform {

namespace {

Keyboard* g_keyboard = nullptr;

bool InRange(int vk) { return vk >= 0 && vk <= 255; }

}  // namespace

bool Keyboard::State::IsKeyDown(int vk) const {
  // The range check must come first because it guards the index. Code 65 is bit 1 of word 2.
  return InRange(vk) && (bits[vk / 32] >> (vk % 32) & 1u) != 0;
}

bool Keyboard::State::IsKeyUp(int vk) const {
  return InRange(vk) && (bits[vk / 32] >> (vk % 32) & 1u) == 0;
}

Keyboard::Keyboard() {
  if (g_keyboard) throw std::logic_error("only one Keyboard may exist at a time");
  g_keyboard = this;
}

Keyboard::~Keyboard() { g_keyboard = nullptr; }

void Keyboard::ProcessMessage(const Message& message) {
  if (!g_keyboard) return;
  State& state = g_keyboard->state_;
  bool down = false;
  switch (message.kind) {
    case MessageKind::ActivateApp:
      state = State{};
      return;
    case MessageKind::KeyDown:
    case MessageKind::SysKeyDown:
      down = true;
      break;
    case MessageKind::KeyUp:
    case MessageKind::SysKeyUp:
      break;
    default:
      return;
  }
  if (message.wParam > 255) return;
  const int vk = static_cast<int>(message.wParam);
  const uint32_t bit = 1u << (vk % 32);
  if (down) {
    state.bits[vk / 32] |= bit;
  } else {
    state.bits[vk / 32] &= ~bit;
  }
}

void KeyboardStateTracker::Update(const Keyboard::State& state) {
  for (int i = 0; i < 8; ++i) {
    pressed.bits[i] = state.bits[i] & ~lastState.bits[i];
    released.bits[i] = ~state.bits[i] & lastState.bits[i];
  }
  // Must come last: both masks above compare against the previous snapshot.
  lastState = state;
}

void KeyboardStateTracker::Reset() {
  released = {};
  pressed = {};
  lastState = {};
}

}  // namespace platform
