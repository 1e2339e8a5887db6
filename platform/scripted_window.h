#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/message_queue.h"
#include "platform/window.h"

namespace platform {

// A window without a screen: tests post messages into it and read back what
// the program asked of it. It produces no messages by itself.
class ScriptedWindow : public Window {
 public:
  explicit ScriptedWindow(const WindowDesc& desc);

  bool PeekMessage(Message& out) override;
  void PostQuitMessage(int exitCode) override;
  void DefaultProc(const Message& message) override;
  void Show(ShowCommand command) override;
  void GetClientSize(int& width, int& height) const override;
  void SetStyle(WindowStyle style) override;
  void SetOuterSize(int width, int height) override;
  void SetMinimumTrackingSize(int width, int height) override;
  void SetRelativeMouseMode(bool enabled) override;
  void* NativeHandle() const override { return nullptr; }

  // Test side.
  void Post(const Message& message) { queue_.Post(message); }
  void SetClientSize(int width, int height);

  const WindowDesc& desc() const { return desc_; }
  WindowStyle style() const { return style_; }
  std::optional<ShowCommand> showCommand() const { return showCommand_; }  // none until shown
  int outerWidth() const { return outerWidth_; }
  int outerHeight() const { return outerHeight_; }
  int clientWidth() const { return clientWidth_; }
  int clientHeight() const { return clientHeight_; }
  int minTrackingWidth() const { return minTrackingWidth_; }
  int minTrackingHeight() const { return minTrackingHeight_; }
  bool relativeMouseMode() const { return relativeMouseMode_; }
  bool destroyed() const { return destroyed_; }
  // The last code given to PostQuitMessage, whether or not Quit was taken yet.
  std::optional<int> quitCode() const { return quitCode_; }
  // Every message handed to DefaultProc, in order.
  const std::vector<Message>& defaultProcMessages() const { return defaultProcMessages_; }
  // Every request in order, e.g. "SetStyle BorderlessTopmost", "Show Maximized",
  // "SetOuterSize 1920x1080", "SetMinimumTrackingSize 320x200", "SetRelativeMouseMode on".
  const std::vector<std::string>& calls() const { return calls_; }

 private:
  WindowDesc desc_;
  MessageQueue queue_;
  WindowStyle style_ = WindowStyle::Overlapped;
  std::optional<ShowCommand> showCommand_;
  int outerWidth_, outerHeight_;
  int clientWidth_, clientHeight_;
  int minTrackingWidth_ = 0, minTrackingHeight_ = 0;
  bool relativeMouseMode_ = false;
  bool destroyed_ = false;
  std::optional<int> quitCode_;
  std::vector<Message> defaultProcMessages_;
  std::vector<std::string> calls_;
};

}  // namespace platform
