#pragma once
// Where a model's meshes stand in the world: the box round each mesh of its
// first level of detail, placed as an entity places it.

#include <vector>

#include "geometry/cmf.h"
#include "platform/math/bounding_volumes.h"

inline std::vector<platform::math::BoundingBox> MeshBoxes(const geometry::CMF& model,
                                                          const platform::math::float4x4& placement) {
  std::vector<platform::math::BoundingBox> boxes;
  for (const geometry::Mesh& mesh : model.GetLodGroups().front().GetMeshes()) {
    std::vector<platform::math::float3> points;
    for (const auto& part : mesh.GetParts()) {
      if (!part) continue;
      for (const auto& vertex : part->vertices) {
        points.push_back(platform::math::TransformPoint(vertex.position, mesh.GetTransform() * placement));
      }
    }
    if (!points.empty()) boxes.push_back(platform::math::BoundingBox::CreateFromPoints(points.data(), points.size()));
  }
  return boxes;
}
