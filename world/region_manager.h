#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/event_bus.h"
#include "core/event_ids.h"
#include "platform/math/vector.h"
#include "world/component_type_table.h"
#include "world/component_view.h"
#include "world/deferred_tasks.h"
#include "world/entity_id_table.h"
#include "world/entity_proxy.h"
#include "world/entity_table_agreement.h"
#include "world/global_store.h"
#include "world/region.h"
#include "world/region_caches.h"
#include "world/region_order.h"

namespace world {
class SaveCommit;
}

// The world's entity-component store: the square grid of regions, the
// component type bits, the world's global components and the table from
// entity id to mask and region. Keeps the set of regions loaded around the
// player, announces its changes (events 2, 1, 0) and saves every region
// that leaves it. Entity changes run inside tasks whose lock sets cover the
// types and regions they touch (GetRegionIds and friends give the ids).
class RegionManager {
 public:
  using RegionPtr = std::shared_ptr<world::Region>;
  using RegionSet = world::RegionSet;

  // `folder` exists. Throws std::invalid_argument for a region width of 0
  // or a world narrower than one region, std::length_error for more than
  // 256 regions per side (the entity id table keeps cells in single bytes),
  // and what a region or store throws when its files cannot be opened.
  RegionManager(const AnchoredFolder& folder, uint32_t width, uint32_t regionWidth, float loadRange);
  RegionManager(const std::filesystem::path& folder, uint32_t width, uint32_t regionWidth, float loadRange);
  // Close, unless it ran.
  ~RegionManager();

  // Saves the global components, the entity table and every region as one
  // save, at one commit point (world/save_commit.h) over `root` (the
  // manager's folder, or the world's around it), so that whatever fails,
  // and wherever the process dies, the folder holds the last whole save or
  // the new one; inside a new world's first save (core/save_batch.h,
  // kFirstSave) each file straight into place. Waits for region saves
  // still running first; regions leaving the loaded set meanwhile are
  // saved with the rest. `alsoSave` stages what else belongs in the save
  // (a world's terrain and assets) once the commit is there, before the
  // manager's own files; false from it abandons the save. The manager goes
  // on serving. False when the save did not commit: the old save then
  // stays on disk, and nothing the next save writes is lost. The failure
  // is for the caller to report (the first file error is told to
  // core/file_failure_note.h).
  bool Save();
  bool Save(const AnchoredFolder& root, const std::function<bool(world::SaveCommit&)>& alsoSave);
  // Save, then lets the regions go without saving them again; raises
  // event 2 for each loaded one first. The result is Save's; later calls
  // repeat it, and the manager serves nothing more afterwards. Whoever
  // changes a region held elsewhere after Close saves it
  // (world::SaveRegion): letting it go saves nothing.
  bool Close();
  bool Close(const AnchoredFolder& root, const std::function<bool(world::SaveCommit&)>& alsoSave);
  // Lets the regions go without saving anything: for a world that is
  // dropped, or saved already. Later calls, and Close after it, do nothing.
  void Discard();

  // The entities that the opening left out because no region store held
  // them where the entity table placed them (world/entity_table_agreement.h).
  const std::vector<world::LostEntities>& GetLostEntities() const { return lostEntities; }
  // Every model asset (id, source) the stored records named as the manager
  // opened.
  const std::set<std::pair<int32_t, int32_t>>& GetNamedModels() const { return namedModels; }

  RegionManager(const RegionManager&) = delete;
  RegionManager& operator=(const RegionManager&) = delete;

  // Loads the square of cells around (x, z) within `range`; raises event 2
  // for each region that left the set, 1 for each that entered, then 0.
  void UpdateLoadedRegions(float x, float z, float range);
  // A copy of the loaded set, taken under the lock that guards its
  // replacement.
  RegionSet GetLoadedRegions();
  RegionSet GetAllRegions() const;

  static std::unordered_set<uint32_t> GetRegionIds(RegionSet regions);
  // Empty when the entity is not found.
  std::unordered_set<uint32_t> GetEntityRegionIds(uint32_t entityId);
  std::unordered_set<uint32_t> GetRegionIdsAt(const platform::math::float3& position) const;
  // The grid cell of a point; points outside the world fall into the
  // nearest border cell.
  std::pair<uint32_t, uint32_t> CellOf(float x, float z) const;

  // Moves the entity's records to the caches of the new mask in its region
  // (records of cleared bits are dropped; the caller adds those of new
  // bits), records the mask and raises event 3. False when not found, when
  // the old or new mask's stored records cannot be read, or for a mask
  // whose entities could not be told apart once saved (ComponentTypeTable::
  // CanStore).
  bool SetComponentMask(uint32_t entityId, uint64_t newMask);
  // Moves the entity into the region of the cell of (x, z) when that is not
  // its region; raises event 3 for the old region with mask 0, then for the
  // new one. False when not found or not moved (also when either region
  // cannot read the entity's mask).
  bool ChangeRegion(uint32_t entityId, const platform::math::float3& position);
  bool MoveEntityToPosition(uint32_t entityId, const platform::math::float3& position) {
    return ChangeRegion(entityId, position);
  }

