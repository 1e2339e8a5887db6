/*
 * Represents a convex shape by a list of points and answers support queries by scanning them all,
 * so no faces are ever built. AddPoint is the way in for constructors and Read alike, and keeps
 * the radius, the tight corners and the cached bounds in step with the list. Transform changes the
 * points directly and must then refresh the corners itself.
 */
#include "geometry/convex_hull.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <unordered_set>

#include "geometry/binary_io.h"

namespace geometry {
namespace {

using platform::math::Dot;
using platform::math::float3;

constexpr std::uint64_t kPointBytes = 12;

// Equal points hash alike: +0 and -0 compare equal, so both hash as +0.
struct PointHash {
  std::size_t operator()(float3 p) const {
    auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v == 0 ? 0.0f : v); };
    std::uint64_t h = bits(p.x);
    // Multiplying before mixing in the next coordinate makes the order count, so (1, 2, 0) and (2,
    // 1, 0) reach different values.
    h = h * 0x9E3779B97F4A7C15ull ^ bits(p.y);
    h = h * 0x9E3779B97F4A7C15ull ^ bits(p.z);
    return std::hash<std::uint64_t>()(h);
  }
};

// Strict comparisons keep the first of equal coordinates, as a pass over
// the points for the extreme points would.
void Grow(float3& lowest, float3& highest, float3 p) {
  if (p.x < lowest.x) lowest.x = p.x;
  if (p.y < lowest.y) lowest.y = p.y;
  if (p.z < lowest.z) lowest.z = p.z;
  if (p.x > highest.x) highest.x = p.x;
  if (p.y > highest.y) highest.y = p.y;
  if (p.z > highest.z) highest.z = p.z;
}

std::vector<float3> PositionsOf(const MeshPart& part) {
  std::vector<float3> positions;
  positions.reserve(part.vertices.size());
  for (const MeshVertex& vertex : part.vertices) positions.push_back(vertex.position);
  return positions;
}

void RequirePoints(const std::vector<float3>& points) {
  if (points.empty()) throw std::logic_error("a convex hull without points has no support point");
}

}  // namespace

ConvexHull::ConvexHull(std::string materialPath, const std::vector<float3>& positions)
    : CollisionVolume(std::move(materialPath)) {
  // The set only decides whether a position is new; points are appended in input order, which
  // settles ties between support points.
  std::unordered_set<float3, PointHash> added;
  added.reserve(positions.size());
  for (float3 p : positions)
    if (added.insert(p).second) AddPoint(p);
}

ConvexHull::ConvexHull(const MeshPart& part) : ConvexHull(part.materialName, PositionsOf(part)) {}

void ConvexHull::AddPoint(float3 point) {
  // Measured from the origin, not from the hull's centre: the point (3, 4, 0) gives at least 5.
  radius = std::max(radius, platform::math::Length(point));
  points.push_back(point);
  // The first point has to set both corners, as growing from their initial values could take in a
  // place where no point lies.
  if (points.size() == 1)
    lowest = highest = point;
  else
    Grow(lowest, highest, point);
  bounds = BoundsBetween(lowest, highest);
}

void ConvexHull::RecomputeCorners() {
  if (points.empty()) return;
  lowest = highest = points.front();
  for (float3 p : points) Grow(lowest, highest, p);
}

void ConvexHull::Read(std::istream& in) {
  const std::uint64_t count = ReadCount(in, kPointBytes, "hull point count");
  // Refused before the hull is touched, because a hull without points could not answer a support
  // query.
  if (count == 0) throw FormatError("stored convex hull has no points");
  points.reserve(points.size() + count);
  for (std::uint64_t i = 0; i < count; ++i) AddPoint(ReadFloat3(in, "hull point"));
  CollisionVolume::Read(in);
}

void ConvexHull::Write(std::ostream& out) const {
  WriteU64(out, points.size());
  for (float3 p : points) WriteFloat3(out, p);
  CollisionVolume::Write(out);
}

float3 ConvexHull::GetSupportPoint(float3 direction) const {
  RequirePoints(points);
  float3 best = points.front();
  float bestDot = Dot(best, direction);
  for (float3 p : points) {
    const float d = Dot(p, direction);
    if (d > bestDot) {
      best = p;
      bestDot = d;
    }
  }
  return best;
}

std::pair<float3, float3> ConvexHull::GetExtremePoints(float3 direction) const {
  RequirePoints(points);
  float3 low = points.front(), high = points.front();
  // Both ends start at the first point, so a zero direction, where all products are equal, returns
  // that point twice.
  float lowDot = Dot(low, direction), highDot = lowDot;
  for (float3 p : points) {
    const float d = Dot(p, direction);
    if (d < lowDot) {
      low = p;
      lowDot = d;
    }
    if (d > highDot) {
      high = p;
      highDot = d;
    }
  }
  return {low, high};
}

std::shared_ptr<CollisionVolume> ConvexHull::Transformed(const float4x4& m) const {
  auto copy = std::make_shared<ConvexHull>(*this);
  copy->Transform(m);
  return copy;
}

void ConvexHull::Transform(const float4x4& m) {
  for (float3& p : points) p = platform::math::TransformPoint(p, m);
  // AddPoint rebuilds the bounds from these corners, so they must follow the moved points;
  // otherwise the next added point would bring back the old box.
  RecomputeCorners();
  // Moves the old box, not the points. Points at 1 and -1 on x and y, turned 45 degrees about z,
  // reach about 0.71, but the bounds grow to about 1.41.
  bounds = bounds.Transform(m);
}

}  // namespace geometry
