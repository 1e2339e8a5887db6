#include "world/region_manager.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <shared_mutex>
#include <stdexcept>
#include <string>

#include "core/debug_log.h"
#include "core/save_batch.h"
#include "world/entity_table_agreement.h"
#include "world/region_journal.h"
#include "world/region_saver.h"
#include "world/save_commit.h"

// What the manager's event listeners reach, and what its regions' saves
// tell the entity table through. Listeners are never removed, so they hold
// this (weakly) rather than the manager: once the manager is gone they do
// nothing, even when no world teardown silenced them.
struct RegionManager::Listening : world::RegionSaveLedger {
  std::atomic<RegionManager*> manager{nullptr};
  // Compared, never followed: tells this manager's regions from others'.
  const ComponentTypeTable* typeTable = nullptr;

  // The table that region saves keep in step with their stores; null once
  // the manager is going (its Close has written the table by then).
  std::shared_mutex tableMutex;
  EntityIdTable* entityIds = nullptr;

  // A table that cannot be written stops the region's save, which says so.
  bool CoverIds() override {
    std::shared_lock lock(tableMutex);
    return !entityIds || entityIds->CommitIds();
  }
  // Without the table nothing says the entity is placed elsewhere.
  bool KeepsDeparted(uint32_t entityId, uint32_t i, uint32_t j) override {
    std::shared_lock lock(tableMutex);
    return !entityIds || entityIds->KeepsDeparted(entityId, i, j);
  }
  void NoteSaved(uint32_t i, uint32_t j, const world::SavedRegionContent& content) override {
    std::shared_lock lock(tableMutex);
    if (entityIds) entityIds->NoteRegionSaved(i, j, content);
  }
  bool Commit() override {
    std::shared_lock lock(tableMutex);
    return !entityIds || entityIds->CommitSaved();
  }
  void JoinCommit(world::SaveCommit& commit) override {
    std::shared_lock lock(tableMutex);
    if (entityIds) entityIds->JoinCommit(commit);
  }

  // Set by Close, and while Save runs: regions leaving the loaded set now
  // are saved with all the others rather than each on its own.
  std::atomic<bool> closing{false};
  std::atomic<bool> saving{false};

  // "Region_Saver" threads started for regions that left the loaded set.
  std::mutex saversMutex;
  std::condition_variable saversDone;
  int pendingSavers = 0;

  void SaverStarted() {
    std::lock_guard lock(saversMutex);
    ++pendingSavers;
  }
  void SaverFinished() {
    {
      std::lock_guard lock(saversMutex);
      --pendingSavers;
    }
    saversDone.notify_all();
  }
  void WaitForSavers() {
    std::unique_lock lock(saversMutex);
    saversDone.wait(lock, [this] { return pendingSavers == 0; });
  }
};

namespace {

uint32_t CheckedRegionsPerSide(uint32_t width, uint32_t regionWidth) {
  if (regionWidth == 0) throw std::invalid_argument("world configuration: \"regionWidth\" must be at least 1");
  const uint32_t regionsPerSide = width / regionWidth;
  if (regionsPerSide == 0) {
    throw std::invalid_argument("world configuration: \"width\" " + std::to_string(width) +
                                " is smaller than \"regionWidth\" " + std::to_string(regionWidth) +
                                ", so the world holds no region");
  }
  EntityIdTable::CheckRegionsPerSide(regionsPerSide);
  return regionsPerSide;
}

// Toward zero, as a 32-bit conversion would, but defined for every float:
// NaN counts as 0 and values beyond the range stop at its ends.
int64_t Truncate(float value) {
  if (std::isnan(value)) return 0;
  const double clamped = std::clamp(static_cast<double>(value),
                                    static_cast<double>(std::numeric_limits<int32_t>::min()),
                                    static_cast<double>(std::numeric_limits<int32_t>::max()));
  return static_cast<int64_t>(clamped);
}

// What interrupted saves of the folder left (a save of the manager's own
// commit, world/save_commit.h; the global store's commit; the temporary
// files of the entity table's) is finished or dropped before anything in
// it opens.
const AnchoredFolder& Recovered(const AnchoredFolder& folder) {
  world::RecoverSaveCommit(folder);
  world::RecoverStoreCommit(folder);
  return folder;
}

}  // namespace

