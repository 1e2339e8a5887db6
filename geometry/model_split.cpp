/*
 * Splits a model by a plane, handing the work down from model to group to mesh to part. Each level
 * gathers the pieces that are not empty into two outputs and reports whether both got something.
 * Callers here ignore the report from below and look at the pieces, because geometry wholly on one
 * side reports false yet still belongs in that output.
 */
#include <cmath>
#include <memory>

#include "geometry/cmf.h"

namespace geometry {
namespace {

// A finite, non-zero determinant can still come with elements that overflowed, so the inverse is
// checked value by value too.
bool Invertible(const platform::math::float4x4& inverse, float determinant) {
  if (determinant == 0 || !std::isfinite(determinant)) return false;
  for (const auto& row : inverse.m)
    for (float value : row)
      if (!std::isfinite(value)) return false;
  return true;
}

}  // namespace

bool Mesh::Split(Mesh& first, Mesh& second, platform::math::float3 point, platform::math::float3 normal) const {
  float determinant = 0;
  const platform::math::float4x4 inverse = platform::math::Inverse(transform, &determinant);
  if (!Invertible(inverse, determinant)) return false;
  const platform::math::float3 localPoint = platform::math::TransformPoint(point, inverse);
  const platform::math::float3 localNormal = platform::math::Normalize(platform::math::TransformNormal(normal, inverse));

  // The pieces stay in the space the parts are stored in, so both outputs need this transform to
  // appear where the mesh was.
  first.SetTransform(transform);
  second.SetTransform(transform);
  for (const std::shared_ptr<MeshPart>& part : parts) {
    auto a = std::make_shared<MeshPart>();
    auto b = std::make_shared<MeshPart>();
    MeshPart::Split(*part, *a, *b, localPoint, localNormal);
    if (!a->vertices.empty()) first.AddPart(std::move(a));
    if (!b->vertices.empty()) second.AddPart(std::move(b));
  }
  return !first.GetParts().empty() && !second.GetParts().empty();
}

bool LodGroup::Split(LodGroup& first, LodGroup& second, platform::math::float3 point,
                     platform::math::float3 normal) const {
  // Both outputs start afresh here, whereas Mesh::Split and CMF::Split add to the parts or groups
  // theirs already hold.
  first = LodGroup(threshold);
  second = LodGroup(threshold);
  for (const Mesh& mesh : meshes) {
    Mesh a, b;
    // A mesh whose transform cannot be inverted yields no pieces and appears in neither output.
    mesh.Split(a, b, point, normal);
    if (!a.GetParts().empty()) first.AddMesh(a);
    if (!b.GetParts().empty()) second.AddMesh(b);
  }
  return !first.meshes.empty() && !second.meshes.empty();
}

bool CMF::Split(CMF& first, CMF& second, platform::math::float3 point, platform::math::float3 normal) const {
  first.materials = materials;
  second.materials = materials;
  for (const LodGroup& group : groups) {
    LodGroup a, b;
    group.Split(a, b, point, normal);
    // Empty groups are not kept as placeholders, so positions can shift: if only groups 0 and 2
    // reach `first`, they become 0 and 1.
    if (!a.GetMeshes().empty()) first.groups.push_back(a);
    if (!b.GetMeshes().empty()) second.groups.push_back(b);
  }
  // Collision is rebuilt from each output's first group, not cut from the source's model. An
  // output without groups has no front element and is skipped.
  for (CMF* output : {&first, &second})
    if (!output->groups.empty()) output->collisionModel = std::make_shared<CollisionModel>(output->groups.front());
  return !first.groups.empty() && !second.groups.empty();
}

}  // namespace geometry