  // A new entity with these records (their ids are set); the first is its
  // world::Position, whose x and z choose the region. Raises event 3 once
  // all records are in. Returns 0, creating nothing, when the region cannot
  // read the mask's stored records (adding to them would replace them).
  template <typename... Ts>
  uint32_t CreateEntity(Ts&... components);

  // Fills every region of the view with the masks holding all bits of
  // extraMask | view.mask (exact: only that mask). Returns the view.
  template <typename... Ts>
  ComponentView<Ts...>& CollectView(ComponentView<Ts...>& view, uint64_t extraMask, bool exact);
  template <typename... Ts>
  void CollectView(ComponentView<Ts...>& view, const MaskFilter& filter);

  // The entity's records of the types Ts; empty when the entity is not
  // found, is not in its mask's primary caches, or lacks the primary type.
  template <typename... Ts>
  std::shared_ptr<world::WorldEntityProxy<Ts...>> GetProxy(uint32_t entityId);

  std::vector<std::vector<RegionPtr>> grid;
  RegionSet loadedRegions;
  const uint32_t width;
  const uint32_t regionWidth;
  const uint32_t regionsPerSide;
  const float loadRange;
  // The manager's folder; its interrupted saves are taken up as it opens.
  const AnchoredFolder saveFolder;
  std::recursive_mutex mutex;
  ComponentTypeTable typeTable;
  GlobalStore globalStore;
  // The global store's list, under its familiar name.
  world::DeferredTasks& deferredTasks = globalStore.deferredTasks;
  EntityIdTable entityIds;

 private:
  struct Listening;

  std::vector<world::Region*> AllRegionPointers() const;
  // Lets every region go unsaved; the entity table writes nothing more.
  void Release();

  // The region of an entry's cell; empty for a cell outside the grid (a
  // damaged table).
  RegionPtr RegionOf(const EntityIdTableEntry& entry) const;

  std::shared_ptr<Listening> listening;
  std::optional<bool> closed;
  std::vector<world::LostEntities> lostEntities;
  std::set<std::pair<int32_t, int32_t>> namedModels;
};

template <typename... Ts>
uint32_t RegionManager::CreateEntity(Ts&... components) {
  auto& position = std::get<0>(std::forward_as_tuple(components...));
  static_assert(std::is_same_v<std::remove_cvref_t<decltype(position)>, world::Position>,
                "an entity's first component is its world::Position");
  const uint64_t mask = (typeTable.Bit<Ts>() | ...);
  const auto [i, j] = CellOf(position.position.x, position.position.z);
  const RegionPtr region = grid[i][j];
  uint32_t id = 0;
  {
    std::lock_guard lock(mutex);
    if (!region->CanHold(mask)) return 0;
    id = entityIds.Add(EntityIdTable::MakeEntry(mask, i, j));
    ((components.id = id, region->AddComponent(components, mask)), ...);
  }
  EventBus::RaiseEntityMaskChanged(event_id::EntityMaskChanged, region, id, mask);
  return id;
}

template <typename... Ts>
ComponentView<Ts...>& RegionManager::CollectView(ComponentView<Ts...>& view, uint64_t extraMask, bool exact) {
  CollectView(view, world::QueryMask(extraMask | view.mask, exact));
  return view;
}

template <typename... Ts>
void RegionManager::CollectView(ComponentView<Ts...>& view, const MaskFilter& filter) {
  std::lock_guard lock(mutex);
  for (auto& [region, caches] : view.regions) {
    caches.Clear();
    (region->template CollectCaches<Ts>(caches, filter), ...);
  }
}

template <typename... Ts>
std::shared_ptr<world::WorldEntityProxy<Ts...>> RegionManager::GetProxy(uint32_t entityId) {
  std::lock_guard lock(mutex);
  EntityIdTableEntry* entry = nullptr;
  if (!entityIds.Find(entityId, entry)) return nullptr;
  const RegionPtr region = RegionOf(*entry);
  if (!region) return nullptr;
  RegionCaches<Ts...> found;
  const MaskFilter entityMask = [entry](uint64_t m) { return m == entry->mask; };
  (region->template CollectCaches<Ts>(found, entityMask), ...);
  using Cursor = CacheCursor<Ts...>;
  for (auto at = Cursor::Begin(found), end = Cursor::End(found); at != end; ++at) {
    if (std::get<0>(at.Tuple())->records[at.Index()].id == entityId) {
      return std::make_shared<world::WorldEntityProxy<Ts...>>(world::WorldEntityProxy<Ts...>{at.Tuple(), at.Index()});
    }
  }
  return nullptr;
}
