#include <memory>

#include "geometry/cmf.h"

namespace geometry {

void CMF::Merge(const CMF& other) {
  const std::size_t otherGroups = other.groups.size();  // `other` may be this model
  drawnLevels.reset();
  for (std::size_t i = 0; i < otherGroups; ++i) {
    if (i < groups.size())
      groups[i].AppendMeshes(other.groups[i]);
    else
      groups.push_back(other.groups[i]);
  }
  alpha = alpha || other.alpha;
  for (const auto& [materialName, material] : other.materials) materials.emplace(materialName, material);
  if (other.collisionModel) {
    // A model without volumes of its own takes the other's.
    if (!collisionModel) collisionModel = std::make_shared<CollisionModel>();
    collisionModel->Merge(*other.collisionModel);
  }
}

void CMF::Transform(const platform::math::float4x4& m) {
  for (LodGroup& group : groups) {
    for (Mesh& mesh : group.GetMeshes()) mesh.ApplyTransform(m);
  }
  ReleaseModels();  // built from the old placement
  if (collisionModel) collisionModel = std::make_shared<CollisionModel>(collisionModel->Transformed(m));
}

}  // namespace geometry
