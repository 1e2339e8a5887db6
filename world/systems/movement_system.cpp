/*
 * Moves the regions' entities that have a Position and a Movement by one time step, in two passes:
 * first those without a Collision, which go freely, then those with one, whose step the terrain
 * may change. Advance applies the step and, when it carries the entity into another grid cell,
 * queues a task that moves it to the new region, since the update itself locks only Position for
 * writing. That task also announces a player's new position.
 */
#include "world/systems/movement_system.h"

#include <cmath>
#include <limits>
#include <unordered_set>

#include "core/event_bus.h"
#include "core/event_ids.h"
#include "core/lock_set.h"
#include "core/task.h"
#include "core/task_manager.h"
#include "geometry/collision_model.h"
#include "world/collision_component.h"
#include "world/movement.h"
#include "world/player_component.h"
#include "world/region_manager.h"
#include "world/systems/collision_system.h"
#include "world/systems/terrain_floor.h"
#include "world/terrain/terrain_system.h"

namespace world {

namespace {

using platform::math::float3;
using platform::math::float4;

// A rotation drifts off unit length as spin is added; bring it back. An
// overflowing length leaves nothing meaningful, a zero one nothing to scale.
platform::math::float4 Normalized(const platform::math::float4& q) {
  const float squared = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
  // A component of 1e20 already squares past the float range; dividing by infinity would turn a
  // finite rotation into all zeros.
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
  // A body that collides is kept out of the ground by its shape.
  const uint32_t collisionBit = static_cast<uint32_t>(types.Bit<Collision>());
  const LockSet locks(positionBit | movementBit | collisionBit, positionBit, RegionManager::GetRegionIds(regions));
  const float t = static_cast<float>(elapsed);
  TaskManager::Instance().RunTask(Task("MovementSystem", locks, [this, t, &regions] { MoveEntities(t, regions); }));
}

void MovementSystem::MoveEntities(float t, const RegionSet& regions) {
  auto& types = regionManager->typeTable;
  EntityQuery<Position, Movement> loose(types.Bit<Position>() | types.Bit<Movement>(), regions);
  // Entities with a Collision are left out here, or they would be advanced twice, again in the
  // second pass.
  regionManager->CollectView(loose, IncludeExclude(loose.mask, types.Bit<Collision>()));
  for (auto& entity : loose) {
    const Movement& m = entity.Get<Movement>();
    Advance(entity.Get<Position>(), m.velocity * t, m.spin * t);
  }

  EntityQuery<Position, Movement, Collision> bodies(types.Bit<Position>() | types.Bit<Movement>() | types.Bit<Collision>(),
                                                    regions);
  regionManager->CollectView(bodies, 0, false);
  if (bodies.Count() == 0) return;
  const auto terrain = systemManager != nullptr ? systemManager->GetSystem<TerrainSystem>("TerrainSystem") : nullptr;
  WithGroundRead("Movement_TerrainLock", *regionManager, terrain, regions, [&] {
    for (auto& entity : bodies) {
      Position& p = entity.Get<Position>();
      const Movement& m = entity.Get<Movement>();
      // Stays the full step when there is no terrain, the collision is off or the shape cannot be
      // had.
      float3 step = m.velocity * t;
      if (terrain && entity.Get<Collision>().enabled) {
        if (const auto shape = CollisionModelOf(entity.Get<Collision>())) {
          step = BodyOverGround(*terrain, shape->Transformed(p.GetWorldMatrix())).Move(step);
        }
      }
      Advance(p, step, m.spin * t);
    }
  });
}

void MovementSystem::Advance(Position& p, const float3& step, const float4& turn) {
  p.position = p.position + step;

  uint32_t oldRegionId = 0;
  bool crossed = false;
  {
    // Held for the lookup only: QueueRegionChange below takes the same mutex itself.
    std::lock_guard lock(regionManager->mutex);
    EntityIdTableEntry* entry = nullptr;
    if (regionManager->entityIds.Find(p.id, entry)) {
      const auto [i, j] = regionManager->CellOf(p.position.x, p.position.z);
      // An entity whose recorded cell lies outside the grid has no old region to leave, so it
      // never counts as crossed; the test also guards the index below.
      const bool inGrid = entry->regionX < regionManager->regionsPerSide && entry->regionZ < regionManager->regionsPerSide;
      crossed = inGrid && (i != entry->regionX || j != entry->regionZ);
      if (inGrid) oldRegionId = regionManager->grid[entry->regionX][entry->regionZ]->id;
    }
  }
  if (crossed) {
    const auto [i, j] = regionManager->CellOf(p.position.x, p.position.z);
    QueueRegionChange(p, oldRegionId, regionManager->grid[i][j]->id);
  }

  // The turn is added component by component and the sum scaled back: (0,0,0,1) plus (0,0.1,0,0)
  // has length 1.005 and becomes about (0,0.0995,0,0.995).
  p.rotation = Normalized(p.rotation + turn);
}

void MovementSystem::QueueRegionChange(const Position& kept, uint32_t oldRegionId, uint32_t newRegionId) {
  uint64_t mask = 0;
  {
    std::lock_guard lock(regionManager->mutex);
    EntityIdTableEntry* entry = nullptr;
    if (regionManager->entityIds.Find(kept.id, entry)) mask = entry->mask;
  }
  // Both regions are locked for the entity's components, as the move takes them out of one and
  // puts them into the other.
  const LockSet locks(0, static_cast<uint32_t>(mask), {oldRegionId, newRegionId});
  // The lambda holds its own copy of the pose as it was at queuing, not a reference to a component
  // that may have changed by then.
  regionManager->deferredTasks.Add(Task("MovementSystem_ChangeRegion", locks, [this, kept] { ChangeRegion(kept); }));
}

void MovementSystem::ChangeRegion(const Position& kept) {
  if (regionManager == nullptr) return;
  if (!regionManager->MoveEntityToPosition(kept.id, kept.position)) return;
  uint64_t mask = 0;
  {
    // Looked up again, as the entity's components may have changed since the task was queued.
    std::lock_guard lock(regionManager->mutex);
    EntityIdTableEntry* entry = nullptr;
    if (regionManager->entityIds.Find(kept.id, entry)) mask = entry->mask;
  }
  if ((mask & regionManager->typeTable.Bit<Player>()) == 0) return;
  EventBus::Raise<float, float>(event_id::PlayerPosition, kept.position.x, kept.position.z);
}

}  // namespace world
