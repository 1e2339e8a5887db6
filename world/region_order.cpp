/*
 * Compares regions by cell, then address, so only identical pointers tie.
 */
#include "world/region_order.h"

#include <functional>

#include "world/region.h"

namespace world {

bool RegionOrder::operator()(const Region* a, const Region* b) const {
  if (a == nullptr || b == nullptr) return a == nullptr && b != nullptr;
  if (a->i != b->i) return a->i < b->i;
  if (a->j != b->j) return a->j < b->j;
  // Unlike a bare <, std::less guarantees a total order over unrelated pointers.
  return std::less<const Region*>()(a, b);
}

}  // namespace world
