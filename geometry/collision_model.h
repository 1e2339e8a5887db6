#pragma once

#include <istream>
#include <memory>
#include <ostream>
#include <vector>

#include "core/serialization.h"
#include "geometry/collision_volume.h"
#include "platform/math/bounding_volumes.h"
#include "platform/math/matrix.h"

namespace geometry {

class LodGroup;

// The collision volumes of a model. Copies share the volume objects.
// Stored as a u64 volume count, then per volume its class tag
// ("class geometry::Sphere", "class geometry::Cylinder",
// "class geometry::ConvexHull" or "class geometry::Box") with a NUL and the
// volume's own record.
struct CollisionModel : public ISerialization {
  CollisionModel() = default;
  CollisionModel(const CollisionModel& other) = default;
  CollisionModel& operator=(const CollisionModel& other) = default;
  // One convex hull per mesh part of the group, in model space (taken
  // through its mesh's transform). Parts without vertices give none.
  explicit CollisionModel(const LodGroup& group);

  // Appends the stored volumes. Throws FormatError for a short or corrupt
  // record (an unknown class tag, counts beyond the bytes, a hull without
  // points), leaving the model unchanged.
  void Read(std::istream& in) override;
  void Write(std::ostream& out) const override;

  // A new model holding a moved copy of each volume, in order.
  CollisionModel Transformed(const platform::math::float4x4& m) const;
  // Moves every volume in place (volumes shared with copies move too).
  void Transform(const platform::math::float4x4& m);
  // Appends the other model's volumes, shared rather than copied.
  void Merge(const CollisionModel& other);
  // The box around every volume's bounds. A model without volumes has no
  // bounds: std::logic_error.
  platform::math::BoundingBox GetBounds() const;
  // The sum of the volumes' masses; 0 without volumes.
  float GetMass() const;

  std::vector<std::shared_ptr<CollisionVolume>> volumes;
};

}  // namespace geometry
