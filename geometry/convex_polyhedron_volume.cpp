/*
 * Computes the volume of the convex hull of a small set of points. Planes through three points are
 * tried in turn, and one with no points on both sides is a face. The face is reduced to its
 * outline and split into triangles, and the tetrahedra from these to the inner point are summed.
 * Their sizes are added without sign, so the inner point must lie inside the hull or on it.
 */
#include "geometry/convex_polyhedron_volume.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace geometry {
namespace {

// Worked in double: products of far-apart float coordinates stay finite.
struct Point {
  double x, y, z;
};

Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double Dot(Point a, Point b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Point Cross(Point a, Point b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Length(Point a) { return std::sqrt(Dot(a, a)); }
Point Scaled(Point a, double s) { return {a.x * s, a.y * s, a.z * s}; }

// The corners of the face's outline in turning order: points inside the
// face or on its edges are dropped (monotone chain in the face's plane).
std::vector<Point> FaceOutline(const std::vector<Point>& face, Point unitNormal) {
  // Needs two distinct points at the front, since the edge between them is divided by its length.
  // It and the normal give two perpendicular axes in the plane.
  const Point edge = face[1] - face[0];
  const Point u = Scaled(edge, 1 / Length(edge));
  const Point v = Cross(unitNormal, u);
  struct Flat {
    double a, b;
    Point point;
  };
  std::vector<Flat> flat;
  for (Point p : face) flat.push_back({Dot(p - face[0], u), Dot(p - face[0], v), p});
  std::sort(flat.begin(), flat.end(),
            [](const Flat& l, const Flat& r) { return l.a < r.a || (l.a == r.a && l.b < r.b); });
  // Positive for a left turn: (0, 0), (1, 0), (1, 1) gives 1. Zero means a straight line, and
  // dropping on zero as well removes points along an edge.
  auto turn = [](const Flat& o, const Flat& a, const Flat& b) {
    return (a.a - o.a) * (b.b - o.b) - (a.b - o.b) * (b.a - o.a);
  };
  std::vector<Flat> outline(2 * flat.size());
  std::size_t k = 0;
  for (std::size_t i = 0; i < flat.size(); ++i) {
    while (k >= 2 && turn(outline[k - 2], outline[k - 1], flat[i]) <= 0) --k;
    outline[k++] = flat[i];
  }
  // The way back starts at the second-to-last point. The limit k + 1 keeps it from removing points
  // of the finished first chain.
  for (std::size_t i = flat.size() - 1, lower = k + 1; i-- > 0;) {
    while (k >= lower && turn(outline[k - 2], outline[k - 1], flat[i]) <= 0) --k;
    outline[k++] = flat[i];
  }
  std::vector<Point> corners;
  // The last entry repeats the first, closing the loop, so it is left out.
  for (std::size_t i = 0; i + 1 < k; ++i) corners.push_back(outline[i].point);
  return corners;
}

}  // namespace

float ConvexPolyhedronVolume(const std::vector<platform::math::float3>& points, platform::math::float3 innerPoint) {
  const Point inner{innerPoint.x, innerPoint.y, innerPoint.z};
  std::vector<Point> unique;
  double scale = 0;
  for (platform::math::float3 p : points) {
    const Point q{p.x, p.y, p.z};
    if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z)) return 0;
    if (std::none_of(unique.begin(), unique.end(), [q](Point u) { return u.x == q.x && u.y == q.y && u.z == q.z; }))
      unique.push_back(q);
    scale = std::max(scale, Length(q - inner));
  }
  const std::size_t n = unique.size();
  // Fewer than four distinct points enclose nothing. The negated test also turns away a scale that
  // is not a number.
  if (n < 4 || !(scale > 0) || !std::isfinite(scale)) return 0;
  // Relative to the farthest point from the inner one, so the result does not hang on the units: a
  // scale of 2 gives 0.000002.
  const double tolerance = scale * 1e-6;

  double volume = 0;
  std::set<std::vector<std::size_t>> faces;  // by the points lying in them
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j)
      for (std::size_t k = j + 1; k < n; ++k) {
        const Point normal = Cross(unique[j] - unique[i], unique[k] - unique[i]);
        const double length = Length(normal);
        // The length of the cross product is an area, twice the triangle's, so the limit is a
        // distance times the scale.
        if (!(length > tolerance * scale)) continue;  // three points in a line
        const Point unit = Scaled(normal, 1 / length);
        bool above = false, below = false;
        std::vector<std::size_t> inPlane;
        for (std::size_t m = 0; m < n; ++m) {
          const double d = Dot(unique[m] - unique[i], unit);
          if (d > tolerance)
            above = true;
          else if (d < -tolerance)
            below = true;
          else
            inPlane.push_back(m);
        }
        if (above && below) continue;  // cuts through: not a face
        // A square face is found by four different triples. Indices are gathered in rising order,
        // so all four give the same key and the face counts once.
        if (!faces.insert(inPlane).second) continue;
        std::vector<Point> face;
        for (std::size_t m : inPlane) face.push_back(unique[m]);
        face = FaceOutline(face, unit);
        // A fan from the first corner. For a unit cube seen from its centre, six faces of two
        // triangles give twelve tetrahedra of 1/12, which add up to 1.
        for (std::size_t m = 1; m + 1 < face.size(); ++m)
          volume += std::fabs(Dot(face[0] - inner, Cross(face[m] - inner, face[m + 1] - inner))) / 6;
      }
  return static_cast<float>(volume);
}

}  // namespace geometry
