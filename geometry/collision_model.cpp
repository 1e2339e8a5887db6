#include "geometry/collision_model.h"

#include <string>

#include "geometry/binary_io.h"

namespace geometry {

void CollisionModel::Read(std::istream& in) {
  const std::uint64_t count = ReadU64(in, "collision volume count");
  if (count != 0) {
    throw FormatError("model data holds " + std::to_string(count) +
                      " collision volumes; collision volumes cannot be read yet");
  }
}

void CollisionModel::Write(std::ostream& out) const { WriteU64(out, 0); }

}  // namespace geometry
