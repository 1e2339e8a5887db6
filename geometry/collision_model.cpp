#include "geometry/collision_model.h"

#include <stdexcept>

#include "geometry/convex_hull.h"
#include "geometry/lod_group.h"
#include "geometry/volume_list_record.h"

namespace geometry {

CollisionModel::CollisionModel(const LodGroup& group) {
  for (const Mesh& mesh : group.GetMeshes())
    for (const std::shared_ptr<MeshPart>& part : mesh.GetParts()) {
      if (part->vertices.empty()) continue;  // a hull needs a point
      volumes.push_back(ConvexHull(*part).Transformed(mesh.GetTransform()));
    }
}

void CollisionModel::Read(std::istream& in) { ReadVolumeList(in, volumes); }

void CollisionModel::Write(std::ostream& out) const { WriteVolumeList(out, volumes); }

CollisionModel CollisionModel::Transformed(const platform::math::float4x4& m) const {
  CollisionModel moved;
  moved.volumes.reserve(volumes.size());
  for (const auto& volume : volumes) moved.volumes.push_back(volume->Transformed(m));
  return moved;
}

void CollisionModel::Transform(const platform::math::float4x4& m) {
  for (const auto& volume : volumes) volume->Transform(m);
}

void CollisionModel::Merge(const CollisionModel& other) {
  const auto added = other.volumes;  // `other` may be this model
  volumes.insert(volumes.end(), added.begin(), added.end());
}

platform::math::BoundingBox CollisionModel::GetBounds() const {
  if (volumes.empty()) throw std::logic_error("a collision model without volumes has no bounds");
  platform::math::BoundingBox first = volumes.front()->GetBounds();
  platform::math::float3 low = first.Min(), high = first.Max();
  for (std::size_t i = 1; i < volumes.size(); ++i) {
    const platform::math::BoundingBox box = volumes[i]->GetBounds();
    low = platform::math::Min(low, box.Min());
    high = platform::math::Max(high, box.Max());
  }
  return BoundsBetween(low, high);
}

float CollisionModel::GetMass() const {
  float mass = 0;
  for (const auto& volume : volumes) mass += volume->GetMass();
  return mass;
}

}  // namespace geometry
