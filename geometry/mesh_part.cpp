/*
 * Grows a part vertex by vertex and stores it as a byte record. Read and Write must keep the same
 * order and widths, since the record has no field tags and each count sizes the array after it.
 */
#include "geometry/mesh_part.h"

#include <algorithm>
#include <stdexcept>

#include "geometry/binary_io.h"

namespace geometry {

void MeshPart::AddVertex(const MeshVertex& vertex) {
  // Tested before the push: the 65536th vertex gets index 65535, and the cast below would wrap the
  // next one to 0.
  if (vertices.size() >= kMaxVertices) throw std::length_error("mesh part: more than 65536 vertices");
  indices.push_back(static_cast<std::uint16_t>(vertices.size()));
  vertices.push_back(vertex);
}

void MeshPart::Read(std::istream& in) {
  std::string name = ReadString(in, "material name");
  const bool isAlpha = ReadU8(in, "alpha flag") != 0;
  std::vector<MeshVertex> readVertices(ReadCount(in, sizeof(MeshVertex), "vertex count"));
  ReadBytes(in, readVertices.data(), readVertices.size() * sizeof(MeshVertex), "vertices");
  std::vector<std::uint16_t> readIndices(ReadCount(in, sizeof(std::uint16_t), "index count"));
  ReadBytes(in, readIndices.data(), readIndices.size() * sizeof(std::uint16_t), "indices");
  // The largest index speaks for all of them. An empty list has no largest element to dereference,
  // so it is ruled out first.
  if (!readIndices.empty() && *std::max_element(readIndices.begin(), readIndices.end()) >= readVertices.size()) {
    throw FormatError("model data: an index of part \"" + name + "\" is past its " +
                      std::to_string(readVertices.size()) + " vertices");
  }
  // The members change only from here on, so a record that is refused leaves the part as it was.
  materialName = std::move(name);
  alpha = isAlpha;
  vertices = std::move(readVertices);
  indices = std::move(readIndices);
}

void MeshPart::Write(std::ostream& out) const {
  WriteString(out, materialName);
  WriteU8(out, alpha ? 1 : 0);
  WriteU64(out, vertices.size());
  WriteStableBytes(out, vertices.data(), vertices.size() * sizeof(MeshVertex));
  WriteU64(out, indices.size());
  WriteStableBytes(out, indices.data(), indices.size() * sizeof(std::uint16_t));
}

}  // namespace geometry
