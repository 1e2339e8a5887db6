#pragma once

#include <string>
#include <vector>

#include "geometry/mesh_part.h"
#include "platform/math/vector.h"

class ZevMesh;
class ZevScene;

namespace model_sources {

// A mesh of the part's triangles, each a polygon of its own whose corners
// run against the triangle's index order (a conversion reverses them back):
// the part's vertices as control points, a normal per polygon vertex, the
// texture coordinates (v negated) as the diffuse UVs by index, and one
// material for the whole mesh. Throws std::invalid_argument, naming the
// mesh, for an index count that is not whole triangles or an index past
// the vertices.
ZevMesh* AddPartMesh(ZevScene& scene, const geometry::MeshPart& part, const std::string& name);

// A mesh of the points alone, without polygons, with one material: a
// collision hull converts from the control points.
ZevMesh* AddPointMesh(ZevScene& scene, const std::vector<platform::math::float3>& points, const std::string& name);

// An octahedron of radius 1 with one material: the shape a sphere
// collision volume is drawn with in a scene; its node's transform gives
// the volume.
ZevMesh* AddUnitSphereMesh(ZevScene& scene, const std::string& name);

}  // namespace model_sources
