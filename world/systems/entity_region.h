#pragma once

#include <cstdint>
#include <unordered_set>

class RegionManager;

namespace world {

// The id of the entity's region; {0} when the entity or its region is not
// known, so that a lock set built from it still names a region.
std::unordered_set<uint32_t> EntityRegionIdOrZero(RegionManager& regions, uint32_t entityId);

}  // namespace world
