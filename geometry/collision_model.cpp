/*
 * Keeps a list of shared collision volumes and builds, stores, moves and measures them as one. In
 * a stored record a class tag precedes each volume: TagOf picks it when writing, and MakeVolume
 * turns it back into an object whose own Read takes the rest. Merging and copying share the volume
 * objects, so moving one model in place also moves them for the others, while Transformed makes
 * new ones.
 */
#include "geometry/collision_model.h"

#include <stdexcept>
#include <string>

#include "geometry/binary_io.h"
#include "geometry/box.h"
#include "geometry/convex_hull.h"
#include "geometry/cylinder.h"
#include "geometry/lod_group.h"
#include "geometry/sphere.h"

namespace geometry {
namespace {

// The tags are part of the stored format and serve both directions; changing one makes records
// written with the old text unreadable.
constexpr const char* kSphereTag = "class geometry::Sphere";
constexpr const char* kCylinderTag = "class geometry::Cylinder";
constexpr const char* kHullTag = "class geometry::ConvexHull";
constexpr const char* kBoxTag = "class geometry::Box";
// The shortest entry: the box tag and its NUL.
constexpr std::uint64_t kMinEntryBytes = 20;

const char* TagOf(const CollisionVolume& volume) {
  if (dynamic_cast<const Sphere*>(&volume)) return kSphereTag;
  if (dynamic_cast<const Cylinder*>(&volume)) return kCylinderTag;
  if (dynamic_cast<const ConvexHull*>(&volume)) return kHullTag;
  if (dynamic_cast<const Box*>(&volume)) return kBoxTag;
  throw std::logic_error("collision volume of a shape that has no stored form");
}

// The constructor values are placeholders, since the caller reads the record into the volume next.
// A hull has to start empty because its Read appends points.
std::shared_ptr<CollisionVolume> MakeVolume(const std::string& tag) {
  if (tag == kSphereTag) return std::make_shared<Sphere>(platform::math::float3{}, 1.0f, "");
  if (tag == kCylinderTag) return std::make_shared<Cylinder>();
  if (tag == kHullTag) return std::make_shared<ConvexHull>();
  if (tag == kBoxTag)
    return std::make_shared<Box>(platform::math::float3{}, platform::math::quaternion::Identity(),
                                 platform::math::float3{});
  throw FormatError("unknown collision volume type \"" + tag + "\"");
}

}  // namespace

CollisionModel::CollisionModel(const LodGroup& group) {
  for (const Mesh& mesh : group.GetMeshes())
    for (const std::shared_ptr<MeshPart>& part : mesh.GetParts()) {
      if (part->vertices.empty()) continue;  // a hull needs a point
      // The hull is built from the part's own vertices and then moved by the mesh's transform into
      // model space. Its material path is the part's material name.
      volumes.push_back(ConvexHull(*part).Transformed(mesh.GetTransform()));
    }
}

void CollisionModel::Read(std::istream& in) {
  const std::uint64_t count = ReadCount(in, kMinEntryBytes, "collision volume count");
  // Volumes gather here first, so a record that fails halfway leaves the model's list as it was.
  std::vector<std::shared_ptr<CollisionVolume>> read;
  read.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    auto volume = MakeVolume(ReadString(in, "collision volume type"));
    volume->Read(in);
    read.push_back(std::move(volume));
  }
  volumes.insert(volumes.end(), read.begin(), read.end());
}

void CollisionModel::Write(std::ostream& out) const {
  WriteU64(out, volumes.size());
  for (const auto& volume : volumes) {
    WriteString(out, TagOf(*volume));
    volume->Write(out);
  }
}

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
  // Starting from the first box keeps the origin out: volumes spanning 2 to 3 and 5 to 6 on x give
  // 2 to 6, where a start at zero would give 0 to 6.
  platform::math::BoundingBox first = volumes.front()->GetBounds();
  platform::math::float3 low = first.Min(), high = first.Max();
  for (std::size_t i = 1; i < volumes.size(); ++i) {
    const platform::math::BoundingBox box = volumes[i]->GetBounds();
    low = platform::math::Min(low, box.Min());
    high = platform::math::Max(high, box.Max());
  }
  return BoundsBetween(low, high);
}

// Volumes are weighed one by one, so space shared by overlapping volumes counts for each of them.
float CollisionModel::GetMass() const {
  float mass = 0;
  for (const auto& volume : volumes) mass += volume->GetMass();
  return mass;
}

}  // namespace geometry
