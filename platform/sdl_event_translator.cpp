/*
 * Turns SDL events into the program's window messages, appending zero or more to the caller's list
 * for each event. Translate dispatches on the event type: keys, buttons and wheel go to free
 * helpers, and window events to a method that uses the caller's facts about the window. Sizes pass
 * through EmitSize, which remembers the last one sent. That memory is the only state the
 * translation keeps here, so one translator should see a window's events in order.
 */
#include "platform/sdl_event_translator.h"

#include <cmath>

#include "platform/sdl_keymap.h"
#include "platform/virtual_keys.h"

namespace platform {

namespace {

// Takes the place of each malformed UTF-8 sequence.
constexpr uint32_t kReplacement = 0xFFFD;

void TranslateKey(const SDL_KeyboardEvent& event, std::vector<Message>& out) {
  const int vk = SdlScancodeToVirtualKey(event.keysym.scancode);
  // Zero marks a scancode with no virtual key; such keys send nothing.
  if (vk == 0) return;
  const bool down = event.type == SDL_KEYDOWN;
  // The name before :: is looked up among namespaces and types only, so the local variable vk does
  // not hide the scope it shares a name with.
  const bool altKey = vk == vk::LeftAlt || vk == vk::RightAlt;
  // An Alt key counts as Alt held even if the modifier state does not include it, so its own press
  // and release are treated alike.
  const bool altHeld = altKey || (event.keysym.mod & KMOD_ALT) != 0;
  const bool ctrlHeld = (event.keysym.mod & KMOD_CTRL) != 0;
  // Alt combinations are system keys unless Ctrl is held too (AltGr typing); F10 always is.
  const bool system = (altHeld && !ctrlHeld) || vk == vk::F10;
  MessageKind kind;
  if (down) {
    kind = system ? MessageKind::SysKeyDown : MessageKind::KeyDown;
  } else {
    kind = system ? MessageKind::SysKeyUp : MessageKind::KeyUp;
  }
  // A release never passes the repeat flag; MakeKeyMessage marks the key as previously down by
  // itself.
  out.push_back(MakeKeyMessage(kind, vk, altHeld, down && event.repeat != 0));
}

void TranslateButton(const SDL_MouseButtonEvent& event, std::vector<Message>& out) {
  const bool down = event.type == SDL_MOUSEBUTTONDOWN;
  switch (event.button) {
    case SDL_BUTTON_LEFT:
      out.push_back(MakeMouseMessage(down ? MessageKind::LButtonDown : MessageKind::LButtonUp, event.x, event.y));
      break;
    case SDL_BUTTON_MIDDLE:
      out.push_back(MakeMouseMessage(down ? MessageKind::MButtonDown : MessageKind::MButtonUp, event.x, event.y));
      break;
    case SDL_BUTTON_RIGHT:
      out.push_back(MakeMouseMessage(down ? MessageKind::RButtonDown : MessageKind::RButtonUp, event.x, event.y));
      break;
    case SDL_BUTTON_X1:
    case SDL_BUTTON_X2:
      // Both extra buttons share one message kind, so the number 1 or 2 travels in wParam.
      out.push_back(MakeXButtonMessage(down ? MessageKind::XButtonDown : MessageKind::XButtonUp,
                                       event.button == SDL_BUTTON_X1 ? 1 : 2, event.x, event.y));
      break;
    default:
      break;
  }
}

void TranslateWheel(const SDL_MouseWheelEvent& event, std::vector<Message>& out) {
  float notches = event.preciseY;
  // A flipped direction reports values with the opposite sign, so negating restores the usual
  // sense.
  if (event.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
  // The precise value may be a fraction: half a notch gives 60, one notch back gives -120. Motion
  // under 1/240 of a notch rounds to 0 and sends nothing.
  const long delta = std::lround(notches * kWheelDelta);
  if (delta == 0) return;
  out.push_back(MakeWheelMessage(static_cast<int>(delta), event.mouseX, event.mouseY));
}

}  // namespace

void SdlEventTranslator::Translate(const SDL_Event& event, const SdlWindowFacts& facts, std::vector<Message>& out) {
  switch (event.type) {
    case SDL_WINDOWEVENT:
      TranslateWindowEvent(event.window, facts, out);
      break;
    case SDL_QUIT:
      // With quit-on-last-window-close off, this comes from a signal or the session ending.
      out.push_back(Message{MessageKind::Close});
      break;
    case SDL_APP_WILLENTERBACKGROUND:
      out.push_back(MakePowerMessage(kPowerQuerySuspend));
      break;
    case SDL_APP_DIDENTERFOREGROUND:
      out.push_back(MakePowerMessage(kPowerResumeSuspend));
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      TranslateKey(event.key, out);
      break;
    case SDL_TEXTINPUT: {
      std::vector<uint16_t> units;
      AppendUtf16FromUtf8(event.text.text, units);
      // Each UTF-16 unit is a message of its own, so a character above U+FFFF arrives as two in a
      // row, high surrogate first.
      for (uint16_t unit : units) out.push_back(MakeCharMessage(unit));
      break;
    }
    case SDL_MOUSEMOTION:
      // The facts must agree with the mouse's mode: Mouse ignores Input messages in absolute mode
      // and move positions in relative mode.
      if (facts.relativeMouse) {
        out.push_back(MakeInputMessage(event.motion.xrel, event.motion.yrel));
      } else {
        out.push_back(MakeMouseMessage(MessageKind::MouseMove, event.motion.x, event.motion.y));
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      TranslateButton(event.button, out);
      break;
    case SDL_MOUSEWHEEL:
      TranslateWheel(event.wheel, out);
      break;
    default:
      break;
  }
}

void SdlEventTranslator::TranslateWindowEvent(const SDL_WindowEvent& event, const SdlWindowFacts& facts,
                                              std::vector<Message>& out) {
  // Events of other windows are dropped here; key, mouse and text events are not filtered by
  // window.
  if (event.windowID != facts.windowId) return;
  // A window restored from minimised may come back maximised, so the kind follows the facts and
  // not the event.
  const uint64_t shownKind = facts.maximized ? kSizeMaximized : kSizeRestored;
  switch (event.event) {
    case SDL_WINDOWEVENT_SHOWN:
      EmitSize(shownKind, facts.clientWidth, facts.clientHeight, out);
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      out.push_back(Message{MessageKind::Paint});
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      // A minimised window's size means nothing to the program.
      if (!facts.minimized) EmitSize(shownKind, event.data1, event.data2, out);
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      // Recording this as the last size also makes the next restore differ from it, so the restore
      // is sent even when the size is the same as before minimising.
      EmitSize(kSizeMinimized, 0, 0, out);
      break;
    case SDL_WINDOWEVENT_MAXIMIZED:
      EmitSize(kSizeMaximized, facts.clientWidth, facts.clientHeight, out);
      break;
    case SDL_WINDOWEVENT_RESTORED:
      EmitSize(shownKind, facts.clientWidth, facts.clientHeight, out);
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      out.push_back(MakeActivateAppMessage(true));
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      out.push_back(MakeActivateAppMessage(false));
      break;
    case SDL_WINDOWEVENT_CLOSE:
      out.push_back(Message{MessageKind::Close});
      break;
    default:
      break;
  }
}

void SdlEventTranslator::EmitSize(uint64_t sizeKind, int width, int height, std::vector<Message>& out) {
  const Message message = MakeSizeMessage(sizeKind, width, height);
  // Several SDL events can report one change, such as a maximise together with a size change.
  // Restored 800x600 twice in a row sends one message, but the same size with a different kind is
  // sent again.
  if (lastSize_ && lastSize_->wParam == message.wParam && lastSize_->lParam == message.lParam) return;
  lastSize_ = message;
  out.push_back(message);
}

// Decodes zero-terminated UTF-8 and appends to out without clearing it. The lead byte gives the
// length and first bits, and each continuation byte adds six more: C3 A9 starts as 3 and becomes
// 0xE9.
void AppendUtf16FromUtf8(const char* text, std::vector<uint16_t>& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    uint32_t cp = kReplacement;
    int extra = 0;
    uint32_t min = 0;
    if (*p < 0x80) {
      cp = *p;
    } else if ((*p & 0xE0) == 0xC0) {
      cp = *p & 0x1F;
      extra = 1;
      // min is the smallest code point that needs this many bytes. C0 80 decodes to 0, which is
      // below 0x80, so it is rejected as overlong.
      min = 0x80;
    } else if ((*p & 0xF0) == 0xE0) {
      cp = *p & 0x0F;
      extra = 2;
      min = 0x800;
    } else if ((*p & 0xF8) == 0xF0) {
      cp = *p & 0x07;
      extra = 3;
      min = 0x10000;
    } else {
      extra = -1;  // stray continuation or invalid lead byte
    }
    // Moving past the lead byte before any check guarantees progress on malformed input.
    ++p;
    if (extra < 0) {
      out.push_back(kReplacement);
      continue;
    }
    bool valid = true;
    // The byte that breaks a sequence is not consumed, so it starts the next character: C3 41
    // gives the replacement character and then A.
    for (int i = 0; i < extra; ++i) {
      if ((*p & 0xC0) != 0x80) {  // also stops at the terminating zero
        valid = false;
        break;
      }
      cp = cp << 6 | (*p & 0x3F);
      ++p;
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    if (!valid || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    if (cp >= 0x10000) {
      // Twenty bits remain, split ten and ten. U+1F600 leaves 0xF600, which gives D83D and DE00.
      cp -= 0x10000;
      out.push_back(static_cast<uint16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<uint16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<uint16_t>(cp));
    }
  }
}

}  // namespace platform
