#pragma once

#include <memory>
#include <set>

namespace world {

class Region;

// Regions in the order of their grid cells (i, then j), so that whatever
// walks a set of regions (queries, systems, the plant top-up) walks it the
// same way in every run: where the allocator put the regions decides
// nothing. Regions of two grids that share a cell, which only tests hold
// side by side, are told apart by address; null comes first.
struct RegionOrder {
  bool operator()(const Region* a, const Region* b) const;
  bool operator()(const std::shared_ptr<Region>& a, const std::shared_ptr<Region>& b) const {
    return (*this)(a.get(), b.get());
  }
};

using RegionSet = std::set<std::shared_ptr<Region>, RegionOrder>;

}  // namespace world
