// The frame's side of a plant update: the plants gathered before the
// thread starts, and its results applied once it is done.
#include <algorithm>
#include <unordered_set>

#include "core/lock_set.h"
#include "core/task.h"
#include "core/task_manager.h"
#include "world/component_view.h"
#include "world/entity_removal.h"
#include "world/environment/plant_system.h"
#include "world/model_component.h"
#include "world/region.h"
#include "world/region_manager.h"
#include "world/terrain/terrain_system.h"

namespace world {

// Clears the working state before anything else, since the indices in `byId` refer to positions in
// the old `living` list. Without a region manager the update is left empty, and PutBackPlants then
// has nothing to write.
void PlantSystem::GatherPlants(Update& update) {
  update.count = 0;
  update.tree.reset();
  update.living.clear();
  update.byId.clear();
  if (regionManager == nullptr) return;
  const auto& types = regionManager->typeTable;
  // Model and Collision are only tested as mask bits here, never read, so the task's read lock
  // names just Position and Plant.
  const uint64_t drawn = types.Bit<Model>() | types.Bit<Collision>();
  const uint64_t mask = types.Bit<Position>() | types.Bit<Plant>();
  TaskManager::Instance().RunTask(
      Task("Plant_Update", LockSet(static_cast<uint32_t>(mask), 0, RegionManager::GetRegionIds(update.window)), [&] {
        // The ones to step first, walked as PutBackPlants walks them.
        EntityQuery<Position, Plant> stepped(mask, update.updated);
        regionManager->CollectView(stepped, drawn, false);
        EntityQuery<Position, Plant> all(mask, update.window);
        regionManager->CollectView(all, 0, false);
        update.living.reserve(all.Count());
        for (auto& entity : stepped) {
          const Position& where = entity.Get<Position>();
          update.living.push_back({where.id, where.position, entity.Get<Plant>(), true, {}});
        }
        for (auto& entity : all) {
          // Skips what the first walk already took, so no plant is copied twice. A plant in an
          // updated region that has a Model but no Collision fails the mask test and is kept here
          // as not stepped.
          if ((entity.Mask() & drawn) == drawn && update.updated.contains(entity.Region())) continue;
          const Position& where = entity.Get<Position>();
          update.living.push_back({where.id, where.position, entity.Get<Plant>(), false, {}});
        }
      }));
}

void PlantSystem::PutBackPlants(const Update& update) {
  // Until `lived` is set the copies still carry default looks, which must not be written over the
  // real ones.
  if (!update.lived || update.living.empty() || regionManager == nullptr) return;
  const auto& types = regionManager->typeTable;
  const auto model = static_cast<uint32_t>(types.Bit<Model>());
  const auto position = static_cast<uint32_t>(types.Bit<Position>());
  const auto plantBit = static_cast<uint32_t>(types.Bit<Plant>());
  const auto collision = static_cast<uint32_t>(types.Bit<Collision>());
  const LockSet locks(model | position | plantBit, model | position | plantBit | collision,
                      RegionManager::GetRegionIds(update.updated));
  // The walk meets the plants in the order GatherPlants met them, unless
  // one came or went meanwhile: then the copy is found by id.
  std::size_t next = 0;
  // The cursor makes the usual case a plain comparison. Say `living` holds ids 7, 3, 9 and plant 3
  // has gone: 7 matches and moves the cursor to 3, then 9 does not match and is found by binary
  // search through `byId` (1, 0, 2). The cursor stays on 3, so later plants are searched for too.
  // The search relies on `byId` being sorted by id.
  const auto copyOf = [&update, &next](uint32_t id) -> const Living* {
    if (next < update.living.size() && update.living[next].id == id) return &update.living[next++];
    const auto at = std::lower_bound(update.byId.begin(), update.byId.end(), id,
                                     [&update](uint32_t k, uint32_t wanted) { return update.living[k].id < wanted; });
    return at != update.byId.end() && update.living[*at].id == id ? &update.living[*at] : nullptr;
  };
  TaskManager::Instance().RunTask(Task("Plant_Update", locks, [&] {
    EntityQuery<Model, Position, Plant, Collision> query(model | position | plantBit | collision, update.updated);
    regionManager->CollectView(query, 0, false);
    // A plant that went meanwhile is not brought back.
    for (auto& entity : query) {
      Position& at = entity.Get<Position>();
      const Living* living = copyOf(at.id);
      // Null means the plant appeared after the gathering. A copy that was not stepped has no look
      // of its own, so its plant keeps what it has.
      if (living == nullptr || !living->stepped) continue;
      entity.Get<Plant>() = living->plant;
      Show(living->look, at, entity.Get<Model>(), entity.Get<Collision>());
    }
  }));
}

void PlantSystem::MakeBornPlants(const Update& update) {
  if (update.born.empty() || regionManager == nullptr) return;
  const auto& types = regionManager->typeTable;
  const auto write =
      static_cast<uint32_t>(types.Bit<Position>() | types.Bit<Model>() | types.Bit<Plant>() | types.Bit<Collision>());
  std::unordered_set<uint32_t> regions;
  // One task makes all the new plants, so its lock set has to be the union of their regions, known
  // before the task starts. A region shared by several births is entered once.
  for (const Birth& birth : update.born) regions.merge(regionManager->GetRegionIdsAt(birth.at));
  TaskManager::Instance().RunTask(Task("Plant_NewPlant", LockSet(0, write, std::move(regions)), [&] {
    for (const Birth& birth : update.born) CreatePlantEntity(birth.plant, birth.at, birth.look);
  }));
}

void PlantSystem::RemoveDeadPlants(const Update& update) {
  if (update.dead.empty() || regionManager == nullptr) return;
  uint32_t write = 0;
  std::unordered_set<uint32_t> regions;
  for (uint32_t id : update.dead) {
    // Dead plants may carry different components, so the write mask gathers the bits of each:
    // masks 3 and 5 give 7.
    write |= static_cast<uint32_t>(MaskOf(*regionManager, id));
    regions.merge(regionManager->GetEntityRegionIds(id));
  }
  // A plant already gone is left alone.
  TaskManager::Instance().RunTask(Task("Plant_RemovePlant", LockSet(0, write, std::move(regions)), [&] {
    for (uint32_t id : update.dead) regionManager->SetComponentMask(id, 0);
  }));
}

// Putting back comes first, while the regions' walk is still closest to the gathered order;
// removing the dead earlier would push the lookups onto the search. `abandoned` is not checked
// here: FinishUnderLock does that before calling.
void PlantSystem::ApplyUpdate(Update& update) {
  PutBackPlants(update);
  MakeBornPlants(update);
  RemoveDeadPlants(update);
  std::lock_guard lock(countsMutex);
  lifeCounts += update.counts;
}

void PlantSystem::UpdatePlants(Update& update) {
  // Written as a negated comparison so that a NaN time step is turned away along with zero and
  // negative ones.
  if (!terrain || regionManager == nullptr || !(update.dt > 0)) return;
  GatherPlants(update);
  const auto terrainBit = static_cast<uint32_t>(regionManager->typeTable.Bit<Terrain>());
  TaskManager::Instance().RunTask(Task("Plant_Update_LockTerrain",
                                       LockSet(terrainBit, 0, RegionManager::GetRegionIds(update.window)),
                                       [&] { LivePlants(update); }));
  // Runs after the terrain task has ended, so the write locks taken here are not nested inside its
  // read lock.
  ApplyUpdate(update);
}

}  // namespace world
