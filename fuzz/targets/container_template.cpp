// Reads arbitrary bytes as a container-template description file: any
// input must end in a list of extends paths (possibly empty), never in a
// crash, a network or file access beyond the file itself, or entity
// expansion.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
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
    static std::string path = (std::filesystem::temp_directory_path() / "zev-template-fuzz-XXXXXX").string();
    static bool made = false;
    if (!made) {
        const int fd = mkstemp(path.data());
        if (fd < 0)
            __builtin_trap();
        close(fd);
        std::atexit([] { unlink(path.c_str()); });
        made = true;
    }
    return path.c_str();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = InputPath();
  FILE* file = std::fopen(path, "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  ZevContainerTemplate* containerTemplate = Template();
  const fuzz::InputObjects inputObjects;
  ZevArray<ZevString*> paths;
  containerTemplate->LoadTemplateFile(path, paths);
  for (const ZevString* text : paths)
    if (!text) __builtin_trap();
  ZevArrayDeleteAll(paths);
  return 0;
}
