/*
 * Swaps a region's samples by funnelling the constructor, PlaceAt and AssignMap through AdoptMap,
 * which stores the map in held before publishing its raw pointer in current.
 */
#include "world/terrain/terrain_region.h"

#include <utility>

namespace world {

TerrainRegion::TerrainRegion(std::array<int32_t, 4> rectangle) { PlaceAt(rectangle); }

void TerrainRegion::PlaceAt(std::array<int32_t, 4> rectangle) {
  auto empty = std::make_shared<Samples>(0, 0);
  empty->header = rectangle;
  AdoptMap(std::move(empty));
}

void TerrainRegion::AssignMap(const Samples& map) { AdoptMap(std::make_shared<Samples>(map)); }

void TerrainRegion::AdoptMap(std::shared_ptr<Samples> map) {
  if (!map) return;
  std::lock_guard lock(heldMutex);
  held.push_back(map);
  current.store(map.get(), std::memory_order_release);
}

std::shared_ptr<TerrainRegion::Samples> TerrainRegion::ShareMap() {
  std::lock_guard lock(heldMutex);
  // The constructor adopts an empty map, so there is a last element.
  return held.back();
}

}  // namespace world
