/*
 * Cuts a part's triangles by a plane and caps the opening on both sides. Each triangle goes
 * through CutTriangleByPlane together with one edge map shared by the whole part; FillCutFace then
 * takes that map and returns the cap triangles. The map is moved away there, so every triangle has
 * to be cut first.
 */
#include <cmath>

#include "geometry/mesh_part.h"
#include "geometry/plane_cut.h"

namespace geometry {
namespace {

bool Finite(float3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Cap vertices carry position and normal only.
MeshVertex CapVertex(float3 position, float3 normal) {
  MeshVertex vertex;
  vertex.position = position;
  vertex.normal = normal;
  vertex.tangent = {0, 0, 0, 0};
  vertex.color = 0;
  vertex.textureCoordinate = {0, 0};
  return vertex;
}

// NaN has no place in the ordered cut-edge map, and an index past the
// vertices names no vertex.
bool CanBeCut(const MeshPart& part, const CutPlane& plane) {
  if (!Finite(plane.point) || !Finite(plane.normal)) return false;
  for (const MeshVertex& vertex : part.vertices)
    if (!Finite(vertex.position)) return false;
  for (std::uint16_t index : part.indices)
    if (index >= part.vertices.size()) return false;
  return true;
}

}  // namespace

bool MeshPart::Split(const MeshPart& source, MeshPart& first, MeshPart& second, float3 point, float3 normal) {
  first.materialName = second.materialName = source.materialName;
  first.alpha = second.alpha = source.alpha;
  const CutPlane plane{point, platform::math::Normalize(normal)};
  // Checked before any vertex is added; the outputs already have their material name and alpha
  // flag by then.
  if (!CanBeCut(source, plane)) return false;

  CutEdgeMap edges;
  // One or two indices left over at the end form no triangle and are ignored.
  for (std::size_t i = 0; i + 2 < source.indices.size(); i += 3) {
    const MeshVertex* corners[3] = {&source.vertices[source.indices[i]], &source.vertices[source.indices[i + 1]],
                                    &source.vertices[source.indices[i + 2]]};
    const TriangleCut cut =
        CutTriangleByPlane({corners[0]->position, corners[1]->position, corners[2]->position}, plane, edges);
    for (int t = 0; t < cut.count; ++t) {
      MeshPart& output = cut.triangles[t].side > 0 ? first : second;
      for (const CutCorner& corner : cut.triangles[t].corners) {
        // A corner made by the cut takes its normal, tangent, colour and texture coordinate
        // unblended from one source corner; only the position is new.
        MeshVertex vertex = *corners[corner.source];
        vertex.position = corner.position;
        output.AddVertex(vertex);
      }
    }
  }

  for (const auto& cap : FillCutFace(std::move(edges), plane.normal)) {
    for (int k = 0; k < 3; ++k) second.AddVertex(CapVertex(cap[k], plane.normal));
    // Walking the corners backwards reverses the winding, so this cap faces opposite to its twin,
    // in line with its negated normal.
    for (int k = 2; k >= 0; --k) first.AddVertex(CapVertex(cap[k], -plane.normal));
  }
  // False does not mean the outputs are empty: a part wholly on one side has been added to that
  // side.
  return !first.vertices.empty() && !second.vertices.empty();
}

}  // namespace geometry
