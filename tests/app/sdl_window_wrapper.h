#pragma once
// A real SDL window that a test wraps to act between frames: everything but
// PeekMessage goes to the window itself. For the tests that close the
// game's window through the X server and wait until SDL has the close.
#ifdef HAVE_X11

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <memory>
#include <utility>

#include "platform/window.h"

class SdlWindowWrapper : public platform::Window {
 public:
  explicit SdlWindowWrapper(std::unique_ptr<platform::Window> window) : window_(std::move(window)) {}

  void PostQuitMessage(int exitCode) override { window_->PostQuitMessage(exitCode); }
  void DefaultProc(const platform::Message& message) override { window_->DefaultProc(message); }
  void Show(platform::ShowCommand command) override { window_->Show(command); }
  void GetClientSize(int& width, int& height) const override { window_->GetClientSize(width, height); }
  void SetStyle(platform::WindowStyle style) override { window_->SetStyle(style); }
  void SetOuterSize(int width, int height) override { window_->SetOuterSize(width, height); }
  void SetMinimumTrackingSize(int width, int height) override { window_->SetMinimumTrackingSize(width, height); }
  void SetRelativeMouseMode(bool enabled) override { window_->SetRelativeMouseMode(enabled); }
  void* NativeHandle() const override { return window_->NativeHandle(); }

 protected:
  // The X window behind the SDL window; 0 off X11.
  ::Window XWindow() const {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(static_cast<SDL_Window*>(window_->NativeHandle()), &info) != SDL_TRUE) return 0;
    return info.subsystem == SDL_SYSWM_X11 ? info.info.x11.window : 0;
  }

  // Whether SDL's queue holds the window's close, read without taking anything.
  static bool HoldsClose() {
    SDL_PumpEvents();
    SDL_Event events[256];
    const int count = SDL_PeepEvents(events, 256, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
    for (int i = 0; i < count; ++i) {
      if (events[i].window.event == SDL_WINDOWEVENT_CLOSE) return true;
    }
    return false;
  }

  std::unique_ptr<platform::Window> window_;
};

#endif
