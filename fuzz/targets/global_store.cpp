// The global store ("global.index", "global.dat"): damaged files are
// refused with std::runtime_error; bound components load from whatever
// bytes their keys hold, and what a save writes loads back the same.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/scratch_folder.h"
#include "world/deferred_tasks.h"
#include "world/global_store.h"
#include "world/inventory.h"
#include "world/voxel_grid_model.h"

namespace {

std::string Written(const ISerialization& component) {
  std::ostringstream out;
  component.Write(out);
  return out.str();
}

// The components a world binds, and two that read records of their own.
struct BoundComponents {
  world::DeferredTasks tasks;
  world::Inventory inventory;
  world::VoxelGridModel model;

  void BindTo(GlobalStore& store) {
    store.Bind(GlobalStore::kDeferredTasksKey, tasks);
    store.Bind(GlobalStore::kAtmosphereKey, inventory);
    store.Bind(GlobalStore::kAiStateKey, model);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> parts = fuzz::SplitParts(data, size, 2);
  const std::filesystem::path folder = fuzz::FreshScratchFolder();
  if (!parts[0].empty()) fuzz::WriteFile(folder / "global.index", parts[0]);
  if (!parts[1].empty()) fuzz::WriteFile(folder / "global.dat", parts[1]);

  std::string inventoryBytes, modelBytes;
  try {
    GlobalStore store(folder);
    BoundComponents components;
    components.BindTo(store);
    store.Load();
    inventoryBytes = Written(components.inventory);
    modelBytes = Written(components.model);
    if (!store.Save()) return 0;
  } catch (const std::runtime_error&) {
    return 0;
  }

  GlobalStore again(folder);
  BoundComponents reloaded;
  reloaded.BindTo(again);
  fuzz::Check(Written(reloaded.inventory) == inventoryBytes, "a saved component loads back differently");
  fuzz::Check(Written(reloaded.model) == modelBytes, "a saved voxel grid loads back differently");
  return 0;
}
