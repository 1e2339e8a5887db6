/*
 * Builds triangle lists, either one triangle at a time or as a tube swept along a Bezier curve.
 * AddTube works out every ring first, then joins neighbouring rings through AddTriangle, which
 * fills the current part and moves it to the closed list when the next triangle would not fit.
 * ToMeshParts copies out the closed parts and the current one, ToMeshPart the current one alone.
 * Neither empties the builder, so Clear must come before unrelated geometry.
 */
#include "geometry/mesh_part_builder.h"

#include "core/numeric.h"
#include "geometry/bezier_curve.h"
#include "platform/math/matrix.h"

namespace {

using platform::math::float3;


bool IsZero(float3 v) { return v.x == 0 && v.y == 0 && v.z == 0; }

// The normal depends only on the position and its ring's centre, so neighbouring quads get equal
// normals at a shared corner and the tube shades smoothly.
MeshVertex TubeVertex(float3 position, float3 centre, platform::math::float2 uv) {
  MeshVertex vertex;
  vertex.position = position;
  vertex.normal = platform::math::Normalize(position - centre);
  vertex.textureCoordinate = uv;
  return vertex;
}

}  // namespace

void MeshPartBuilder::AddTube(const std::vector<float3>& points, const std::function<float(float&)>& radius, int rings,
                              int sides) {
  if (rings < 1 || sides < 1) return;
  BezierCurve curve(points);
  // The difference curves are the derivatives divided by the degree; only
  // their directions, and whether the second one is zero, are used.
  BezierCurve& first = curve.GetDifferenceCurve();
  BezierCurve& second = first.GetDifferenceCurve();
  std::vector<std::vector<float3>> ringPositions;
  std::vector<float3> centres;
  float t = 0;
  // The bound is inclusive because n segments need n + 1 rings: 4 segments sample t at 0, 0.25,
  // 0.5, 0.75 and 1.
  for (int i = 0; i <= rings; ++i) {
    const float3 p = curve.Evaluate(t);
    const float3 tangent = platform::math::Normalize(first.Evaluate(t));
    float3 n = second.Evaluate(t);
    // Where the second difference is zero the curve gives no bending direction, so an axis crossed
    // with the tangent supplies a perpendicular. A vertical tangent makes the y axis give zero
    // too, and the x axis is tried next.
    if (IsZero(n)) {
      n = platform::math::Cross({0, 1, 0}, tangent);
      if (IsZero(n)) n = platform::math::Cross({1, 0, 0}, tangent);
      if (IsZero(n)) n = platform::math::Cross({0, 0, 1}, tangent);
    }
    n = platform::math::Normalize(n);
    const float3 b = platform::math::Normalize(platform::math::Cross(n, tangent));
    // `radius` takes t by reference, so a callback that writes to it also shifts the rings that
    // follow.
    const float r = radius(t) * 0.5f;
    std::vector<float3> ring;
    float angle = 0;
    for (int k = 0; k < sides; ++k) {
      const auto turn = platform::math::float4x4::RotationNormal(tangent, angle);
      // `b` is perpendicular to the tangent, so turning it about the tangent keeps the ring in one
      // plane across the curve.
      ring.push_back(p + platform::math::TransformPoint(b, turn) * r);
      angle += kFullTurn / static_cast<float>(sides);
    }
    ringPositions.push_back(std::move(ring));
    centres.push_back(p);
    t += 1.0f / static_cast<float>(rings);
  }
  for (int i = 0; i < rings; ++i) {
    const auto& low = ringPositions[static_cast<std::size_t>(i)];
    const auto& high = ringPositions[static_cast<std::size_t>(i + 1)];
    const float3 lowCentre = centres[static_cast<std::size_t>(i)];
    const float3 highCentre = centres[static_cast<std::size_t>(i + 1)];
    for (int k = 1; k <= sides; ++k) {
      // The remainder closes the ring: with 8 sides, k = 8 joins vertex 7 to vertex 0.
      const std::size_t previous = static_cast<std::size_t>(k - 1), next = static_cast<std::size_t>(k % sides);
      const MeshVertex a = TubeVertex(low[previous], lowCentre, {0, 1});
      const MeshVertex b = TubeVertex(high[previous], highCentre, {0, 0});
      const MeshVertex c = TubeVertex(high[next], highCentre, {1, 0});
      const MeshVertex d = TubeVertex(low[next], lowCentre, {1, 1});
      // The two triangles run along their shared edge b-d in opposite directions, which gives both
      // the same winding.
      AddTriangle(a, b, d);
      AddTriangle(d, b, c);
    }
  }
}

void MeshPartBuilder::AddTriangle(const MeshVertex& a, const MeshVertex& b, const MeshVertex& c) {
  // The limit is 65535 vertices, or 21845 triangles. Closing the part before any corner is added
  // keeps a triangle's corners together.
  if (vertices.size() + 3 > kMaxPartVertices) {
    closed.push_back({std::move(vertices), std::move(indices)});
    // A moved-from vector has no guaranteed size, and the next indices are taken from the size, so
    // it must be cleared to restart at 0.
    vertices.clear();
    indices.clear();
  }
  for (const MeshVertex* v : {&a, &b, &c}) {
    indices.push_back(static_cast<uint16_t>(vertices.size()));
    vertices.push_back(*v);
  }
}

void MeshPartBuilder::ToMeshPart(geometry::MeshPart& part) const {
  part.indices = indices;
  part.vertices = vertices;
}

std::vector<std::shared_ptr<geometry::MeshPart>> MeshPartBuilder::ToMeshParts(const std::string& materialName,
                                                                              bool alpha) const {
  std::vector<std::shared_ptr<geometry::MeshPart>> parts;
  const auto add = [&](const std::vector<MeshVertex>& v, const std::vector<uint16_t>& i) {
    auto part = std::make_shared<geometry::MeshPart>();
    part->indices = i;
    part->vertices = v;
    part->materialName = materialName;
    part->alpha = alpha;
    parts.push_back(std::move(part));
  };
  for (const Closed& c : closed) add(c.vertices, c.indices);
  // Added even when empty: a builder that collected nothing still returns one part without
  // vertices.
  add(vertices, indices);
  return parts;
}

void MeshPartBuilder::Clear() {
  vertices.clear();
  indices.clear();
  closed.clear();
}
