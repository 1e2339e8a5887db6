#include "geometry/convex_polyhedron_volume.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace geometry {
namespace {

using platform::math::float3;

float Det(float3 a, float3 b, float3 c) { return platform::math::Dot(a, platform::math::Cross(b, c)); }

// The corners of the face's outline in turning order: points inside the
// face or on its edges are dropped (monotone chain in the face's plane).
std::vector<float3> FaceOutline(const std::vector<float3>& face, float3 normal) {
  const float3 u = platform::math::Normalize(face[1] - face[0]);
  const float3 v = platform::math::Cross(normal, u);
  struct Flat {
    float a, b;
    float3 point;
  };
  std::vector<Flat> flat;
  for (float3 p : face) flat.push_back({platform::math::Dot(p - face[0], u), platform::math::Dot(p - face[0], v), p});
  std::sort(flat.begin(), flat.end(), [](const Flat& l, const Flat& r) { return l.a < r.a || (l.a == r.a && l.b < r.b); });
  auto turn = [](const Flat& o, const Flat& a, const Flat& b) {
    return (a.a - o.a) * (b.b - o.b) - (a.b - o.b) * (b.a - o.a);
  };
  std::vector<Flat> outline(2 * flat.size());
  std::size_t k = 0;
  for (std::size_t i = 0; i < flat.size(); ++i) {
    while (k >= 2 && turn(outline[k - 2], outline[k - 1], flat[i]) <= 0) --k;
    outline[k++] = flat[i];
  }
  for (std::size_t i = flat.size() - 1, lower = k + 1; i-- > 0;) {
    while (k >= lower && turn(outline[k - 2], outline[k - 1], flat[i]) <= 0) --k;
    outline[k++] = flat[i];
  }
  std::vector<float3> corners;
  for (std::size_t i = 0; i + 1 < k; ++i) corners.push_back(outline[i].point);
  return corners;
}

}  // namespace

float ConvexPolyhedronVolume(const std::vector<float3>& points, float3 inner) {
  std::vector<float3> unique;
  for (float3 p : points)
    if (std::find(unique.begin(), unique.end(), p) == unique.end()) unique.push_back(p);
  const std::size_t n = unique.size();
  if (n < 4) return 0;

  float scale = 0;
  for (float3 p : unique) scale = std::max(scale, platform::math::Length(p - inner));
  if (!(scale > 0) || !std::isfinite(scale)) return 0;
  const float tolerance = scale * 1e-5f;

  constexpr float kSixth = 1.0f / 6.0f;
  float volume = 0;
  std::set<std::vector<std::size_t>> faces;  // by the points lying in them
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j)
      for (std::size_t k = j + 1; k < n; ++k) {
        const float3 normal = platform::math::Cross(unique[j] - unique[i], unique[k] - unique[i]);
        const float length = platform::math::Length(normal);
        if (!(length > tolerance * tolerance)) continue;  // three points in a line
        const float3 unit = normal / length;
        bool above = false, below = false;
        std::vector<std::size_t> inPlane;
        for (std::size_t m = 0; m < n; ++m) {
          const float d = platform::math::Dot(unique[m] - unique[i], unit);
          if (d > tolerance) above = true;
          else if (d < -tolerance) below = true;
          else inPlane.push_back(m);
        }
        if (above && below) continue;  // cuts through: not a face
        if (!faces.insert(inPlane).second) continue;
        std::vector<float3> face;
        for (std::size_t m : inPlane) face.push_back(unique[m]);
        face = FaceOutline(face, unit);
        for (std::size_t m = 1; m + 1 < face.size(); ++m)
          volume += std::fabs(Det(face[0] - inner, face[m] - inner, face[m + 1] - inner)) * kSixth;
      }
  return volume;
}

}  // namespace geometry
