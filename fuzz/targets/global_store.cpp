// The global store ("global.index", "global.dat"): damaged files are
// refused with std::runtime_error; bound components load from whatever
// bytes their keys hold, what a save writes loads back the same, and the
// chunks of a key whose component could not read its bytes stay where they
// were, holding the bytes they held (or missing the bytes the data file
// never held), and the key stays unreadable.
#include <cstddef>
#include <cstdint>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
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

// A key whose component could not read its stored bytes, as stored.
struct UnreadRecord {
  bool bytesRead = false;
  std::string bytes;
  std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> chunks;
};

std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> ChunksOf(ComponentStore& store, uint64_t key) {
  std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> chunks;
  for (const StoreChunk& chunk : store.GetChunks(key)) chunks.emplace_back(chunk.offset, chunk.size, chunk.spare);
  return chunks;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> parts = fuzz::SplitParts(data, size, 2);
  const std::filesystem::path folder = fuzz::FreshScratchFolder();
  if (!parts[0].empty()) fuzz::WriteFile(folder / "global.index", parts[0]);
  if (!parts[1].empty()) fuzz::WriteFile(folder / "global.dat", parts[1]);

  std::string inventoryBytes, modelBytes;
  std::map<uint64_t, UnreadRecord> unread;
  try {
    GlobalStore store(folder);
    BoundComponents components;
    components.BindTo(store);
    store.Load();
    inventoryBytes = Written(components.inventory);
    modelBytes = Written(components.model);
    for (uint64_t key : {GlobalStore::kDeferredTasksKey, GlobalStore::kAtmosphereKey, GlobalStore::kAiStateKey}) {
      if (!store.IsUnreadable(key)) continue;
      UnreadRecord& record = unread[key];
      record.bytesRead = store.store.Read(key, record.bytes);
      record.chunks = ChunksOf(store.store, key);
    }
    if (!store.Save()) return 0;
  } catch (const std::runtime_error&) {
    return 0;
  }

  GlobalStore again(folder);
  BoundComponents reloaded;
  reloaded.BindTo(again);
  // An unread key was not saved: its component reads the same damaged bytes again.
  if (!unread.contains(GlobalStore::kAtmosphereKey))
    fuzz::Check(Written(reloaded.inventory) == inventoryBytes, "a saved component loads back differently");
  if (!unread.contains(GlobalStore::kAiStateKey))
    fuzz::Check(Written(reloaded.model) == modelBytes, "a saved voxel grid loads back differently");
  for (const auto& [key, record] : unread) {
    // A save may move a record past the data file's end further out (its
    // place is taken by what the save appends); its chunks keep their sizes.
    const auto sizes = [](const std::vector<std::tuple<uint32_t, uint32_t, uint32_t>>& chunks) {
      std::vector<uint32_t> result;
      for (const auto& chunk : chunks) result.push_back(std::get<1>(chunk));
      return result;
    };
    fuzz::Check(sizes(ChunksOf(again.store, key)) == sizes(record.chunks),
                "a record that could not be read changed its size");
    fuzz::Check(again.IsUnreadable(key), "a record that could not be read loads after a save");
    std::string kept;
    const bool read = again.store.Read(key, kept);
    // Bytes the data file never held stay missing (a later append must not
    // fill them with zeros); bytes it held stay as they were.
    fuzz::Check(read == record.bytesRead, "a record whose bytes were missing reads after a save");
    if (read) fuzz::Check(kept == record.bytes, "a record that could not be read was saved over");
  }
  return 0;
}
