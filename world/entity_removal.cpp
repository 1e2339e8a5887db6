/*
 * Finds an entity's component mask and queues the deferred task that empties it.
 */
#include "world/entity_removal.h"

#include "core/lock_set.h"
#include "core/task.h"
#include "world/region_manager.h"

namespace world {

uint64_t MaskOf(RegionManager& manager, uint32_t entityId) {
  EntityIdTableEntry entry;
  return manager.entityIds.Lookup(entityId, entry) ? entry.mask : 0;
}

void QueueEntityRemoval(RegionManager& manager, const std::string& taskName, uint32_t entityId) {
  // Mask and region ids are read at queueing time, not when the task runs; the locks stay as taken
  // here.
  const LockSet locks(0, static_cast<uint32_t>(MaskOf(manager, entityId)), manager.GetEntityRegionIds(entityId));
  RegionManager* kept = &manager;
  manager.deferredTasks.Add(Task(taskName, locks, [kept, entityId] { kept->SetComponentMask(entityId, 0); }));
}

}  // namespace world
