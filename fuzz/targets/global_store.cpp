// The global store ("global.index", "global.dat"): damaged files are
// refused with std::runtime_error; bound components load from whatever
// bytes their keys hold, what a save writes loads back the same, and the
// bytes of a key whose component could not read them stay as stored.
#include <cstddef>
#include <cstdint>
#include <map>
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
  std::map<uint64_t, std::string> unreadBytes;
  try {
    GlobalStore store(folder);
    BoundComponents components;
    components.BindTo(store);
    store.Load();
    inventoryBytes = Written(components.inventory);
    modelBytes = Written(components.model);
    for (uint64_t key : {GlobalStore::kAtmosphereKey, GlobalStore::kAiStateKey}) {
      if (store.IsUnreadable(key)) store.store.Read(key, unreadBytes[key]);
    }
    if (!store.Save()) return 0;
  } catch (const std::runtime_error&) {
    return 0;
  }

  GlobalStore again(folder);
  BoundComponents reloaded;
  reloaded.BindTo(again);
  // An unread key was not saved: its component reads the same damaged bytes again.
  if (!unreadBytes.contains(GlobalStore::kAtmosphereKey))
    fuzz::Check(Written(reloaded.inventory) == inventoryBytes, "a saved component loads back differently");
  if (!unreadBytes.contains(GlobalStore::kAiStateKey))
    fuzz::Check(Written(reloaded.model) == modelBytes, "a saved voxel grid loads back differently");
  for (const auto& [key, bytes] : unreadBytes) {
    std::string kept;
    again.store.Read(key, kept);
    fuzz::Check(kept == bytes, "a record that could not be read was saved over");
  }
  return 0;
}
