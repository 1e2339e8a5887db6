// A world's "world.json": an unusable configuration is refused with the
// documented exceptions before anything on disk changes; a usable one
// builds the region grid it describes.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "core/main_thread_queue.h"
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/scratch_folder.h"
#include "world/world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path scratch = fuzz::FreshScratchFolder();
  const std::filesystem::path templateFolder = scratch / "Template";
  std::filesystem::create_directories(templateFolder);
  fuzz::WriteFile(templateFolder / "world.json", std::string_view(reinterpret_cast<const char*>(data), size));
  const std::filesystem::path saves = scratch / "Saves";

  bool refused = false;
  {
    World world(saves, "fuzzed", templateFolder);
    try {
      world.ReadConfig();
      fuzz::Check(world.GetWidth() > 0 && world.GetRegionWidth() > 0 &&
                      world.GetRegionWidth() <= world.GetWidth(),
                  "a configuration without a usable grid was accepted");
    } catch (const std::invalid_argument&) {
      refused = true;
    } catch (const std::length_error&) {
      refused = true;
    }
  }
  if (refused) fuzz::Check(!std::filesystem::exists(saves / "fuzzed"), "a refused configuration changed the disk");
  // Teardown posts to the main thread; nothing else runs that queue here.
  MainThreadQueue::Instance().RunPending();
  return 0;
}
