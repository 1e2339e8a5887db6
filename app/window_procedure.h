#pragma once

#include "platform/message.h"
#include "platform/window.h"

// What the window procedure drives. The game implements it; tests can record.
class WindowTarget {
 public:
  virtual ~WindowTarget() = default;
  virtual void GetDefaultSize(int& width, int& height) const = 0;
  virtual void OnWindowSizeChanged(platform::Window& window, int width, int height) = 0;
  virtual void OnSuspending() = 0;
  virtual void OnResuming() = 0;
  virtual void Shutdown() = 0;
};

// Turns window, power and input messages into calls on the game and on the
// keyboard and mouse, and keeps the minimised / suspended / sizing state and
// the borderless full-screen switch (Alt+Enter).
class WindowProcedure {
 public:
  static constexpr int kMinTrackingWidth = 320;
  static constexpr int kMinTrackingHeight = 200;

  explicit WindowProcedure(WindowTarget& target) : target_(target) {}

  void Handle(platform::Window& window, const platform::Message& message);

  bool IsMinimized() const { return minimized_; }
  bool IsSuspended() const { return suspended_; }
  bool IsFullScreen() const { return fullScreen_; }
  bool IsInSizeMove() const { return inSizeMove_; }

 private:
  void OnSize(platform::Window& window, const platform::Message& message);
  // Returns false when the message must not reach the default procedure.
  bool OnPowerBroadcast(const platform::Message& message);
  void OnSysKeyDown(platform::Window& window, const platform::Message& message);
  void ToggleFullScreen(platform::Window& window);
  static void OnMouseMessage(const platform::Message& message);

  WindowTarget& target_;
  bool inSizeMove_ = false;
  bool minimized_ = false;
  bool suspended_ = false;
  bool fullScreen_ = false;
};
