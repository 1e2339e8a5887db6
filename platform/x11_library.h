#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

// The X11 client library, opened at run time as SDL opens it rather than
// linked: only the calls the platform makes on SDL's display.
namespace platform {

struct X11Library {
  int (*setClassHint)(Display*, ::Window, XClassHint*);
  int (*flush)(Display*);
  int (*sync)(Display*, Bool);
  int (*eventsQueued)(Display*, int);
  XErrorHandler (*setErrorHandler)(XErrorHandler);
  XIOErrorHandler (*setIOErrorHandler)(XIOErrorHandler);
  // Missing before the library could let a program live on past a broken
  // connection; then null.
  void (*setIOErrorExitHandler)(Display*, XIOErrorExitHandler, void*);
  char* (*displayString)(Display*);
  Status (*getWindowAttributes)(Display*, ::Window, XWindowAttributes*);
  Status (*getGeometry)(Display*, Drawable, ::Window*, int*, int*, unsigned int*, unsigned int*, unsigned int*,
                        unsigned int*);
};

// The library's calls, loaded on first use and kept; null when it cannot be
// opened or lacks one of the calls that every version has.
const X11Library* LoadX11Library();

}  // namespace platform
