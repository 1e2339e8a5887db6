#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "geometry/mesh_part.h"
#include "geometry/mesh_vertex.h"
#include "platform/math/vector.h"

// Collects the vertices of triangle-list mesh parts, one vertex per
// triangle corner, indices counting up from 0 in each part. 16-bit indices
// address at most 65,536 vertices, so a triangle that would not fit closes
// the current part and starts the next one.
class MeshPartBuilder {
 public:
  // Every part holds a whole number of triangles.
  static constexpr std::size_t kMaxPartVertices = geometry::MeshPart::kMaxVertices / 3 * 3;

  // Sweeps rings + 1 rings of `sides` vertices around the Bezier curve of
  // the points, radius(t) x 0.5 from the curve, and joins them by two
  // triangles per quad; no end caps. Adds 6 x rings x sides vertices.
  void AddTube(const std::vector<platform::math::float3>& points, const std::function<float(float&)>& radius,
               int rings, int sides);
  void AddTriangle(const MeshVertex& a, const MeshVertex& b, const MeshVertex& c);

  // The current part's vertices and indices go to `part`; the caller sets
  // its material name and flag.
  void ToMeshPart(geometry::MeshPart& part) const;
  // Every part, the closed ones first, each with the material and flag.
  std::vector<std::shared_ptr<geometry::MeshPart>> ToMeshParts(const std::string& materialName, bool alpha) const;
  void Clear();

  // The current (last) part.
  std::vector<MeshVertex> vertices;
  std::vector<uint16_t> indices;

 private:
  struct Closed {
    std::vector<MeshVertex> vertices;
    std::vector<uint16_t> indices;
  };
  std::vector<Closed> closed;
};
