#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/math/bounding_volumes.h"
#include "world/collision_component.h"
#include "world/component_view.h"
#include "world/position.h"

namespace geometry {
struct CollisionModel;
}

namespace world {

class Region;

// How far any point of the collision model lies from its origin: a bound
// that holds whatever the rotation; times LargestScale for a scaled one.
float ReachFromOrigin(const geometry::CollisionModel& shape);
float LargestScale(const platform::math::float3& scale);
// The collision's model asset (id and source) as one key.
std::uint64_t ModelKeyOf(const Collision& collision);

// How far the enabled colliders of each region of a query reach on the
// ground plane: a box (x, z) holding every point of their placed collision
// models. Measured once per collision update, so that a body tests only the
// colliders of the regions it may touch instead of every collider of the
// world.
class ColliderReach {
 public:
  void Measure(EntityQuery<Position, Collision>& colliders);
  // False only when no measured collider of the region can touch the
  // bounds; a region not measured may always touch.
  bool MayTouch(const Region* region, const platform::math::BoundingBox& bounds) const;
  // How far each collider of the region reaches from its position, in the
  // order the query walks them (masks ascending, records in order); null
  // for a region not measured.
  const std::vector<float>* ReachesOf(const Region* region) const;

 private:
  struct Extent {
    float minX, maxX, minZ, maxZ;
    std::vector<float> reaches;
  };
  std::unordered_map<const Region*, Extent> extents;
};

}  // namespace world
