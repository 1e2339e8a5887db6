#include "world/systems/terrain_floor.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/lock_set.h"
#include "core/task.h"
#include "core/task_manager.h"
#include "geometry/collision_model.h"
#include "geometry/collision_volume.h"
#include "world/region_manager.h"
#include "world/terrain/terrain_system.h"
#include "world/terrain_component.h"

namespace world {

using platform::math::float3;

namespace {

// The way is tried at least this often per unit, so that no ridge of the
// ground (one sample wide at the least) lies between two tries unseen.
constexpr float kTrySpacing = 0.25f;
// A very long move is tried at fewer points rather than without end.
constexpr int kMostTries = 4096;
// Where the ground is met is found to this fraction of a unit.
constexpr float kMeetingPrecision = 1e-4f;
// Times a move meets the ground and turns along it before it stops.
constexpr int kMostSlides = 4;

// Lends the terrain's full-resolution heights for as long as it lives.
class AcquiredTerrain {
 public:
  AcquiredTerrain(std::shared_ptr<TerrainSystem> terrain, RegionSet regions)
      : terrain(std::move(terrain)), regions(std::move(regions)) {
    if (this->terrain) this->terrain->AcquireRegions(this->regions);
  }
  ~AcquiredTerrain() {
    if (terrain) terrain->ReleaseRegions(regions);
  }
  AcquiredTerrain(const AcquiredTerrain&) = delete;
  AcquiredTerrain& operator=(const AcquiredTerrain&) = delete;

 private:
  std::shared_ptr<TerrainSystem> terrain;
  RegionSet regions;
};

}  // namespace

std::optional<GroundPoint> GroundAt(const TerrainSystem& terrain, float x, float z) {
  const auto [x0, z0, w, d] = terrain.GetBounds();
  if (w <= 0 || d <= 0) return std::nullopt;
  // Also false for a coordinate that is not a number.
  if (!(x >= static_cast<float>(x0) && x <= static_cast<float>(x0 + w) && z >= static_cast<float>(z0) &&
        z <= static_cast<float>(z0 + d))) {
    return std::nullopt;
  }
  const int cx = std::clamp(static_cast<int>(std::floor(x)), x0, x0 + w - 1);
  const int cz = std::clamp(static_cast<int>(std::floor(z)), z0, z0 + d - 1);
  const float fx = x - static_cast<float>(cx);
  const float fz = z - static_cast<float>(cz);
  const float h00 = terrain.GetHeight(cx, cz);
  const float h11 = terrain.GetHeight(cx + 1, cz + 1);
  // The slopes along x and z of the triangle holding the point.
  float slopeX = 0;
  float slopeZ = 0;
  if (fx >= fz) {
    const float h10 = terrain.GetHeight(cx + 1, cz);
    slopeX = h10 - h00;
    slopeZ = h11 - h10;
  } else {
    const float h01 = terrain.GetHeight(cx, cz + 1);
    slopeX = h11 - h01;
    slopeZ = h01 - h00;
  }
  GroundPoint ground;
  ground.height = h00 + fx * slopeX + fz * slopeZ;
  ground.normal = platform::math::Normalize(float3{-slopeX, 1, -slopeZ});
  return ground;
}

BodyOverGround::BodyOverGround(const TerrainSystem& terrain, const geometry::CollisionModel& placed)
    : terrain(terrain) {
  volumes.reserve(placed.volumes.size());
  for (const auto& volume : placed.volumes) {
    if (volume) volumes.push_back({volume, volume->GetSupportPoint({0, -1, 0})});
  }
}

float BodyOverGround::DepthAt(const float3& offset, float3* normal) const {
  float deepest = -std::numeric_limits<float>::infinity();
  const auto measure = [&](const float3& point) -> std::optional<GroundPoint> {
    const auto ground = GroundAt(terrain, point.x, point.z);
    if (!ground) return std::nullopt;
    const float depth = ground->height - point.y;
    if (depth > deepest) {
      deepest = depth;
      if (normal != nullptr) *normal = ground->normal;
    }
    return ground;
  };
  for (const Volume& volume : volumes) {
    // On a slope the point deepest in the ground is the one farthest
    // against the slope's normal, not the lowest one.
    const auto under = measure(volume.lowest + offset);
    if (under && under->normal.y < 1.0f) measure(volume.shape->GetSupportPoint(under->normal * -1.0f) + offset);
  }
  return deepest;
}

float3 BodyOverGround::Move(const float3& step, float allowed) const {
  // Where a body that meets the ground is left: pressed in, with room to
  // slide along the surface before it counts as sinking.
  const float resting = allowed * 0.5f;
  float3 at{0, 0, 0};
  const float start = DepthAt(at);
  if (start > allowed) at.y += start - resting;
  float3 left = step;
  for (int slide = 0; slide <= kMostSlides; ++slide) {
    const float length = platform::math::Length(left);
    if (!(length > 0)) break;
    // Nothing can be tried along a way without end.
    if (!std::isfinite(length)) return at + left;
    const int tries = std::clamp(static_cast<int>(std::ceil(length / kTrySpacing)), 1, kMostTries);
    float clear = 0;  // the share of the way the body makes without sinking
    float sunk = -1;  // the first share found where it sinks
    for (int k = 1; k <= tries; ++k) {
      const float share = static_cast<float>(k) / static_cast<float>(tries);
      if (DepthAt(at + left * share) > allowed) {
        sunk = share;
        break;
      }
      clear = share;
    }
    if (sunk < 0) return at + left;
    // Where between the two it comes down to the resting depth.
    while ((sunk - clear) * length > kMeetingPrecision) {
      const float middle = (clear + sunk) * 0.5f;
      // Over a long enough way the shares run out of halves first.
      if (!(middle > clear && middle < sunk)) break;
      if (DepthAt(at + left * middle) > resting) {
        sunk = middle;
      } else {
        clear = middle;
      }
    }
    float3 normal{0, 1, 0};
    DepthAt(at + left * sunk, &normal);
    at = at + left * clear;
    left = left * (1.0f - clear);
    if (slide == kMostSlides) break;
    // What is left goes on along the ground, none of it into it.
    const float into = platform::math::Dot(left, normal);
    if (into < 0) left = left - normal * into;
  }
  return at;
}

void WithGroundRead(const std::string& name, RegionManager& regionManager,
                    const std::shared_ptr<TerrainSystem>& terrain, const RegionSet& regions,
                    const std::function<void()>& work) {
  if (!terrain) {
    work();
    return;
  }
  const RegionSet around = terrain->GetRegionsAround(regions);
  const LockSet locks(static_cast<uint32_t>(regionManager.typeTable.Bit<Terrain>()), 0,
                      RegionManager::GetRegionIds(around));
  TaskManager::Instance().RunTask(Task(name, locks, [&] {
    const AcquiredTerrain acquired(terrain, around);
    work();
  }));
}

}  // namespace world
