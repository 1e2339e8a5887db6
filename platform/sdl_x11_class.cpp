#include "platform/sdl_x11_class.h"

#include <SDL_syswm.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

namespace platform {

bool SetX11ClassHint(SDL_Window* window, const std::string& className) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  // SDL loads the X11 client library at run time; borrow it the same way
  // rather than linking it.
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (!x11) return false;
  using SetClassHint = int (*)(Display*, ::Window, XClassHint*);
  using Flush = int (*)(Display*);
  auto setClassHint = reinterpret_cast<SetClassHint>(dlsym(x11, "XSetClassHint"));
  auto flush = reinterpret_cast<Flush>(dlsym(x11, "XFlush"));
  bool done = false;
  if (setClassHint && flush) {
    std::string name = className;  // the library wants writable strings
    XClassHint hint{name.data(), name.data()};
    setClassHint(info.info.x11.display, info.info.x11.window, &hint);
    flush(info.info.x11.display);
    done = true;
  }
  dlclose(x11);
  return done;
}

}  // namespace platform
