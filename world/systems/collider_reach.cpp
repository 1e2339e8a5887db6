/*
 * Bounds how far colliders extend in x and z, so that contact detection can pass over those too
 * far from a body. Measure rebuilds, for each region, one box and one list of reaches; MayTouch
 * then rules out whole regions and ReachesOf lets the caller rule out single colliders. Both
 * answer from that snapshot, so a collider moved or added later is not covered until Measure runs
 * again.
 */
#include "world/systems/collider_reach.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <tuple>
#include <utility>

#include "geometry/collision_model.h"
#include "world/systems/collision_system.h"

namespace world {

namespace {

using platform::math::float3;

// ReachFromOrigin; 0 for no model.
float LocalReach(const Collision& collision) {
  const auto shape = CollisionModelOf(collision);
  return shape ? ReachFromOrigin(*shape) : 0.0f;
}

}  // namespace

float ReachFromOrigin(const geometry::CollisionModel& shape) {
  const platform::math::BoundingBox bounds = shape.GetBounds();
  // Bounds from (-1, -2, 0) to (3, 1, 2) give the corner (3, 2, 2), a reach of about 4.12.
  const float3 low = bounds.Min(), high = bounds.Max();
  // The box's corner furthest from the origin.
  const float3 far{std::max(std::fabs(low.x), std::fabs(high.x)), std::max(std::fabs(low.y), std::fabs(high.y)),
                   std::max(std::fabs(low.z), std::fabs(high.z))};
  return platform::math::Length(far);
}

float LargestScale(const float3& scale) {
  return std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
}

std::uint64_t ModelKeyOf(const Collision& collision) {
  // The casts to 32 bits keep a negative source from sign-extending over the id's half.
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(collision.modelId)) << 32) |
         static_cast<std::uint32_t>(collision.assetSource);
}

void ColliderReach::Measure(EntityQuery<Position, Collision>& colliders) {
  extents.clear();
  // Few models serve many colliders: each is looked up once.
  std::unordered_map<std::uint64_t, float> reachOfModel;
  for (auto& [region, caches] : colliders.regions) {
    constexpr float kHuge = std::numeric_limits<float>::max();
    // Inverted limits: a region without enabled colliders keeps them, and MayTouch then turns down
    // any finite bounds.
    Extent extent{kHuge, -kHuge, kHuge, -kHuge, {}};
    for (auto& [mask, tuple] : caches.Entries()) {
      const auto& positions = std::get<0>(tuple);
      const auto& collisions = std::get<1>(tuple);
      if (!positions || !collisions) continue;
      const std::size_t count = std::min(positions->records.size(), collisions->records.size());
      for (std::size_t k = 0; k < count; ++k) {
        const Collision& collision = collisions->records[k];
        // Disabled colliders get an entry too, since DetectContacts counts them while walking;
        // without it, later reaches would shift onto the wrong colliders.
        extent.reaches.push_back(0.0f);
        if (!collision.enabled) continue;
        const std::uint64_t key = ModelKeyOf(collision);
        auto known = reachOfModel.find(key);
        if (known == reachOfModel.end()) known = reachOfModel.emplace(key, LocalReach(collision)).first;
        const Position& at = positions->records[k];
        const float reach = known->second * LargestScale(at.scale);
        extent.reaches.back() = reach;
        extent.minX = std::min(extent.minX, at.position.x - reach);
        extent.maxX = std::max(extent.maxX, at.position.x + reach);
        extent.minZ = std::min(extent.minZ, at.position.z - reach);
        extent.maxZ = std::max(extent.maxZ, at.position.z + reach);
        // A reach that is not a number bounds nothing: the region stays open.
        if (std::isnan(reach) || std::isnan(at.position.x) || std::isnan(at.position.z)) {
          // std::min and std::max above drop a NaN second argument, so the box is opened by hand;
          // later colliders cannot narrow it again.
          extent.minX = extent.minZ = -kHuge;
          extent.maxX = extent.maxZ = kHuge;
        }
      }
    }
    extents[region.get()] = std::move(extent);
  }
}

const std::vector<float>* ColliderReach::ReachesOf(const Region* region) const {
  const auto found = extents.find(region);
  return found == extents.end() ? nullptr : &found->second.reaches;
}

bool ColliderReach::MayTouch(const Region* region, const platform::math::BoundingBox& bounds) const {
  const auto found = extents.find(region);
  if (found == extents.end()) return true;
  const Extent& e = found->second;
  const float3 low = bounds.Min(), high = bounds.Max();
  // Strict comparisons: boxes that share just an edge may still touch. Height is not considered.
  return !(high.x < e.minX || low.x > e.maxX || high.z < e.minZ || low.z > e.maxZ);
}

}  // namespace world
