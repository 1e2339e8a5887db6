/*
 * Builds messages by packing plain arguments into wParam and lParam. The Get functions of the
 * header undo the same packing, so both sides must change together.
 */
#include "platform/message.h"

#include <algorithm>

namespace platform {

Message MakeSizeMessage(uint64_t sizeKind, int width, int height) {
  return Message{MessageKind::Size, sizeKind, PackPoint(width, height)};
}

Message MakeKeyMessage(MessageKind kind, int virtualKey, bool altHeld, bool repeat) {
  const bool up = kind == MessageKind::KeyUp || kind == MessageKind::SysKeyUp;
  // The low word is the repeat count. Releasing a key without Alt gives 0xC0000001.
  int64_t lParam = 1;
  if (altHeld) lParam |= kKeyAltHeldBit;
  if (repeat || up) lParam |= kKeyWasDownBit;
  if (up) lParam |= kKeyUpBit;
  return Message{kind, static_cast<uint64_t>(virtualKey), lParam};
}

Message MakeMouseMessage(MessageKind kind, int x, int y) { return Message{kind, 0, PackPoint(x, y)}; }

Message MakeWheelMessage(int delta, int x, int y) {
  // The mask keeps the sign in 16 bits: -120 becomes 0xFF88, which GetWheelDelta turns back into
  // -120.
  return Message{MessageKind::MouseWheel, (static_cast<uint64_t>(delta) & 0xFFFF) << 16, PackPoint(x, y)};
}

Message MakeXButtonMessage(MessageKind kind, int button, int x, int y) {
  return Message{kind, (static_cast<uint64_t>(button) & 0xFFFF) << 16, PackPoint(x, y)};
}

Message MakeInputMessage(int dx, int dy) {
  // A huge jump must not wrap around into the opposite direction.
  const auto clamp16 = [](int v) { return std::clamp(v, -32768, 32767); };
  // Unclamped, a motion of 40000 would be read back as -25536; here it becomes 32767.
  return Message{MessageKind::Input, 0, PackPoint(clamp16(dx), clamp16(dy))};
}

Message MakeActivateAppMessage(bool activated) { return Message{MessageKind::ActivateApp, activated ? 1u : 0u, 0}; }

Message MakePowerMessage(uint64_t event) { return Message{MessageKind::PowerBroadcast, event, 0}; }

Message MakeCharMessage(uint32_t codeUnit) { return Message{MessageKind::Char, codeUnit, 1}; }

}  // namespace platform
