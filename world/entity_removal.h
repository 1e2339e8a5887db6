#pragma once

#include <cstdint>
#include <string>

class RegionManager;

namespace world {

// The entity's component mask; 0 when the id table does not hold it.
uint64_t MaskOf(RegionManager& manager, uint32_t entityId);

// Queues the deferred task `taskName` that deletes the entity (mask 0),
// locking its current mask in its region; a task for an entity already gone
// changes nothing.
void QueueEntityRemoval(RegionManager& manager, const std::string& taskName, uint32_t entityId);

}  // namespace world
