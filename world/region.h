#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/anchored_folder.h"
#include "core/debug_log.h"
#include "world/component_cache.h"
#include "world/component_store.h"
#include "world/component_type_table.h"
#include "world/component_types.h"
#include "world/region_caches.h"
#include "world/region_save_ledger.h"
#include "world/stored_record_check.h"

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
//
// A mask's caches are loaded together, all types at once, and only when
// they agree (every type holds as many records). A mask whose stores cannot
// be read or disagree is unreadable: it is reported once, left out of
// collections, refuses additions and is never saved over. A region whose
// stores cannot be opened at all is damaged: reported, and treated as one
// where every mask is unreadable.
class Region {
 public:
  template <typename T>
  using CacheMap = std::map<uint64_t, std::shared_ptr<ComponentCache<T>>>;

  // Makes the folder (one level; an existing one is kept), finishes or
  // drops an interrupted save and opens the twelve stores in it. Throws
  // std::filesystem::filesystem_error ("create_directory") when the folder
  // cannot be made. A store whose index or journal holds bytes that are no
  // store's is set aside (its files renamed "<name>.damaged") and starts
  // afresh, said once; stores that cannot be read, or a link where the
  // folder or a store file belongs, make a damaged region instead.
  Region(AnchoredFolder folder, ComponentTypeTable* typeTable, RegionRectangle rectangle, uint32_t id, uint32_t i,
         uint32_t j);
  // The same for the folder at `folder` within its parent, taken as given.
  Region(const std::filesystem::path& folder, ComponentTypeTable* typeTable, RegionRectangle rectangle, uint32_t id,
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
  // stored records of the mask first when they are not in memory). Refused
  // (logged) for an unreadable mask; callers that must not lose records
  // ask CanHold first.
  template <typename T>
  void AddComponent(const T& record, uint64_t mask);

  // Whether records of the mask can be added and moved: its stored records
  // are loaded (or there are none). Tries an unreadable mask once more.
  bool CanHold(uint64_t mask);
  bool IsDamaged() const { return !damage.empty(); }
  // Whether the store of the type bit was set aside as damaged at opening.
  bool WasSetAside(uint64_t bit) const { return setAside.contains(bit); }
  bool IsUnreadable(uint64_t mask) const { return unreadableMasks.contains(mask); }
  // Why the region cannot hold records of the mask, in words; empty when
  // it can (as far as it has tried).
  std::string WhyNotHeld(uint64_t mask) const;

  // How an opening takes a mask's stored entities: it reads every type's
  // records, checks each entity's (world/stored_record_check.h) and gives
  // the ids of those it takes, in stored order; the others are left out
  // when the mask loads. A mask whose stores cannot be matched record by
  // record (they hold different numbers, or no record says whose it is) is
  // left out whole and starts afresh. Either is said by RejectionsOf. False
  // when the records cannot be read: nothing is known of them then.
  bool TakeStoredEntities(uint64_t mask, const RecordCheck& check, std::vector<uint32_t>& ids);
  // Why TakeStoredEntities left entities of the mask out: each store file
  // (as "32.dat") once, with the worst of its faults, first met first.
  struct Rejection {
    RecordFault fault = RecordFault::kNone;
    std::string file;
  };
  std::vector<Rejection> RejectionsOf(uint64_t mask) const;
  // Once every mask is taken: of records that disagreed on whose they are,
  // or files of a mask that hold different numbers of records, with no
  // majority, the file the region's other masks blame is named, else the
  // one whose other records did not all pass, else each of them.
  void SettleBlame();

  // Moves the entity's records out of `sources` (a mask's twelve caches,
  // of this or another region) into this region's caches of `newMask`;
  // records of types that newMask lacks are erased, types that only
  // newMask has get nothing (the caller adds them).
  void MoveEntity(AllRegionCaches::Tuple& sources, const uint32_t& entityId, const uint64_t& oldMask,
                  const uint64_t& newMask);

  // Keeps a copy of the entity's records in `sources` (this region's caches
  // of `mask`), which it is about to leave for another region: the copy is
  // written with this region's records for as long as the ledger says the
  // table on disk places the entity here, so that the entity is in the
  // stores of one region or the other whichever saves first.
  void KeepDeparting(AllRegionCaches::Tuple& sources, uint32_t entityId, uint64_t mask);
  // Drops such a copy: the entity is back.
  void ForgetDeparted(uint32_t entityId);
  // The entity's stored records under that mask are not loaded: another
  // region holds the entity (set while the region is made, before it is
  // shared; see world/entity_table_agreement.h).
  void LeaveOut(uint64_t mask, uint32_t entityId) { leftOut[mask].insert(entityId); }
  // None of the mask's stored records is loaded: a type's store lost the
  // mask, so its entities are left out whole, and the mask starts afresh
  // (its next save replaces what the other stores hold of it).
  void LeaveOutMask(uint64_t mask) { leftOutMasks.insert(mask); }

  // Writes every in-memory cache to its store (an empty one erases its
  // mask), with the departed entities the ledger still places here, and
  // notes what it wrote in `written`. A mask saves all its types or none:
  // one whose records cannot be encoded is reported and keeps its stored
  // content. False when a store could not be written: the stores then must
  // not be committed.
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
  // The same folder, reached from the world's folder without links.
  const AnchoredFolder saveFolder;
  std::map<uint64_t, ComponentStore> stores;
  // The manager's table; not owned. Saving does not use it, so a region
  // that outlives its manager can still be saved.
  ComponentTypeTable* const typeTable;
  std::atomic<uint32_t> saverThreadId{0};
  // Keeps the entity table on disk in step with this region's saves (see
  // world/region_save_ledger.h); none for a region without a manager. Set
  // before the region is shared.
  std::shared_ptr<RegionSaveLedger> ledger;
  // What the last WriteCaches wrote; read by the save that called it.
  SavedRegionContent written;
  // Whether the release of the last reference saves the region; cleared
  // by a closing manager that has saved it whole (RegionManager::Close).
  std::atomic<bool> saveOnRelease{true};

 private:
  using CacheMaps = detail::OverAllTypes<RegionComponentTypes>::CacheMaps;

  // The type whose records tell a mask's entities apart, also in its
  // stores: the mask's first type whose stored form keeps the id (any of
  // its types may lack Position). kRegionComponentTypeCount when it has none.
  size_t NamingType(uint64_t mask) const;
  // The ids of a mask's entities in archetype order, from the naming type's
  // cache that `cacheOf.template operator()<I, T>()` gives (null for none).
  template <typename CacheOf>
  std::vector<uint32_t> EntitiesOf(uint64_t mask, CacheOf&& cacheOf) const;
  std::vector<uint32_t> EntitiesIn(const CacheMaps& maps, uint64_t mask) const;
  std::vector<uint32_t> EntitiesIn(const AllRegionCaches::Tuple& loaded, uint64_t mask) const;
  // Every mask that one of the maps holds.
  static std::set<uint64_t> MasksIn(const CacheMaps& maps);

  // Why a mask's stored records cannot be taken, as LoadMask says it: a read
  // failure, or stores that disagree (the file that differs).
  struct MaskProblem {
    std::string text;
    bool readFailed = false;
    // The store already said it, once, as it opened.
    bool saidByStore = false;
    std::string file;
    // Files of as few alike record counts as `file`'s: which of them is
    // wrong, the region's other masks may tell.
    std::vector<std::string> tied;
  };
  // Reads every type's stored records of the mask into `loaded`; false,
  // with the problem, unless all were read and hold as many records.
  bool ReadMask(uint64_t mask, AllRegionCaches::Tuple& loaded, size_t& count, MaskProblem& problem);
  // Checks the k-th entity of a mask just read: kNone, or its first fault,
  // noted with the files of the records that have it.
  RecordFault CheckEntity(uint64_t mask, const AllRegionCaches::Tuple& loaded, size_t k, const RecordCheck& check);
  void NoteRejection(uint64_t mask, RecordFault fault, const std::string& file);

  // False for an unreadable mask; `cache` is empty when nothing is stored.
  template <typename T>
  bool FindOrLoad(uint64_t mask, std::shared_ptr<ComponentCache<T>>& cache);
  // Loads every type of the mask when none is in memory; false when the
  // mask is unreadable.
  bool LoadMask(uint64_t mask);
  void ReportUnreadable(uint64_t mask, const std::string& problem);
  void RestoreIds(uint64_t mask, AllRegionCaches::Tuple& loaded);
  // Erases the records of left-out entities from a mask just loaded.
  void DropLeftOut(uint64_t mask, AllRegionCaches::Tuple& loaded);
  // Erases the departed copies of the mask at the marked indices.
  void EraseDeparted(uint64_t mask, const std::vector<bool>& marked);
  // Drops the departed copies that no longer need keeping.
  void PruneDeparted(const std::unordered_set<uint32_t>& held);

  // Calls f.template operator()<I, T>() for every type in type order.
  template <typename F>
  static void ForEachType(F&& f) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (f.template operator()<I, std::tuple_element_t<I, RegionComponentTypes>>(), ...);
    }(std::make_index_sequence<kRegionComponentTypeCount>());
  }

  // Per type, in type order, its bit: saving must not need the table.
  std::array<uint64_t, kRegionComponentTypeCount> bits{};
  CacheMaps caches;
  // Copies of departed entities' records, by mask, in archetype order.
  CacheMaps departed;
  // Entities whose stored records are not loaded, by mask.
  std::map<uint64_t, std::unordered_set<uint32_t>> leftOut;
  std::set<uint64_t> leftOutMasks;
  // Opens the store of the bit, setting its damaged files aside (see the
  // constructor).
  void OpenStoreOrAfresh(uint64_t bit);

  // Why the region's stores could not be opened; empty when they could.
  std::string damage;
  // Type bits of the stores set aside as damaged.
  std::set<uint64_t> setAside;
  // Masks whose stored records could not be loaded, with the reason.
  std::map<uint64_t, std::string> unreadableMasks;
  // Per mask, the stored entities (by stored index) that the opening did
  // not take: dropped when the mask loads.
  std::map<uint64_t, std::vector<bool>> rejectedRecords;
  std::map<uint64_t, std::vector<Rejection>> rejections;
  // Files of records that disagreed without a majority, by mask.
  struct UndecidedBlame {
    uint64_t mask = 0;
    RecordFault fault = RecordFault::kOtherThing;
    std::vector<std::string> files;
  };
  std::vector<UndecidedBlame> undecidedBlame;
  // Files holding records of entities that passed every check, while the
  // opening takes the masks.
  std::set<std::string> soundFiles;
};

