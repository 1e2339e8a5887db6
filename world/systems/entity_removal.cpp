/*
 * Reads an entity's mask and regions, each under its own hold of the mutex, and turns them into
 * the lock set of a deferred task that clears the mask.
 */
#include "world/systems/entity_removal.h"

#include <mutex>

#include "core/lock_set.h"
#include "core/task.h"
#include "world/region_manager.h"

namespace world {

uint64_t EntityMask(RegionManager& regions, uint32_t entityId) {
  std::lock_guard lock(regions.mutex);
  EntityIdTableEntry* entry = nullptr;
  return regions.entityIds.Find(entityId, entry) ? entry->mask : 0;
}

std::unordered_set<uint32_t> EntityRegionIdOrZero(RegionManager& regions, uint32_t entityId) {
  std::lock_guard lock(regions.mutex);
  auto ids = regions.GetEntityRegionIds(entityId);
  if (ids.empty()) ids.insert(0);
  return ids;
}

void QueueEntityDeletion(RegionManager& regions, const std::string& taskName, uint32_t entityId) {
  // Taken now, not when the task runs: a component the entity gains in between is not in the lock.
  const LockSet locks(0, static_cast<uint32_t>(EntityMask(regions, entityId)), EntityRegionIdOrZero(regions, entityId));
  RegionManager* manager = &regions;
  regions.deferredTasks.Add(Task(taskName, locks, [manager, entityId] { manager->SetComponentMask(entityId, 0); }));
}

}  // namespace world
