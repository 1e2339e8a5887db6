#pragma once

#include <memory>
#include <string>

#include "platform/message.h"

namespace platform {

struct WindowDesc {
  std::string title;
  std::string className;
  int clientWidth = 0;
  int clientHeight = 0;
};

enum class ShowCommand { Normal, Maximized, Minimized };
enum class WindowStyle { Overlapped, BorderlessTopmost };

// The program's top-level window and its message queue.
class Window {
 public:
  virtual ~Window();

  // Takes one waiting message; never blocks.
  virtual bool PeekMessage(Message& out) = 0;
  // Queues a Quit message (wParam = exitCode) behind every other waiting message.
  virtual void PostQuitMessage(int exitCode) = 0;
  // Default handling: Close destroys the window, which queues a Destroy message.
  virtual void DefaultProc(const Message& message) = 0;
  virtual void Show(ShowCommand command) = 0;
  virtual void GetClientSize(int& width, int& height) const = 0;
  virtual void SetStyle(WindowStyle style) = 0;
  // Outer size including the frame; the position stays.
  virtual void SetOuterSize(int width, int height) = 0;
  virtual void SetMinimumTrackingSize(int width, int height) = 0;
  // Hides and confines the pointer and reports raw motion as Input messages.
  virtual void SetRelativeMouseMode(bool enabled) = 0;
  // SDL_Window* for the SDL backend, nullptr otherwise.
  virtual void* NativeHandle() const = 0;
};

// Opens a hidden window (shown by Show) with an OpenGL-capable surface.
// Throws std::runtime_error("cannot open the window: <reason>").
std::unique_ptr<Window> CreateSdlWindow(const WindowDesc& desc);

}  // namespace platform
