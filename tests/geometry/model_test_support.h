/*
 * Builds small vertices, parts and meshes for the geometry tests, and passes records to and from
 * byte strings in memory.
 */
#pragma once

#include <memory>
#include <sstream>
#include <string>

#include "geometry/cmf.h"
#include "geometry/mesh_vertex.h"

namespace test_models {

// Position and texture coordinate derive from x, so different arguments give distinguishable
// vertices: x = 1 yields (1, 2, 3) and (1, -1).
inline MeshVertex Vertex(float x) {
  MeshVertex vertex;
  vertex.position = {x, x + 1, x + 2};
  vertex.normal = {0, 1, 0};
  vertex.tangent = {1, 0, 0, 1};
  vertex.color = PackColor(1, 2, 3, 4);
  vertex.textureCoordinate = {x, -x};
  return vertex;
}

inline std::shared_ptr<geometry::MeshPart> Triangle(const std::string& material, bool alpha = false) {
  auto part = std::make_shared<geometry::MeshPart>();
  part->materialName = material;
  part->alpha = alpha;
  // The corners (0, 1, 2), (1, 2, 3) and (2, 3, 4) lie on one line, so the triangle has no area.
  for (float x : {0.0f, 1.0f, 2.0f}) part->AddVertex(Vertex(x));
  return part;
}

inline geometry::Mesh MeshOf(std::shared_ptr<geometry::MeshPart> part) {
  geometry::Mesh mesh;
  mesh.AddPart(std::move(part));
  return mesh;
}

template <class Record>
std::string BytesOf(const Record& record) {
  std::ostringstream out(std::ios::out | std::ios::binary);
  record.Write(out);
  return out.str();
}

template <class Record>
void ReadFrom(const std::string& bytes, Record& record) {
  std::istringstream in(bytes, std::ios::in | std::ios::binary);
  record.Read(in);
}

}  // namespace test_models
