// A world's "world.json": an unusable configuration is refused with the
// documented exceptions before anything on disk changes; a usable one
// builds the region grid it describes. Usable grids of more than 8 regions
// per side are skipped: building them is slow by nature (16384 regions take
// seconds), which the engine would report as a hang.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "core/json_parser.h"
#include "core/main_thread_queue.h"
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/scratch_folder.h"
#include "world/entity_id_table.h"
#include "world/world.h"

namespace {

constexpr int32_t kLargestGridBuilt = 8;

bool LargeUsableGrid(const std::string& text) {
  const JsonParser config(text);
  const int32_t width = config.Get("width").Get<int32_t>();
  const int32_t regionWidth = config.Get("regionWidth").Get<int32_t>();
  if (width <= 0 || regionWidth <= 0 || regionWidth > width) return false;
  const int32_t perSide = width / regionWidth;
  return perSide > kLargestGridBuilt && perSide <= static_cast<int32_t>(EntityIdTable::kMaxRegionsPerSide);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (LargeUsableGrid(text)) return 0;
  const std::filesystem::path scratch = fuzz::FreshScratchFolder();
  const std::filesystem::path templateFolder = scratch / "Template";
  std::filesystem::create_directories(templateFolder);
  fuzz::WriteFile(templateFolder / "world.json", text);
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
