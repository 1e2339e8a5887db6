/*
 * Opens Xlib at run time and resolves its calls into one static table, which the first
 * LoadX11Library call fills and later calls hand out again by pointer.
 */
#include "platform/x11_library.h"

#include <dlfcn.h>

namespace platform {
namespace {

template <typename Function>
void Find(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
}

X11Library* Open() {
  // Kept open for the process: the error handlers set through it live in it.
  void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (!library) return nullptr;
  static X11Library calls{};
  Find(library, "XSetClassHint", calls.setClassHint);
  Find(library, "XFlush", calls.flush);
  Find(library, "XSync", calls.sync);
  Find(library, "XEventsQueued", calls.eventsQueued);
  Find(library, "XSetErrorHandler", calls.setErrorHandler);
  Find(library, "XSetIOErrorHandler", calls.setIOErrorHandler);
  Find(library, "XSetIOErrorExitHandler", calls.setIOErrorExitHandler);
  Find(library, "XDisplayString", calls.displayString);
  Find(library, "XGetWindowAttributes", calls.getWindowAttributes);
  Find(library, "XGetGeometry", calls.getGeometry);
  // setIOErrorExitHandler is left out of this test: it alone may be null in a returned table, so
  // callers must check it before calling it.
  if (!calls.setClassHint || !calls.flush || !calls.sync || !calls.eventsQueued || !calls.setErrorHandler ||
      !calls.setIOErrorHandler || !calls.displayString || !calls.getWindowAttributes || !calls.getGeometry) {
    dlclose(library);
    return nullptr;
  }
  return &calls;
}

}  // namespace

const X11Library* LoadX11Library() {
  // The initialiser runs once, even when threads race here, and a null result is kept too, so a
  // failed load is not tried again.
  static const X11Library* const library = Open();
  return library;
}

}  // namespace platform
