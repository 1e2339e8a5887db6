#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/math/vector.h"
#include "world/world_system.h"

class RegionManager;

namespace geometry {
class CollisionVolume;
struct CollisionModel;
}

namespace world {

class TerrainSystem;

// The terrain as the floor under moving bodies. The collision step meets
// the ground only as the triangles under a body where it stands at that
// step, so a body that moves farther than its own size in one long update
// can pass them whole and fall on for ever. No body that collides is left
// below the surface those triangles make: the movement stops it where it
// meets the ground, and the collision step lifts one found under it.

// How deep a moving body may end its move in the ground: enough for the
// collision step to find the contact and take the speed into the ground
// away. A body that meets the ground is left half as deep.
inline constexpr float kGroundGrip = 0.01f;

// The surface of the terrain's triangles at (x, z) (each cell split along
// its diagonal from (x, z) to (x + 1, z + 1), as the collision step builds
// them) and the triangle's upward unit normal; none outside the terrain.
struct GroundPoint {
  float height = 0;
  platform::math::float3 normal{0, 1, 0};
};
std::optional<GroundPoint> GroundAt(const TerrainSystem& terrain, float x, float z);

// A placed body over the ground, by the point of each of its volumes that
// lies deepest against the surface under it: where it meets the ground
// first, and the last of it to leave the surface when it sinks. A body
// that lies whole under the surface has every point there.
class BodyOverGround {
 public:
  using float3 = platform::math::float3;

  BodyOverGround(const TerrainSystem& terrain, const geometry::CollisionModel& placed);

  // How far the body, moved by `offset`, reaches under the surface at its
  // deepest point (negative when it is clear of the ground), and the
  // surface's normal there. Far below any ground when nothing of the
  // body is over the terrain.
  float DepthAt(const float3& offset, float3* normal = nullptr) const;

  // Where the body ends when it sets out to move by `step`: a body deeper
  // than `allowed` is first lifted, and one that meets the ground on its way
  // stops there and slides along it with what is left of the step. The
  // offset returned never leaves the body deeper than `allowed`.
  float3 Move(const float3& step, float allowed = kGroundGrip) const;

 private:
  struct Volume {
    std::shared_ptr<const geometry::CollisionVolume> shape;
    float3 lowest;  // its point farthest down
  };

  const TerrainSystem& terrain;
  std::vector<Volume> volumes;
};

// Runs `work` on the calling thread as the task `name`, holding the terrain
// of the regions around `regions` for reading, with their full-resolution
// heights acquired for as long as it runs. Without a terrain system, `work`
// runs alone.
void WithGroundRead(const std::string& name, RegionManager& regionManager,
                    const std::shared_ptr<TerrainSystem>& terrain, const RegionSet& regions,
                    const std::function<void()>& work);

}  // namespace world
