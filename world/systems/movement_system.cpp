#include "world/systems/movement_system.h"

#include <cmath>
#include <limits>
#include <unordered_set>

#include "core/event_bus.h"
#include "core/event_ids.h"
#include "core/lock_set.h"
#include "core/task.h"
#include "core/task_manager.h"
#include "world/movement.h"
#include "world/player_component.h"
#include "world/region_manager.h"

namespace world {

namespace {

// A rotation drifts off unit length as spin is added; bring it back. An
// overflowing length leaves nothing meaningful, a zero one nothing to scale.
platform::math::float4 Normalized(const platform::math::float4& q) {
  const float squared = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
  if (std::isinf(squared)) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    return {nan, nan, nan, nan};
  }
  const float length = std::sqrt(squared);
  if (length == 0) return {0, 0, 0, 0};
  return {q.x / length, q.y / length, q.z / length, q.w / length};
}

}  // namespace

void MovementSystem::UpdateRegions(const double& elapsed, const RegionSet& regions) {
  if (regionManager == nullptr) return;
  const auto& types = regionManager->typeTable;
  const uint32_t positionBit = static_cast<uint32_t>(types.Bit<Position>());
  const uint32_t movementBit = static_cast<uint32_t>(types.Bit<Movement>());
  const LockSet locks(positionBit | movementBit, positionBit, RegionManager::GetRegionIds(regions));
  const float t = static_cast<float>(elapsed);
  TaskManager::Instance().RunTask(Task("MovementSystem", locks, [this, t, &regions] { MoveEntities(t, regions); }));
}

void MovementSystem::MoveEntities(float t, const RegionSet& regions) {
  auto& types = regionManager->typeTable;
  EntityQuery<Position, Movement> query(types.Bit<Position>() | types.Bit<Movement>(), regions);
  regionManager->CollectView(query, 0, false);
  for (auto& entity : query) {
    Position& p = entity.Get<Position>();
    const Movement& m = entity.Get<Movement>();
    p.position = p.position + m.velocity * t;

    uint32_t oldRegionId = 0;
    bool crossed = false;
    {
      std::lock_guard lock(regionManager->mutex);
      EntityIdTableEntry* entry = nullptr;
      if (regionManager->entityIds.Find(p.id, entry)) {
        const auto [i, j] = regionManager->CellOf(p.position.x, p.position.z);
        const bool inGrid = entry->regionX < regionManager->regionsPerSide && entry->regionZ < regionManager->regionsPerSide;
        crossed = inGrid && (i != entry->regionX || j != entry->regionZ);
        if (inGrid) oldRegionId = regionManager->grid[entry->regionX][entry->regionZ]->id;
      }
    }
    if (crossed) {
      const auto [i, j] = regionManager->CellOf(p.position.x, p.position.z);
      QueueRegionChange(p, oldRegionId, regionManager->grid[i][j]->id);
    }

    p.rotation = Normalized(p.rotation + m.spin * t);
  }
}

void MovementSystem::QueueRegionChange(const Position& kept, uint32_t oldRegionId, uint32_t newRegionId) {
  uint64_t mask = 0;
  {
    std::lock_guard lock(regionManager->mutex);
    EntityIdTableEntry* entry = nullptr;
    if (regionManager->entityIds.Find(kept.id, entry)) mask = entry->mask;
  }
  const LockSet locks(0, static_cast<uint32_t>(mask), {oldRegionId, newRegionId});
  regionManager->deferredTasks.Add(Task("MovementSystem_ChangeRegion", locks, [this, kept] { ChangeRegion(kept); }));
}

void MovementSystem::ChangeRegion(const Position& kept) {
  if (regionManager == nullptr) return;
  if (!regionManager->MoveEntityToPosition(kept.id, kept.position)) return;
  uint64_t mask = 0;
  {
    std::lock_guard lock(regionManager->mutex);
    EntityIdTableEntry* entry = nullptr;
    if (regionManager->entityIds.Find(kept.id, entry)) mask = entry->mask;
  }
  if ((mask & regionManager->typeTable.Bit<Player>()) == 0) return;
  EventBus::Raise<float, float>(event_id::PlayerPosition, kept.position.x, kept.position.z);
}

}  // namespace world
