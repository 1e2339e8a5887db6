#include "platform/window.h"

#include "platform/mouse.h"

namespace platform {

// The mouse may outlive the window it steers; it must not reach a dead one.
Window::~Window() { Mouse::ForgetWindow(this); }

}  // namespace platform
