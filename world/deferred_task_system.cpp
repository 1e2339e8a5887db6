#include "world/deferred_task_system.h"

#include "world/deferred_tasks.h"
#include "world/region_manager.h"

namespace world {

void DeferredTaskSystem::UpdateRegions(const double& , const RegionSet&) {
  // Without a region manager the world has no queue yet.
  if (regionManager != nullptr) RunDeferredTasks(regionManager->deferredTasks);
}

}  // namespace world
