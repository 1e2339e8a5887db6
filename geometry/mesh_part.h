#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "core/serialization.h"
#include "geometry/mesh_vertex.h"
#include "platform/math/vector.h"

namespace geometry {

// Vertices and 16-bit triangle-list indices drawn with one material; held
// by shared pointer, so copies of a mesh share their parts.
struct MeshPart : public ISerialization {
  // The largest vertex count whose indices fit 16 bits.
  static constexpr std::size_t kMaxVertices = 65536;

  MeshPart() = default;

  // Appends the vertex with the next index, so a part built this way is a
  // non-indexed triangle list. Throws std::length_error once kMaxVertices
  // are held: a further index would not fit.
  void AddVertex(const MeshVertex& vertex);

  // Cuts the source's triangles by the plane (the normal need not be unit
  // length): the normal's side goes to `first`, the other to `second`, both
  // as non-indexed triangle lists with positions rounded to four decimals,
  // and the cut face is closed with caps (normal -n in `first`, n in
  // `second`). Both outputs take the source's material name and alpha flag.
  // True when both received vertices; false as well for non-finite
  // positions or plane, or an index past the vertices, which add nothing.
  // Throws std::length_error when an output would pass kMaxVertices.
  static bool Split(const MeshPart& source, MeshPart& first, MeshPart& second, platform::math::float3 point,
                    platform::math::float3 normal);

  // Material name, alpha byte, vertex count and vertices, index count and
  // indices. Read throws FormatError for a short record or an index past
  // the vertices.
  void Read(std::istream& in) override;
  void Write(std::ostream& out) const override;

  bool alpha = false;
  std::vector<MeshVertex> vertices;
  std::vector<std::uint16_t> indices;
  std::string materialName;
};

}  // namespace geometry
