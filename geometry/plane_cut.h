#pragma once

#include <array>
#include <map>
#include <vector>

#include "platform/math/vector.h"

// Cutting triangles by a plane and closing the cut with caps: the working
// parts of splitting a model, on positions alone. Callers carry the other
// vertex attributes through CutCorner::source.
namespace geometry {

using platform::math::float3;

// Exact order by x, then y, then z. Positions with NaN have no place in it.
struct PointLess {
  bool operator()(float3 a, float3 b) const {
    if (a.x != b.x) return a.x < b.x;
    if (a.y != b.y) return a.y < b.y;
    return a.z < b.z;
  }
};

// From a cut point to the next along the boundary of the first output's cut face.
using CutEdgeMap = std::map<float3, float3, PointLess>;

struct CutPlane {
  float3 point;
  float3 normal;  // unit length, or zero
};

// +1 on the normal's side, -1 on the other, 0 on the plane: the sign of the
// signed distance rounded to two decimals.
int SideOf(float3 position, const CutPlane& plane);

// Positions rounded to four decimals, as every output vertex is.
float3 RoundedPosition(float3 position);

// A corner of an output triangle: its position and the index (0 to 2) of
// the source triangle's vertex whose other attributes it takes.
struct CutCorner {
  float3 position;
  int source;
};

struct CutTriangle {
  int side;  // +1 first output, -1 second
  std::array<CutCorner, 3> corners;
};

// What one triangle becomes: at most three output triangles.
struct TriangleCut {
  int count = 0;
  std::array<CutTriangle, 3> triangles;
};

// Classifies the triangle against the plane and cuts it when its vertices
// lie on both sides, recording the cut edge in `edges`. A triangle lying in
// the plane yields nothing.
TriangleCut CutTriangleByPlane(const std::array<float3, 3>& positions, const CutPlane& plane, CutEdgeMap& edges);

// Fills the loops of the cut-edge map with triangles by ear clipping.
// Corners that do not meet after rounding are joined to the nearest cut
// point; a loop that yields no ear in a full pass is left open.
std::vector<std::array<float3, 3>> FillCutFace(CutEdgeMap edges, float3 normal);

}  // namespace geometry
