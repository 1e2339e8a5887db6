#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>

class RegionManager;

namespace world {

// The entity's component mask; 0 when it is not known.
uint64_t EntityMask(RegionManager& regions, uint32_t entityId);
// The id of the entity's region; {0} when the entity or its region is not
// known (a lock set always names a region).
std::unordered_set<uint32_t> EntityRegionIdOrZero(RegionManager& regions, uint32_t entityId);

// Queues the deferred task `taskName` that deletes the entity (mask 0),
// locking its current mask for writing on its region. Deleting an entity
// that is gone by then does nothing.
void QueueEntityDeletion(RegionManager& regions, const std::string& taskName, uint32_t entityId);

}  // namespace world
