#include "world/region.h"

#include <string>
#include <system_error>

#include "core/debug_log.h"
#include "world/region_saver.h"
#include "world/stored_form.h"

namespace world {

Region::Region(std::filesystem::path regionFolder, ComponentTypeTable* table, RegionRectangle square,
               uint32_t regionId, uint32_t gridI, uint32_t gridJ)
    : id(regionId), i(gridI), j(gridJ), rectangle(square), folder(std::move(regionFolder)), typeTable(table) {
  std::error_code error;
  std::filesystem::create_directory(folder, error);
  if (error) throw std::filesystem::filesystem_error("create_directory", folder, error);
  ForEachType([&]<std::size_t I, typename T>() { OpenStore(typeTable->Bit<T>()); });
}

Region::~Region() { SaveOnRelease(*this); }

void Region::OpenStore(uint64_t bit) {
  if (stores.contains(bit)) return;
  const std::string name = std::to_string(bit);
  stores.try_emplace(bit, folder / (name + ".index"), folder / (name + ".dat"));
}

void Region::CollectAllCaches(AllRegionCaches& out, const MaskFilter& filter) {
  out.Clear();
  ForEachType([&]<std::size_t I, typename T>() { CollectCaches<T>(out, filter); });
}

void Region::MoveEntity(AllRegionCaches::Tuple& sources, const uint32_t& entityId, const uint64_t& oldMask,
                        const uint64_t& newMask) {
  ForEachType([&]<std::size_t I, typename T>() {
    // Held for the step: the source may be the cache that AddComponent grows.
    const std::shared_ptr<ComponentCache<T>> source = std::get<I>(sources);
    if (!source) return;
    const uint64_t bit = typeTable->Bit<T>();
    if ((oldMask & bit) == 0 && (newMask & bit) == 0) return;
    auto& records = source->records;
    const auto found =
        std::find_if(records.begin(), records.end(), [&](const T& record) { return record.id == entityId; });
    if (found == records.end()) return;
    const auto index = found - records.begin();
    if ((newMask & bit) != 0) AddComponent<T>(records[index], newMask);
    // By index: appending to the same cache may have moved the array.
    records.erase(records.begin() + index);
  });
}

bool Region::WriteCaches() {
  bool written = true;
  ForEachType([&]<std::size_t I, typename T>() {
    for (const auto& [mask, cache] : Caches<T>()) {
      try {
        if (!WriteStoredForm(*cache->store, mask, cache->records)) written = false;
      } catch (const std::exception& e) {
        // One record that cannot be stored must not cost the region's other data.
        ShowError("Region " + std::to_string(id) + ": the records in " + cache->store->GetDataPath().string() +
                  " for mask " + std::to_string(mask) + " were not saved: " + e.what());
        written = false;
      }
    }
  });
  return written;
}

}  // namespace world