RegionManager::RegionManager(const std::filesystem::path& folder, uint32_t worldWidth, uint32_t regionSide,
                             float range)
    : RegionManager(AnchoredFolder(folder), worldWidth, regionSide, range) {}

RegionManager::RegionManager(const AnchoredFolder& folder, uint32_t worldWidth, uint32_t regionSide, float range)
    : width(worldWidth),
      regionWidth(regionSide),
      regionsPerSide(CheckedRegionsPerSide(worldWidth, regionSide)),
      loadRange(range),
      saveFolder(Recovered(folder)),
      globalStore(saveFolder),
      entityIds(saveFolder),
      listening(std::make_shared<Listening>()) {
  // The global store has finished its journal: the commit has served.
  world::DropRegionJournal(saveFolder);
  globalStore.Bind(GlobalStore::kDeferredTasksKey, globalStore.deferredTasks);
  globalStore.Bind(GlobalStore::kAtmosphereKey, globalStore.atmosphere);
  typeTable.SetStandardBits();

  entityIds.FollowRegionSaves();
  listening->entityIds = &entityIds;
  std::weak_ptr<Listening> weak = listening;
  grid.assign(regionsPerSide, std::vector<RegionPtr>(regionsPerSide));
  const auto side = static_cast<int32_t>(regionWidth);
  for (uint32_t i = 0; i < regionsPerSide; ++i) {
    for (uint32_t j = 0; j < regionsPerSide; ++j) {
      const world::RegionRectangle square{static_cast<int32_t>(i) * side, static_cast<int32_t>(j) * side, side,
                                          side};
      grid[i][j] = std::make_shared<world::Region>(folder.Child(std::to_string(i) + "," + std::to_string(j)),
                                                   &typeTable, square, i * regionsPerSide + j, i, j);
      grid[i][j]->ledger = listening;
    }
  }
  // A crash between saves, or files lost, may leave the table placing an
  // entity where no store holds it, or a store holding an entity the table
  // places elsewhere.
  lostEntities = world::AgreeWithStores(grid, entityIds, &namedModels);
  // What was mended is written at once: a loss is said only once.
  entityIds.CommitSaved();

  listening->manager = this;
  listening->typeTable = &typeTable;
  const std::int32_t generation = EventBus::worldGeneration.load();
  EventBus::AddListener<float, float>(
      event_id::PlayerPosition,
      [weak](float x, float z) {
        const auto alive = weak.lock();
        if (RegionManager* manager = alive ? alive->manager.load() : nullptr) {
          manager->UpdateLoadedRegions(x, z, manager->loadRange);
        }
      },
      generation, false);
  EventBus::AddListener<RegionPtr>(
      event_id::RegionUnloaded,
      [weak](RegionPtr region) {
        const auto alive = weak.lock();
        if (!alive || !region || region->typeTable != alive->typeTable || alive->closing || alive->saving) return;
        alive->SaverStarted();
        world::StartRegionSaver(std::move(region), [alive] { alive->SaverFinished(); });
      },
      generation, false);
}

RegionManager::~RegionManager() { Close(); }

std::vector<world::Region*> RegionManager::AllRegionPointers() const {
  std::vector<world::Region*> regions;
  for (const auto& row : grid)
    for (const RegionPtr& region : row) regions.push_back(region.get());
  return regions;
}

bool RegionManager::Save() {
  if (closed) return false;
  // A new world's files load only once its first save ends: each straight into place.
  if (save_batch::IsFirstSave(saveFolder.GetPath())) {
    listening->WaitForSavers();
    bool saved = globalStore.Save();
    saved = entityIds.CommitIds() && saved;
    saved = world::SaveRegionsInPlace(saveFolder.GetPath(), AllRegionPointers()) && saved;
    return entityIds.Save() && saved;
  }
  return Save(saveFolder, {});
}

