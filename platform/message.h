#pragma once

#include <cstdint>

namespace platform {

// Window messages. wParam/lParam are packed the way the classic desktop
// message conventions pack them, so window-procedure logic reads them as is.
enum class MessageKind {
  Paint, Size, EnterSizeMove, ExitSizeMove, GetMinMaxInfo, ActivateApp,
  PowerBroadcast, Close, Destroy, Quit, KeyDown, KeyUp, SysKeyDown, SysKeyUp, Char, Input,
  MouseMove, LButtonDown, LButtonUp, RButtonDown, RButtonUp, MButtonDown, MButtonUp,
  MouseWheel, XButtonDown, XButtonUp, MouseHover
};

struct Message {
  MessageKind kind;
  uint64_t wParam = 0;
  int64_t lParam = 0;
};

// Size message wParam.
constexpr uint64_t kSizeRestored = 0, kSizeMinimized = 1, kSizeMaximized = 2;
// PowerBroadcast wParam.
constexpr uint64_t kPowerQuerySuspend = 0, kPowerResumeSuspend = 7;
// Key message lParam bits.
constexpr int64_t kKeyAltHeldBit = int64_t{1} << 29;
constexpr int64_t kKeyWasDownBit = int64_t{1} << 30;
constexpr int64_t kKeyUpBit = int64_t{1} << 31;
// One notch of the mouse wheel.
constexpr int kWheelDelta = 120;

constexpr uint32_t LowWord(uint64_t value) { return static_cast<uint32_t>(value & 0xFFFF); }
constexpr uint32_t HighWord(uint64_t value) { return static_cast<uint32_t>((value >> 16) & 0xFFFF); }
// Packs two signed 16-bit values (x low, y high) as pointer positions are packed.
constexpr int64_t PackPoint(int x, int y) {
  return static_cast<int64_t>((static_cast<uint32_t>(x) & 0xFFFF) | ((static_cast<uint32_t>(y) & 0xFFFF) << 16));
}
constexpr int GetXParam(int64_t lParam) { return static_cast<int16_t>(LowWord(static_cast<uint64_t>(lParam))); }
constexpr int GetYParam(int64_t lParam) { return static_cast<int16_t>(HighWord(static_cast<uint64_t>(lParam))); }
constexpr int GetWheelDelta(uint64_t wParam) { return static_cast<int16_t>(HighWord(wParam)); }
// 1 or 2 for the first or second extra button of an XButton message.
constexpr int GetXButton(uint64_t wParam) { return static_cast<int>(HighWord(wParam)); }

// Size message; sizes are client sizes, each kept to 16 bits as the packing allows.
Message MakeSizeMessage(uint64_t sizeKind, int width, int height);
// KeyDown/KeyUp/SysKeyDown/SysKeyUp. Repeat count 1 in the low word; bit 30 is
// set for an auto-repeated press and always for a release (the key was down).
Message MakeKeyMessage(MessageKind kind, int virtualKey, bool altHeld, bool repeat);
// Mouse move, hover and button messages carrying the pointer position.
Message MakeMouseMessage(MessageKind kind, int x, int y);
Message MakeWheelMessage(int delta, int x, int y);
Message MakeXButtonMessage(MessageKind kind, int button, int x, int y);
// Raw relative motion (relative mouse mode).
Message MakeInputMessage(int dx, int dy);
Message MakeActivateAppMessage(bool activated);
Message MakePowerMessage(uint64_t event);
Message MakeCharMessage(uint32_t codeUnit);

}  // namespace platform
