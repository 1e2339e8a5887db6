/*
 * Measures a model and builds the world matrix that puts it before the eye. ModelBounds gives a
 * centre and half-sizes in model space. InHand turns the thing about that centre and takes the
 * length of the half-sizes as the radius to fit.
 */
#include "render/held_thing.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "geometry/cmf.h"
#include "geometry/lod_group.h"
#include "geometry/mesh.h"
#include "geometry/mesh_part.h"

namespace render {

namespace math = platform::math;

std::optional<math::BoundingBox> ModelBounds(const geometry::CMF& model) {
  const auto& groups = model.GetLodGroups();
  if (groups.empty()) return std::nullopt;
  constexpr float kNone = std::numeric_limits<float>::infinity();
  math::float3 low{kNone, kNone, kNone}, high{-kNone, -kNone, -kNone};
  bool any = false;
  for (const geometry::Mesh& mesh : groups.front().GetMeshes()) {
    const math::float4x4 placed = mesh.GetTransform();
    for (const auto& part : mesh.GetParts()) {
      if (!part) continue;
      for (const auto& vertex : part->vertices) {
        const math::float3 p = math::TransformPoint(vertex.position, placed);
        // An infinite coordinate would stretch the box without limit, so the whole vertex is left
        // out.
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) continue;
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
        any = true;
      }
    }
  }
  if (!any) return std::nullopt;
  return math::BoundingBox{(low + high) * 0.5f, (high - low) * 0.5f};
}

math::float4x4 InHand(const math::BoundingBox& bounds, math::float4 heldTurn, math::float3 eye,
                      math::float3 direction) {
  const float radius = math::Length(bounds.extents);
  // A radius of 0.24 gives a scale of 0.5. A radius of zero takes the other branch, so nothing is
  // divided by it.
  const float scale = radius > kHandRadius ? kHandRadius / radius : 1.0f;
  // The holder's frame looks along +z with +x on its left; the eye's frame
  // looks along -z with +x on its right: half a turn about the vertical.
  const math::float4x4 holderToEye = math::float4x4::Scaling({-1, 1, -1});
  const math::float4x4 eyeToWorld = math::Inverse(math::float4x4::LookToRH(eye, direction, {0, 1, 0}));
  const math::quaternion turn{heldTurn.x, heldTurn.y, heldTurn.z, heldTurn.w};
  // The leftmost matrix acts first. The centre must reach the origin before the scaling and the
  // turn, or the thing would swing round its model's origin instead of its middle.
  return math::float4x4::Translation(bounds.center * -1.0f) * math::float4x4::Scaling({scale, scale, scale}) *
         math::float4x4::RotationQuaternion(turn) * holderToEye * math::float4x4::Translation(kHand) * eyeToWorld;
}

}  // namespace render
