/*
 * Stands in for a real window by keeping every setting in memory. Messages posted by a test go
 * through the queue to PeekMessage, while requests from the program change fields and are logged
 * as text in call order. Tests compare that text, so its wording is part of the contract.
 */
#include "platform/scripted_window.h"

namespace platform {

namespace {

const char* Name(ShowCommand command) {
  switch (command) {
    case ShowCommand::Normal: return "Normal";
    case ShowCommand::Maximized: return "Maximized";
    case ShowCommand::Minimized: return "Minimized";
  }
  // Reached only by a value outside the enumerators.
  return "?";
}

const char* Name(WindowStyle style) {
  return style == WindowStyle::Overlapped ? "Overlapped" : "BorderlessTopmost";
}

std::string SizeText(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

}  // namespace

// Without a frame to model, the outer size starts equal to the client size.
ScriptedWindow::ScriptedWindow(const WindowDesc& desc)
    : desc_(desc),
      outerWidth_(desc.clientWidth),
      outerHeight_(desc.clientHeight),
      clientWidth_(desc.clientWidth),
      clientHeight_(desc.clientHeight) {}

bool ScriptedWindow::PeekMessage(Message& out) { return queue_.Take(out); }

void ScriptedWindow::PostQuitMessage(int exitCode) {
  // Kept separately because the queue forgets its code once Quit is taken.
  quitCode_ = exitCode;
  calls_.push_back("PostQuitMessage " + std::to_string(exitCode));
  queue_.PostQuit(exitCode);
}

void ScriptedWindow::DefaultProc(const Message& message) {
  defaultProcMessages_.push_back(message);
  // Closing by default destroys the window, and the flag lets a second Close post no further
  // Destroy. The Destroy message waits behind those already queued.
  if (message.kind == MessageKind::Close && !destroyed_) {
    destroyed_ = true;
    queue_.Post(Message{MessageKind::Destroy});
  }
}

void ScriptedWindow::Show(ShowCommand command) {
  showCommand_ = command;
  calls_.push_back(std::string("Show ") + Name(command));
}

void ScriptedWindow::GetClientSize(int& width, int& height) const {
  width = clientWidth_;
  height = clientHeight_;
}

void ScriptedWindow::SetStyle(WindowStyle style) {
  style_ = style;
  calls_.push_back(std::string("SetStyle ") + Name(style));
}

// Only the outer size changes; the client size stays as it was and no Size message is posted.
void ScriptedWindow::SetOuterSize(int width, int height) {
  outerWidth_ = width;
  outerHeight_ = height;
  calls_.push_back("SetOuterSize " + SizeText(width, height));
}

void ScriptedWindow::SetMinimumTrackingSize(int width, int height) {
  minTrackingWidth_ = width;
  minTrackingHeight_ = height;
  calls_.push_back("SetMinimumTrackingSize " + SizeText(width, height));
}

void ScriptedWindow::SetRelativeMouseMode(bool enabled) {
  relativeMouseMode_ = enabled;
  calls_.push_back(std::string("SetRelativeMouseMode ") + (enabled ? "on" : "off"));
}

// This is the test's own step, so it is not logged. It posts no Size message either; a test that
// wants one must post it.
void ScriptedWindow::SetClientSize(int width, int height) {
  clientWidth_ = width;
  clientHeight_ = height;
}

}  // namespace platform