template <typename CacheOf>
std::vector<uint32_t> Region::EntitiesOf(uint64_t mask, CacheOf&& cacheOf) const {
  std::vector<uint32_t> ids;
  const size_t naming = NamingType(mask);
  ForEachType([&]<std::size_t I, typename T>() {
    if (I != naming) return;
    if (const ComponentCache<T>* cache = cacheOf.template operator()<I, T>())
      for (const T& record : cache->records) ids.push_back(record.id);
  });
  return ids;
}

template <typename T, typename... Ts>
void Region::CollectCaches(RegionCaches<Ts...>& out, const MaskFilter& filter) {
  if (IsDamaged()) return;
  CacheMap<T>& map = Caches<T>();
  for (const auto& [mask, cache] : map) {
    if (filter(mask)) out.template Set<T>(mask, cache);
  }
  for (uint64_t mask : Store(typeTable->Bit<T>()).GetStoredMasks()) {
    // An unreadable mask was reported already; only CanHold tries it again.
    if (!filter(mask) || map.contains(mask) || IsUnreadable(mask)) continue;
    std::shared_ptr<ComponentCache<T>> cache;
    if (FindOrLoad<T>(mask, cache) && cache) out.template Set<T>(mask, std::move(cache));
  }
}

template <typename T>
void Region::AddComponent(const T& record, uint64_t mask) {
  std::shared_ptr<ComponentCache<T>> cache;
  if (!FindOrLoad<T>(mask, cache)) {
    // Starting the mask afresh would let the next save replace its stored records.
    ShowError("Region " + std::to_string(id) + " (" + folder.string() + "): a record for mask " +
              std::to_string(mask) + " was refused: the mask's stored records cannot be read");
    return;
  }
  if (!cache) {
    cache = std::make_shared<ComponentCache<T>>(mask, &Store(typeTable->Bit<T>()));
    Caches<T>().emplace(mask, cache);
  }
  // push_back copes with a record that lives in the same vector.
  cache->records.push_back(record);
}

// A mask holding T's bit loads with its other types; a cache of T under a
// mask without T's bit stands alone. A cache that loads without records is
// not kept, so the mask is read again the next time it is asked for.
template <typename T>
bool Region::FindOrLoad(uint64_t mask, std::shared_ptr<ComponentCache<T>>& cache) {
  if (IsDamaged()) return false;
  CacheMap<T>& map = Caches<T>();
  if (auto found = map.find(mask); found == map.end() && (mask & typeTable->Bit<T>()) != 0) {
    if (!LoadMask(mask)) return false;
  } else if (found == map.end()) {
    auto alone = std::make_shared<ComponentCache<T>>(mask, &Store(typeTable->Bit<T>()));
    if (!alone->Load()) {
      ReportUnreadable(mask, "\"" + alone->store->GetDataPath().string() + "\" cannot be read");
      return false;
    }
    if (!alone->records.empty()) map.emplace(mask, std::move(alone));
  }
  auto found = map.find(mask);
  cache = found != map.end() ? found->second : nullptr;
  return true;
}

}  // namespace world
