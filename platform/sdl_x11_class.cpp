/*
 * Gives a window its X11 class through SDL's native handles and the loaded X11 library.
 */
#include "platform/sdl_x11_class.h"

#include <SDL_syswm.h>

#include "platform/x11_library.h"

namespace platform {

bool SetX11ClassHint(SDL_Window* window, const std::string& className) {
  SDL_SysWMinfo info;
  // SDL reads this version to know the struct's layout, so it must be set before the query.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  const X11Library* x11 = LoadX11Library();
  if (!x11) return false;
  std::string name = className;  // the library wants writable strings
  XClassHint hint{name.data(), name.data()};
  x11->setClassHint(info.info.x11.display, info.info.x11.window, &hint);
  // Xlib buffers requests; flushing sends the hint now.
  x11->flush(info.info.x11.display);
  return true;
}

}  // namespace platform
