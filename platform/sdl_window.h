#pragma once

#include <SDL_video.h>

#include "platform/message_queue.h"
#include "platform/sdl_event_translator.h"
#include "platform/window.h"
#include "platform/x11_display_watch.h"

namespace platform {

// The on-screen window. SDL's event queue is drained lazily by PeekMessage,
// one event at a time, so messages see the window as it is when taken.
// A stop signal (platform/stop_signals.h) comes as a close of the window. A
// window that another program destroyed, or whose display was lost, comes
// as Destroy, with one line on standard error; from then on the window asks
// nothing of the display, which may never answer again.
class SdlWindow final : public Window {
 public:
  explicit SdlWindow(const WindowDesc& desc);  // throws std::runtime_error
  ~SdlWindow() override;
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  bool PeekMessage(Message& out) override;
  void PostQuitMessage(int exitCode) override;
  void DefaultProc(const Message& message) override;
  void Show(ShowCommand command) override;
  void GetClientSize(int& width, int& height) const override;
  void SetStyle(WindowStyle style) override;
  void SetOuterSize(int width, int height) override;
  void SetMinimumTrackingSize(int width, int height) override;
  void SetRelativeMouseMode(bool enabled) override;
  void* NativeHandle() const override { return window_; }

 private:
  SdlWindowFacts Facts() const;
  // Posts Destroy, once, when the display or the window was lost; whether
  // it was.
  bool NoteLoss();
  // Whether the display can still be asked anything about the window.
  bool Reachable() const { return !lost_ && !X11DisplayLost() && !X11WindowLost(); }

  SDL_Window* window_ = nullptr;
  MessageQueue queue_;
  SdlEventTranslator translator_;
  bool relativeMouse_ = false;
  bool destroyed_ = false;
  bool lost_ = false;
};

}  // namespace platform
