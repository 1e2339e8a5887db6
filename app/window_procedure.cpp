/*
 * Turns window messages into calls on the target and into the shared input state in Game, then
 * hands each message to the default procedure, except the two power messages answered here.
 * Minimising and a power suspend share the suspended_ flag, so when they overlap the target still
 * gets one OnSuspending and one OnResuming. Sizes that arrive while the user drags the border are
 * held back, and the final one is reported when the drag ends.
 */
#include "app/window_procedure.h"

#include "app/game.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/virtual_keys.h"

using platform::MessageKind;

void WindowProcedure::Handle(platform::Window& window, const platform::Message& message) {
  switch (message.kind) {
    case MessageKind::Size:
      OnSize(window, message);
      break;
    case MessageKind::EnterSizeMove:
      inSizeMove_ = true;
      break;
    // OnSize reports no size during the drag, so the client size is read afresh here; it is
    // reported even when the drag changed nothing.
    case MessageKind::ExitSizeMove: {
      inSizeMove_ = false;
      int width = 0, height = 0;
      window.GetClientSize(width, height);
      target_.OnWindowSizeChanged(window, width, height);
      break;
    }
    case MessageKind::GetMinMaxInfo:
      window.SetMinimumTrackingSize(kMinTrackingWidth, kMinTrackingHeight);
      break;
    // Game::mouseState is not copied here, unlike in OnMouseMessage: it stays as it was until the
    // next mouse message.
    case MessageKind::ActivateApp:
      platform::Keyboard::ProcessMessage(message);
      Game::pressLatch.Record(message);
      platform::Mouse::ProcessMessage(message);
      break;
    case MessageKind::PowerBroadcast:
      if (!OnPowerBroadcast(message)) return;
      break;
    case MessageKind::Destroy:
      target_.Shutdown();
      window.PostQuitMessage(0);
      break;
    case MessageKind::KeyDown:
    case MessageKind::KeyUp:
    case MessageKind::SysKeyUp:
      platform::Keyboard::ProcessMessage(message);
      Game::pressLatch.Record(message);
      break;
    case MessageKind::SysKeyDown:
      // Not given to the keyboard: keys pressed with Alt held never show as down.
      OnSysKeyDown(window, message);
      break;
    case MessageKind::Input:
    case MessageKind::MouseMove:
    case MessageKind::LButtonDown:
    case MessageKind::LButtonUp:
    case MessageKind::RButtonDown:
    case MessageKind::RButtonUp:
    case MessageKind::MButtonDown:
    case MessageKind::MButtonUp:
    case MessageKind::MouseWheel:
    case MessageKind::XButtonDown:
    case MessageKind::XButtonUp:
    case MessageKind::MouseHover:
      OnMouseMessage(message);
      break;
    default:  // Paint, Char, Close, Quit: nothing of ours
      break;
  }
  window.DefaultProc(message);
}

void WindowProcedure::OnSize(platform::Window& window, const platform::Message& message) {
  if (message.wParam == platform::kSizeMinimized) {
    if (!minimized_) {
      minimized_ = true;
      if (!suspended_) target_.OnSuspending();
      suspended_ = true;
    }
  } else if (minimized_) {
    // Restoring only resumes; the size arrives with the next size message.
    minimized_ = false;
    if (suspended_) target_.OnResuming();
    suspended_ = false;
  } else if (!inSizeMove_) {
    // Width and height share one value: 0x02D00500 gives 0x0500 = 1280 wide and 0x02D0 = 720 high.
    const auto packed = static_cast<uint64_t>(message.lParam);
    target_.OnWindowSizeChanged(window, static_cast<int>(platform::LowWord(packed)),
                                static_cast<int>(platform::HighWord(packed)));
  }
}

// Minimise, suspend, wake, restore: the first calls OnSuspending, the suspend finds suspended_
// already set, the wake leaves it set because minimized_ holds, and only the restore in OnSize
// calls OnResuming.
bool WindowProcedure::OnPowerBroadcast(const platform::Message& message) {
  if (message.wParam == platform::kPowerQuerySuspend) {
    if (!suspended_) target_.OnSuspending();
    suspended_ = true;
    return false;
  }
  if (message.wParam == platform::kPowerResumeSuspend) {
    // A minimised window stays paused until it is restored.
    if (!minimized_) {
      if (suspended_) target_.OnResuming();
      suspended_ = false;
    }
    return false;
  }
  return true;
}

void WindowProcedure::OnSysKeyDown(platform::Window& window, const platform::Message& message) {
  const bool altHeld = (message.lParam & platform::kKeyAltHeldBit) != 0;
  // A held Alt+Enter keeps sending this message; without this test the window would flip between
  // both modes until the key is let go.
  const bool autoRepeat = (message.lParam & platform::kKeyWasDownBit) != 0;
  if (message.wParam == static_cast<uint64_t>(platform::vk::Return) && altHeld && !autoRepeat) {
    ToggleFullScreen(window);
  }
}

void WindowProcedure::ToggleFullScreen(platform::Window& window) {
  if (fullScreen_) {
    window.SetStyle(platform::WindowStyle::Overlapped);
    window.Show(platform::ShowCommand::Normal);
    int width = 0, height = 0;
    target_.GetDefaultSize(width, height);
    // The window returns at the target's default size, not at the size it had before full screen,
    // which is not kept.
    window.SetOuterSize(width, height);
  } else {
    window.SetStyle(platform::WindowStyle::BorderlessTopmost);
    window.Show(platform::ShowCommand::Maximized);
  }
  fullScreen_ = !fullScreen_;
}

void WindowProcedure::OnMouseMessage(const platform::Message& message) {
  platform::Mouse::ProcessMessage(message);
  const platform::Mouse* mouse = platform::Mouse::Get();
  // Until a Mouse object exists, nothing is latched or copied.
  if (mouse == nullptr) return;
  Game::pressLatch.Record(message);
  // This copy overwrites the button states that PressLatch::ReadInto changed in place; the Record
  // call before it tells the latch of the message.
  Game::mouseState = mouse->GetState();
  // Only relative states are movement; an absolute one is where the pointer
  // is, and adding it up in the menus would turn the view at random once
  // the world runs again.
  if (Game::mouseState.positionMode != platform::Mouse::Mode::Relative) return;
  // Several messages can arrive between two frames, so movements add up: 3 and then -1 leave 2.
  // Nothing here sets the sum back to zero.
  Game::mouseMovement.x += static_cast<float>(Game::mouseState.x);
  Game::mouseMovement.y += static_cast<float>(Game::mouseState.y);
}