bool RegionManager::Save(const AnchoredFolder& root, const std::function<bool(world::SaveCommit&)>& alsoSave) {
  if (closed) return false;
  // Regions leaving the loaded set meanwhile are in this save; those that
  // left before have saved, table and all, before the commit stages a file.
  listening->saving = true;
  listening->WaitForSavers();
  bool saved = false;
  {
    world::SaveCommit commit(root);
    saved = (!alsoSave || alsoSave(commit)) &&
            world::SaveRegionsInCommit(commit, AllRegionPointers(), {{saveFolder, {&globalStore.store}}},
                                       [this] { return globalStore.WriteComponents(); });
  }
  listening->saving = false;
  return saved;
}

bool RegionManager::Close() { return Close(saveFolder, {}); }

bool RegionManager::Close(const AnchoredFolder& root, const std::function<bool(world::SaveCommit&)>& alsoSave) {
  if (closed) return *closed;
  listening->manager = nullptr;
  listening->closing = true;
  for (const RegionPtr& region : GetLoadedRegions()) EventBus::Raise<RegionPtr>(event_id::RegionUnloaded, region);
  {
    std::lock_guard lock(mutex);
    loadedRegions.clear();
  }
  // Regions that left the loaded set before are saved on their own.
  listening->WaitForSavers();
  const bool saved = save_batch::IsFirstSave(saveFolder.GetPath()) ? Save() : Save(root, alsoSave);
  Release();
  closed = saved;
  return saved;
}

void RegionManager::Discard() {
  if (closed) return;
  listening->manager = nullptr;
  listening->closing = true;
  {
    std::lock_guard lock(mutex);
    loadedRegions.clear();
  }
  listening->WaitForSavers();
  Release();
  closed = false;
}

void RegionManager::Release() {
  // Saved whole or not at all: a region saving itself as it goes would
  // mix its new save into the old one.
  for (auto& row : grid) {
    for (RegionPtr& cell : row) {
      cell->saveOnRelease = false;
      cell.reset();
    }
  }
  grid.clear();
  listening->WaitForSavers();
  entityIds.StopSaving();
  {
    std::unique_lock lock(listening->tableMutex);
    listening->entityIds = nullptr;
  }
}

void RegionManager::UpdateLoadedRegions(float x, float z, float range) {
  const float inverse = 1.0f / static_cast<float>(regionWidth);
  const int64_t last = static_cast<int64_t>(regionsPerSide) - 1;
  const auto clamp = [last](float v) { return std::clamp<int64_t>(Truncate(v), 0, last); };
  const int64_t iMin = clamp(std::floor((x - range) * inverse));
  const int64_t iMax = clamp(std::ceil((x + range) * inverse));
  const int64_t jMin = clamp(std::floor((z - range) * inverse));
  const int64_t jMax = clamp(std::ceil((z + range) * inverse));

  RegionSet next;
  for (int64_t i = iMin; i <= iMax; ++i) {
    for (int64_t j = jMin; j <= jMax; ++j) next.insert(grid[i][j]);
  }
  RegionSet previous;
  {
    std::lock_guard lock(mutex);
    previous = loadedRegions;
    loadedRegions = next;
  }
  for (const RegionPtr& region : previous) {
    if (!next.contains(region)) EventBus::Raise<RegionPtr>(event_id::RegionUnloaded, region);
  }
  for (const RegionPtr& region : next) {
    if (!previous.contains(region)) EventBus::Raise<RegionPtr>(event_id::RegionLoaded, region);
  }
  EventBus::Raise<>(event_id::LoadedSetUpdated);
}

RegionManager::RegionSet RegionManager::GetLoadedRegions() {
  std::lock_guard lock(mutex);
  return loadedRegions;
}

RegionManager::RegionSet RegionManager::GetAllRegions() const {
  RegionSet all;
  for (const auto& row : grid) all.insert(row.begin(), row.end());
  return all;
}

std::unordered_set<uint32_t> RegionManager::GetRegionIds(RegionSet regions) {
  std::unordered_set<uint32_t> ids;
  for (const RegionPtr& region : regions) ids.insert(region->id);
  return ids;
}

std::unordered_set<uint32_t> RegionManager::GetEntityRegionIds(uint32_t entityId) {
  EntityIdTableEntry entry;
  if (!entityIds.Lookup(entityId, entry)) return {};
  const RegionPtr region = RegionOf(entry);
  if (!region) return {};
  return {region->id};
}

