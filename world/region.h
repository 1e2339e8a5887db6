#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <tuple>
#include <utility>

#include "world/component_cache.h"
#include "world/component_store.h"
#include "world/component_type_table.h"
#include "world/component_types.h"
#include "world/region_caches.h"

namespace world {

namespace detail {

template <typename Types>
struct OverAllTypes;

template <typename... Ts>
struct OverAllTypes<std::tuple<Ts...>> {
  using Caches = RegionCaches<Ts...>;
  using CacheMaps = std::tuple<std::map<uint64_t, std::shared_ptr<ComponentCache<Ts>>>...>;
};

}  // namespace detail

// The caches of all twelve types, in type-bit order.
using AllRegionCaches = detail::OverAllTypes<RegionComponentTypes>::Caches;

// A region's square in world units.
struct RegionRectangle {
  int32_t x = 0;
  int32_t z = 0;
  int32_t width = 0;
  int32_t depth = 0;

  bool operator==(const RegionRectangle&) const = default;
};

// One square of the world's grid: per component type, the records of its
// entities grouped by component mask (one cache per type and mask), and the
// stores they are loaded from lazily and saved to. Held by shared_ptr; the
// release of the last reference saves the region. A region has no lock of
// its own: callers change records inside tasks whose lock sets cover the
// types and the region, and collections that may run beside each other
// hold the region manager's mutex.
class Region {
 public:
  template <typename T>
  using CacheMap = std::map<uint64_t, std::shared_ptr<ComponentCache<T>>>;

  // Makes the folder (one level; an existing one is kept) and opens the
  // twelve stores in it. Throws std::filesystem::filesystem_error
  // ("create_directory") when the folder cannot be made.
  Region(std::filesystem::path folder, ComponentTypeTable* typeTable, RegionRectangle rectangle, uint32_t id,
         uint32_t i, uint32_t j);
  // Saves every cache to its store first, on a "Region_Saver" thread that
  // this thread waits for (or on this thread when it holds locks that the
  // save needs, which the saver would wait for in vain).
  ~Region();

  Region(const Region&) = delete;
  Region& operator=(const Region&) = delete;

  // Opens the store of one type bit ("<bit>.index", "<bit>.dat") unless
  // the region has one already.
  void OpenStore(uint64_t bit);

  // Adds to `out` the region's caches of T of every mask that the filter
  // accepts; stored masks not in memory are loaded and kept when they hold
  // a record.
  template <typename T, typename... Ts>
  void CollectCaches(RegionCaches<Ts...>& out, const MaskFilter& filter);
  // Clears `out`, then collects all twelve types in type order.
  void CollectAllCaches(AllRegionCaches& out, const MaskFilter& filter);

  // Appends a copy of the record to T's cache of the mask (loading the
  // stored records of the mask first when they are not in memory).
  template <typename T>
  void AddComponent(const T& record, uint64_t mask);

  // Moves the entity's records out of `sources` (a mask's twelve caches,
  // of this or another region) into this region's caches of `newMask`;
  // records of types that newMask lacks are erased, types that only
  // newMask has get nothing (the caller adds them).
  void MoveEntity(AllRegionCaches::Tuple& sources, const uint32_t& entityId, const uint64_t& oldMask,
                  const uint64_t& newMask);

  // Writes every in-memory cache to its store (an empty one erases its
  // mask). False when some cache could not be written; the others are.
  bool WriteCaches();

  template <typename T>
  CacheMap<T>& Caches() {
    return std::get<CacheMap<T>>(caches);
  }
  // Throws std::out_of_range for a bit without a store.
  ComponentStore& Store(uint64_t bit) { return stores.at(bit); }

  const uint32_t id;
  const uint32_t i;
  const uint32_t j;
  const RegionRectangle rectangle;
  const std::filesystem::path folder;
  std::map<uint64_t, ComponentStore> stores;
  // The manager's table; not owned. Saving does not use it, so a region
  // that outlives its manager can still be saved.
  ComponentTypeTable* const typeTable;
  std::atomic<uint32_t> saverThreadId{0};

 private:
  template <typename T>
  std::shared_ptr<ComponentCache<T>> LoadStored(uint64_t mask);
  template <typename T>
  std::shared_ptr<ComponentCache<T>> FindOrLoad(uint64_t mask);
  template <typename T>
  void RestoreIds(ComponentCache<T>& cache);

  // Calls f.template operator()<I, T>() for every type in type order.
  template <typename F>
  static void ForEachType(F&& f) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (f.template operator()<I, std::tuple_element_t<I, RegionComponentTypes>>(), ...);
    }(std::make_index_sequence<kRegionComponentTypeCount>());
  }

  detail::OverAllTypes<RegionComponentTypes>::CacheMaps caches;
};

template <typename T, typename... Ts>
void Region::CollectCaches(RegionCaches<Ts...>& out, const MaskFilter& filter) {
  CacheMap<T>& map = Caches<T>();
  for (const auto& [mask, cache] : map) {
    if (filter(mask)) out.template Set<T>(mask, cache);
  }
  for (uint64_t mask : Store(typeTable->Bit<T>()).GetStoredMasks()) {
    if (!filter(mask) || map.contains(mask)) continue;
    if (auto cache = LoadStored<T>(mask)) out.template Set<T>(mask, std::move(cache));
  }
}

template <typename T>
void Region::AddComponent(const T& record, uint64_t mask) {
  auto cache = FindOrLoad<T>(mask);
  if (!cache) {
    cache = std::make_shared<ComponentCache<T>>(mask, &Store(typeTable->Bit<T>()));
    Caches<T>().emplace(mask, cache);
  }
  // push_back copes with a record that lives in the same vector.
  cache->records.push_back(record);
}

// A cache loaded with records joins the region's map; one without records
// is dropped, so the mask is read again the next time it is asked for.
template <typename T>
std::shared_ptr<ComponentCache<T>> Region::LoadStored(uint64_t mask) {
  auto cache = std::make_shared<ComponentCache<T>>(mask, &Store(typeTable->Bit<T>()));
  cache->Load();
  if (cache->records.empty()) return nullptr;
  if constexpr (!kStoredFormHasId<T>) RestoreIds(*cache);
  Caches<T>().emplace(mask, cache);
  return cache;
}

template <typename T>
std::shared_ptr<ComponentCache<T>> Region::FindOrLoad(uint64_t mask) {
  CacheMap<T>& map = Caches<T>();
  if (auto found = map.find(mask); found != map.end()) return found->second;
  return LoadStored<T>(mask);
}

// By the archetype invariant the k-th record of every cache of a mask
// belongs to the same entity, so the ids come from the first type of the
// mask whose stored form keeps them. Records of that type are only ever
// appended before the cache of T is loaded (erasing goes through a
// collection of all twelve types), so index k still names entity k.
template <typename T>
void Region::RestoreIds(ComponentCache<T>& cache) {
  bool restored = false;
  ForEachType([&]<std::size_t I, typename U>() {
    if constexpr (kStoredFormHasId<U>) {
      if (restored || (cache.mask & typeTable->Bit<U>()) == 0) return;
      auto sibling = FindOrLoad<U>(cache.mask);
      if (!sibling || sibling->records.empty()) return;
      const size_t count = std::min(cache.records.size(), sibling->records.size());
      for (size_t k = 0; k < count; ++k) cache.records[k].id = sibling->records[k].id;
      restored = true;
    }
  });
}

}  // namespace world
