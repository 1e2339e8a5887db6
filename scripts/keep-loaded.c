// Preloaded by scripts/sanitize.sh into the programs the tests run; never
// part of a normal build.
//
// Mesa loads the OpenGL driver when a window or context is made and unloads
// it again when the display closes. The leak checker runs at exit, after
// that: the state the driver keeps in its own globals for the life of the
// process is then unreachable, and its frames no longer name a library.
// Opening each library named in SANITIZE_KEEP_LOADED (paths separated by
// ':') once more with RTLD_NODELETE keeps it mapped until exit, so what it
// keeps stays reachable from its globals, as it is in a program that never
// closes its display.
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

__attribute__((constructor)) static void KeepLoaded(void) {
  // The preload also reaches ctest, cmake and the shells between them:
  // only programs built with the address sanitizer need the libraries kept.
  if (dlsym(RTLD_DEFAULT, "__asan_init") == NULL) return;
  const char* list = getenv("SANITIZE_KEEP_LOADED");
  if (list == NULL) return;
  char path[4096];
  while (*list != '\0') {
    size_t length = strcspn(list, ":");
    if (length > 0 && length < sizeof path) {
      memcpy(path, list, length);
      path[length] = '\0';
      if (dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE) == NULL) {
        fprintf(stderr, "keep-loaded: %s\n", dlerror());
      }
    }
    list += length;
    if (*list == ':') ++list;
  }
}
