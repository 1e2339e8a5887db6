#pragma once

#include <cstdint>
#include <tuple>

#include "world/position.h"
#include "world/region.h"
#include "world/region_manager.h"

namespace world_test {

// Calls visit(region, mask, position) for every position record that the
// manager's regions hold, every stored mask loaded.
template <class Visit>
void ForEachHeldPosition(RegionManager& manager, Visit&& visit) {
  for (const auto& row : manager.grid) {
    for (const auto& region : row) {
      world::AllRegionCaches all;
      region->CollectAllCaches(all, [](uint64_t) { return true; });
      for (const auto& [mask, caches] : all.Entries())
        if (const auto& positions = std::get<0>(caches))
          for (const world::Position& position : positions->records) visit(*region, mask, position);
    }
  }
}

}  // namespace world_test
