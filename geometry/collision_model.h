#pragma once

#include <istream>
#include <ostream>

#include "core/serialization.h"

namespace geometry {

// The collision volumes of a model. The volumes themselves arrive with the
// collision code; until then a collision model is always empty, stored as
// a zero volume count, and a stored model holding volumes is refused.
struct CollisionModel : public ISerialization {
  CollisionModel() = default;

  // Throws FormatError for a short record or for any volume.
  void Read(std::istream& in) override;
  void Write(std::ostream& out) const override;
};

}  // namespace geometry
