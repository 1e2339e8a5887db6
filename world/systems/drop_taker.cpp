/*
 * Finds which collider a released body would meet while falling straight down to a given floor
 * height, and returns the top middle of that collider's bounds. The fall is treated as one swept
 * volume, not stepped through time. Candidates pass ever costlier tests: regions under the sweep,
 * a horizontal circle, bounding boxes, then GJK on the volumes. The caller's predicate has the
 * last word, and the horizontally nearest accepted collider wins.
 */
#include "world/systems/drop_taker.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "geometry/collision_model.h"
#include "platform/math/bounding_volumes.h"
#include "world/collision_component.h"
#include "world/component_view.h"
#include "world/position.h"
#include "world/region_manager.h"
#include "world/systems/collider_reach.h"
#include "world/systems/collision_system.h"
#include "world/systems/gjk.h"

namespace world {

namespace {

using platform::math::BoundingBox;
using platform::math::float3;

// The volume let down by `fall` and grown by `reach` all round: every point
// it passes through on its way down, and a little more.
SupportFunction Falling(const geometry::CollisionVolume& volume, float fall, float reach) {
  // The farthest point of a swept shape lies at its lower end for downward directions and at its
  // upper end otherwise; the reach then adds a ball around it. With fall 2 and reach 0.1, a lowest
  // point at y 5 becomes 2.9 for direction (0, -1, 0). A zero direction skips the division. The
  // volume is held by reference and must outlive the returned function.
  return [&volume, fall, reach](float3 direction) {
    float3 point = volume.GetSupportPoint(direction);
    if (direction.y < 0) point.y -= fall;
    const float length = platform::math::Length(direction);
    if (length > 0) point += direction * (reach / length);
    return point;
  };
}

bool Overlap(const BoundingBox& a, const BoundingBox& b) {
  // Bounds are inclusive: boxes that merely share a face overlap.
  const float3 lowA = a.Min(), highA = a.Max(), lowB = b.Min(), highB = b.Max();
  return lowA.x <= highB.x && lowB.x <= highA.x && lowA.y <= highB.y && lowB.y <= highA.y && lowA.z <= highB.z &&
         lowB.z <= highA.z;
}

bool MeetsOnTheWayDown(const geometry::CollisionModel& released, float fall, const geometry::CollisionModel& other) {
  for (const auto& mine : released.volumes) {
    if (!mine) continue;
    const SupportFunction falling = Falling(*mine, fall, kTakerReach);
    for (const auto& theirs : other.volumes) {
      if (!theirs) continue;
      GjkSimplex simplex;
      if (GjkIntersect(falling, SupportOf(*theirs), simplex)) return true;
    }
  }
  return false;
}

}  // namespace

float3 TopMiddle(const geometry::CollisionModel& placed) {
  const BoundingBox bounds = placed.GetBounds();
  return bounds.center + float3{0, bounds.extents.y, 0};
}

std::optional<float3> TakerOfFall(RegionManager& regionManager, const RegionSet& regions,
                                  const geometry::CollisionModel& released, float floor,
                                  const std::function<bool(uint32_t)>& takes) {
  if (released.volumes.empty()) return std::nullopt;
  const BoundingBox from = released.GetBounds();
  // A bottom at 3 over a floor at 1 falls 2; a bottom already below the floor falls 0, so the
  // sweep never turns upwards.
  const float fall = std::max(0.0f, from.Min().y - floor);
  // Everything the fall passes through, and the reach round it.
  const float3 grown{kTakerReach, kTakerReach, kTakerReach};
  const BoundingBox swept =
      geometry::BoundsBetween(from.Min() - float3{0, fall, 0} - grown, from.Max() + grown);
  const auto low = regionManager.CellOf(swept.Min().x, swept.Min().z);
  const auto high = regionManager.CellOf(swept.Max().x, swept.Max().z);
  RegionSet near;
  for (uint32_t i = low.first; i <= high.first; ++i) {
    for (uint32_t j = low.second; j <= high.second; ++j) {
      // Only regions the caller passed in are searched, even if the sweep reaches beyond them.
      if (regions.contains(regionManager.grid[i][j])) near.insert(regionManager.grid[i][j]);
    }
  }
  const auto& types = regionManager.typeTable;
  EntityQuery<Position, Collision> colliders(types.Bit<Position>() | types.Bit<Collision>(), near);
  regionManager.CollectView(colliders, 0, false);
  std::optional<float3> nearest;
  float nearestDistance = std::numeric_limits<float>::infinity();
  // A region holds hundreds of plants: only those whose models can reach
  // the sweep are placed and tested.
  std::unordered_map<const geometry::CollisionModel*, float> reaches;
  const float sweptReach = std::hypot(swept.extents.x, swept.extents.z);
  for (auto& entity : colliders) {
    const Collision& body = entity.Get<Collision>();
    if (!body.enabled) continue;
    const auto shape = CollisionModelOf(body);
    if (!shape) continue;
    // Entities sharing a model share its reach, which is measured once, unscaled, when the model
    // is first seen.
    const auto [known, fresh] = reaches.try_emplace(shape.get(), 0.0f);
    if (fresh) known->second = ReachFromOrigin(*shape);
    const Position& pose = entity.Get<Position>();
    // The largest scale keeps the circle wide enough under uneven scaling. Reach 2, scale 1.5 and
    // a sweep of 1 give 4, so a collider 3 and 2 away (13 against 16) stays in.
    const float room = known->second * LargestScale(pose.scale) + sweptReach;
    const float dx = pose.position.x - swept.center.x, dz = pose.position.z - swept.center.z;
    if (!(dx * dx + dz * dz <= room * room)) continue;
    const geometry::CollisionModel placed = shape->Transformed(pose.GetWorldMatrix());
    const BoundingBox bounds = placed.GetBounds();
    if (!Overlap(bounds, swept)) continue;
    const float3 apart = bounds.center - from.center;
    const float distance = apart.x * apart.x + apart.z * apart.z;
    // The cheap distance comparison comes before GJK, and being strict it keeps the earlier of two
    // equally near colliders.
    if (!(distance < nearestDistance) || !MeetsOnTheWayDown(released, fall, placed)) continue;
    // Asked last, and only about colliders that would become the nearest; a refusal leaves the
    // previous choice standing.
    if (!takes(pose.id)) continue;
    nearestDistance = distance;
    nearest = TopMiddle(placed);
  }
  return nearest;
}

}  // namespace world
