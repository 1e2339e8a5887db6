// Reads arbitrary bytes as a container-template description file: any
// input must end in a list of extends paths (possibly empty), never in a
// crash, a network or file access beyond the file itself, or entity
// expansion.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "fuzz/support/scene_manager.h"
#include "scene/core/zev_string_list.h"
#include "scene/model/zev_container.h"

namespace {

// One template for the whole run, as there is one manager.
ZevContainerTemplate* Template()
{
    static ZevContainerTemplate* containerTemplate = ZevContainerTemplate::Create(fuzz::SceneManager(), "fuzz");
    return containerTemplate;
}

const char* InputPath()
{
    static char path[] = "/tmp/zev-template-fuzz-XXXXXX";
    static bool made = false;
    if (!made) {
        const int fd = mkstemp(path);
        if (fd < 0)
            __builtin_trap();
        close(fd);
        std::atexit([] { unlink(path); });
        made = true;
    }
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = InputPath();
  FILE* file = std::fopen(path, "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  ZevArray<ZevString*> paths;
  Template()->LoadTemplateFile(path, paths);
  for (const ZevString* text : paths)
    if (!text) __builtin_trap();
  ZevArrayDeleteAll(paths);
  return 0;
}
