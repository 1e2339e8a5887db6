#include "world/region.h"

#include <errno.h>

#include <array>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "core/debug_log.h"
#include "core/file_error.h"
#include "world/region_journal.h"
#include "world/region_saver.h"
#include "world/stored_form.h"

namespace world {

namespace {

AnchoredFolder FolderWithin(const std::filesystem::path& folder) {
  const std::filesystem::path parent = folder.has_parent_path() ? folder.parent_path() : std::filesystem::path(".");
  return AnchoredFolder(parent).Child(folder.filename().string());
}

}  // namespace

Region::Region(const std::filesystem::path& regionFolder, ComponentTypeTable* table, RegionRectangle square,
               uint32_t regionId, uint32_t gridI, uint32_t gridJ)
    : Region(FolderWithin(regionFolder), table, square, regionId, gridI, gridJ) {}

Region::Region(AnchoredFolder regionFolder, ComponentTypeTable* table, RegionRectangle square, uint32_t regionId,
               uint32_t gridI, uint32_t gridJ)
    : id(regionId),
      i(gridI),
      j(gridJ),
      rectangle(square),
      folder(regionFolder.GetPath()),
      saveFolder(std::move(regionFolder)),
      typeTable(table) {
  int error = 0;
  const bool made = saveFolder.Create(&error);
  // A link where the folder belongs is damage, as stores that cannot be
  // read are; any other failure leaves no folder to save in.
  const bool taken = !made && error == ELOOP;
  if (!made && !taken) {
    throw std::filesystem::filesystem_error("create_directory", folder, std::error_code(error, std::generic_category()));
  }
  try {
    if (taken) throw std::runtime_error(DescribeFileError(error));
    RecoverStoreCommit(saveFolder);
    ForEachType([&]<std::size_t I, typename T>() { OpenStore(typeTable->Bit<T>()); });
    DropRegionJournal(saveFolder);
  } catch (const std::exception& e) {
    // Saving over stores that cannot be read would lose what they hold; the
    // other regions still load and save.
    stores.clear();
    damage = e.what();
    ShowError("Region " + std::to_string(id) + " (" + folder.string() + ") is damaged and is left as it is: " +
              damage);
  }
}

Region::~Region() {
  if (saveOnRelease) SaveOnRelease(*this);
}

void Region::OpenStore(uint64_t bit) {
  if (stores.contains(bit)) return;
  const std::string name = std::to_string(bit);
  stores.try_emplace(bit, saveFolder, name + ".index", name + ".dat");
}

void Region::CollectAllCaches(AllRegionCaches& out, const MaskFilter& filter) {
  out.Clear();
  ForEachType([&]<std::size_t I, typename T>() { CollectCaches<T>(out, filter); });
}

bool Region::CanHold(uint64_t mask) {
  if (IsDamaged()) return false;
  return LoadMask(mask);
}

bool Region::LoadMask(uint64_t mask) {
  if (IsDamaged()) return false;
  bool inMemory = false;
  ForEachType([&]<std::size_t I, typename T>() {
    if ((mask & typeTable->Bit<T>()) != 0 && Caches<T>().contains(mask)) inMemory = true;
  });
  if (inMemory) return true;

  AllRegionCaches::Tuple loaded;
  std::string problem;
  std::string firstPath;
  size_t count = 0;
  ForEachType([&]<std::size_t I, typename T>() {
    const uint64_t bit = typeTable->Bit<T>();
    if ((mask & bit) == 0 || !problem.empty()) return;
    auto cache = std::make_shared<ComponentCache<T>>(mask, &Store(bit));
    const std::string path = "\"" + cache->store->GetDataPath().string() + "\"";
    if (!cache->Load()) {
      problem = path + " cannot be read";
      return;
    }
    if (firstPath.empty()) {
      firstPath = path;
      count = cache->records.size();
    } else if (cache->records.size() != count) {
      // Views read every type at the index found in the first one.
      problem = firstPath + " holds " + std::to_string(count) + " records but " + path + " holds " +
                std::to_string(cache->records.size());
      return;
    }
    std::get<I>(loaded) = std::move(cache);
  });
  if (!problem.empty()) {
    ReportUnreadable(mask, problem);
    return false;
  }
  unreadableMasks.erase(mask);
  if (count == 0) return true;
  RestoreIds(loaded);
  ForEachType([&]<std::size_t I, typename T>() {
    if (auto& cache = std::get<I>(loaded)) Caches<T>().emplace(mask, cache);
  });
  return true;
}

void Region::ReportUnreadable(uint64_t mask, const std::string& problem) {
  if (!unreadableMasks.insert_or_assign(mask, problem).second) return;
  ShowError("Region " + std::to_string(id) + " (" + folder.string() + "): the records of mask " +
            std::to_string(mask) + " are not read and are left as they are: " + problem);
}

// By the archetype invariant the k-th record of every cache of a mask
// belongs to the same entity, so types whose stored form leaves out the id
// take it from the first loaded type that keeps it.
void Region::RestoreIds(AllRegionCaches::Tuple& loaded) {
  std::vector<uint32_t> ids;
  bool found = false;
  ForEachType([&]<std::size_t I, typename T>() {
    if constexpr (kStoredFormHasId<T>) {
      if (found || !std::get<I>(loaded)) return;
      for (const T& record : std::get<I>(loaded)->records) ids.push_back(record.id);
      found = true;
    }
  });
  ForEachType([&]<std::size_t I, typename T>() {
    if constexpr (!kStoredFormHasId<T>) {
      if (!std::get<I>(loaded)) return;
      auto& records = std::get<I>(loaded)->records;
      for (size_t k = 0; k < records.size() && k < ids.size(); ++k) records[k].id = ids[k];
    }
  });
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
  std::set<uint64_t> masks;
  ForEachType([&]<std::size_t I, typename T>() {
    for (const auto& entry : Caches<T>()) masks.insert(entry.first);
  });
  bool written = true;
  for (uint64_t mask : masks) {
    // Every serialised type of the mask is encoded before any store is
    // touched: a record that cannot be stored keeps the whole mask's old
    // content rather than leaving its types out of step.
    std::array<std::optional<std::string>, kRegionComponentTypeCount> encoded;
    try {
      ForEachType([&]<std::size_t I, typename T>() {
        if constexpr (!kStoredRaw<T>) {
          auto found = Caches<T>().find(mask);
          if (found != Caches<T>().end() && !found->second->records.empty())
            encoded[I] = EncodeStoredForm(found->second->records);
        }
      });
    } catch (const std::exception& e) {
      ShowError("Region " + std::to_string(id) + " (" + folder.string() + "): the records of mask " +
                std::to_string(mask) + " were not saved and keep their stored content: " + e.what());
      continue;
    }
    ForEachType([&]<std::size_t I, typename T>() {
      auto found = Caches<T>().find(mask);
      if (found == Caches<T>().end()) return;
      ComponentCache<T>& cache = *found->second;
      bool stored = true;
      if constexpr (kStoredRaw<T>)
        stored = WriteStoredForm(*cache.store, mask, cache.records);
      else if (encoded[I])
        stored = cache.store->Write(mask, std::move(*encoded[I]), 1.0f);
      else
        cache.store->Erase(mask);
      written = written && stored;
    });
  }
  return written;
}

}  // namespace world
