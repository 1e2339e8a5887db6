#pragma once

#include <istream>
#include <memory>
#include <ostream>
#include <vector>

#include "geometry/collision_volume.h"

namespace geometry {

using VolumeList = std::vector<std::shared_ptr<CollisionVolume>>;

// The volumes of a collision model as stored: u64 count, then per volume
// its class tag ("class geometry::Sphere", "class geometry::Cylinder",
// "class geometry::ConvexHull" or "class geometry::Box") with a NUL and the
// volume's own record.
void WriteVolumeList(std::ostream& out, const VolumeList& volumes);
// Appends the stored volumes. An unknown tag, a count the bytes cannot hold
// or a short record throws geometry::FormatError; `volumes`
// then keeps only what it held before.
void ReadVolumeList(std::istream& in, VolumeList& volumes);

}  // namespace geometry