std::unordered_set<uint32_t> RegionManager::GetRegionIdsAt(const platform::math::float3& position) const {
  const auto [i, j] = CellOf(position.x, position.z);
  return {grid[i][j]->id};
}

std::pair<uint32_t, uint32_t> RegionManager::CellOf(float x, float z) const {
  const int64_t last = static_cast<int64_t>(regionsPerSide) - 1;
  const auto cell = [&](float v) {
    return static_cast<uint32_t>(std::clamp<int64_t>(Truncate(v) / static_cast<int64_t>(regionWidth), 0, last));
  };
  return {cell(x), cell(z)};
}

bool RegionManager::SetComponentMask(uint32_t entityId, uint64_t newMask) {
  // Saved under such a mask the entity could not be found again.
  if (newMask != 0 && !typeTable.CanStore(newMask)) {
    DebugLog("Entity " + std::to_string(entityId) + ": mask " + std::to_string(newMask) +
             " refused: its records would not say whose they are once saved");
    return false;
  }
  RegionPtr region;
  {
    // The collection below inserts into the region's cache maps, which views
    // and proxies of other tasks may be collecting from under this mutex.
    std::lock_guard lock(mutex);
    EntityIdTableEntry* entry = nullptr;
    if (!entityIds.Find(entityId, entry)) return false;
    region = RegionOf(*entry);
    if (!region) return false;
    const uint64_t oldMask = entry->mask;
    // Moving out of or into a mask whose stored records cannot be read
    // would drop the entity's records or start the mask afresh.
    if (!region->CanHold(oldMask) || (newMask != 0 && !region->CanHold(newMask))) return false;
    world::AllRegionCaches sources;
    region->CollectAllCaches(sources, world::MaskEquals(oldMask));
    world::AllRegionCaches::Tuple& oldCaches = sources.Entries()[oldMask];
    region->MoveEntity(oldCaches, entityId, oldMask, newMask);
    entry->mask = newMask;
    if (newMask == 0) entityIds.NoteRemoved(entityId);
  }
  EventBus::RaiseEntityMaskChanged(event_id::EntityMaskChanged, region, entityId, newMask);
  return true;
}

bool RegionManager::ChangeRegion(uint32_t entityId, const platform::math::float3& position) {
  RegionPtr oldRegion;
  RegionPtr newRegion;
  uint64_t mask = 0;
  {
    std::lock_guard lock(mutex);
    EntityIdTableEntry* entry = nullptr;
    if (!entityIds.Find(entityId, entry)) return false;
    const auto [i, j] = CellOf(position.x, position.z);
    if (i == entry->regionX && j == entry->regionZ) return false;
    oldRegion = RegionOf(*entry);
    if (!oldRegion) return false;
    newRegion = grid[i][j];
    mask = entry->mask;
    if (!oldRegion->CanHold(mask) || !newRegion->CanHold(mask)) return false;
    world::AllRegionCaches sources;
    oldRegion->CollectAllCaches(sources, world::MaskEquals(mask));
    // Until the table on disk places it in the new region, the old one's
    // stores keep it.
    if (listening->KeepsDeparted(entityId, entry->regionX, entry->regionZ))
      oldRegion->KeepDeparting(sources.Entries()[mask], entityId, mask);
    newRegion->ForgetDeparted(entityId);
    newRegion->MoveEntity(sources.Entries()[mask], entityId, mask, mask);
    entry->regionX = static_cast<uint8_t>(i);
    entry->regionZ = static_cast<uint8_t>(j);
  }
  EventBus::RaiseEntityMaskChanged(event_id::EntityMaskChanged, oldRegion, entityId, 0);
  EventBus::RaiseEntityMaskChanged(event_id::EntityMaskChanged, newRegion, entityId, mask);
  return true;
}

RegionManager::RegionPtr RegionManager::RegionOf(const EntityIdTableEntry& entry) const {
  if (entry.regionX >= regionsPerSide || entry.regionZ >= regionsPerSide) return nullptr;
  return grid[entry.regionX][entry.regionZ];
}
