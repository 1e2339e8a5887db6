/*
 * Looks up an entity's regions under the manager's mutex and turns an empty answer into {0}.
 */
#include "world/systems/entity_region.h"

#include <mutex>

#include "world/region_manager.h"

namespace world {

std::unordered_set<uint32_t> EntityRegionIdOrZero(RegionManager& regions, uint32_t entityId) {
  std::lock_guard lock(regions.mutex);
  auto ids = regions.GetEntityRegionIds(entityId);
  if (ids.empty()) ids.insert(0);
  return ids;
}

}  // namespace world
