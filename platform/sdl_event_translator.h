#pragma once

#include <SDL_events.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/message.h"

namespace platform {

// What the translation needs to know about the window at the time.
struct SdlWindowFacts {
  uint32_t windowId = 0;
  bool maximized = false;
  bool minimized = false;
  bool relativeMouse = false;
  int clientWidth = 0;
  int clientHeight = 0;
};

// Turns SDL events into window messages, keeping the desktop conventions the
// window procedure expects (Alt combinations and F10 as system keys, sizes as
// client sizes, wheel notches of 120).
class SdlEventTranslator {
 public:
  // Appends the messages the event stands for; many events stand for none.
  void Translate(const SDL_Event& event, const SdlWindowFacts& facts, std::vector<Message>& out);

 private:
  void TranslateWindowEvent(const SDL_WindowEvent& event, const SdlWindowFacts& facts, std::vector<Message>& out);
  // SDL reports one change through several events; repeats of the same size are dropped.
  void EmitSize(uint64_t sizeKind, int width, int height, std::vector<Message>& out);

  std::optional<Message> lastSize_;
};

// Appends the UTF-16 code units of UTF-8 text; malformed bytes become U+FFFD.
void AppendUtf16FromUtf8(const char* text, std::vector<uint16_t>& out);

}  // namespace platform
