/*
 * Splits triangles at a plane and fills the opening the split leaves. Callers pass their triangles
 * through CutTriangleByPlane with one shared CutEdgeMap, which gathers the edges lying in the
 * plane; FillCutFace then walks the finished map and clips ears off it. Edges run in the winding
 * direction of the positive side's triangle, so that they chain into loops. Points are matched
 * exactly, which is why vertices and cut points are rounded alike before they become keys.
 */
#include "geometry/plane_cut.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/numeric.h"
#include "geometry/cut_point_index.h"

namespace geometry {
namespace {

using platform::math::Cross;
using platform::math::Dot;

// Where the edge from `from` to `to` meets the plane, rounded.
float3 CutPoint(float3 from, float3 to, const CutPlane& plane) {
  // The ends must lie on opposite sides, as the calls below ensure, or the divisor could be zero.
  // For the plane z = 0 and an edge from z = 1 to z = -3, along is (0, 0, -1) and t is -1 / -1 =
  // 1, which lands on z = 0.
  const float3 along = platform::math::Normalize(to - from);
  const float t = Dot(plane.point - from, plane.normal) / Dot(plane.normal, along);
  return RoundedPosition(from + along * t);
}

CutTriangle Whole(int side, const std::array<float3, 3>& rounded) {
  return {side, {{{rounded[0], 0}, {rounded[1], 1}, {rounded[2], 2}}}};
}

CutTriangle AllFrom(int side, int source, float3 a, float3 b, float3 c) {
  return {side, {{{a, source}, {b, source}, {c, source}}}};
}

}  // namespace

int SideOf(float3 position, const CutPlane& plane) {
  return static_cast<int>(Sign(RoundToDigits(Dot(position - plane.point, plane.normal), 2)));
}

float3 RoundedPosition(float3 position) {
  const auto r = RoundVector(position.x, position.y, position.z, 4);
  return {r[0], r[1], r[2]};
}

TriangleCut CutTriangleByPlane(const std::array<float3, 3>& positions, const CutPlane& plane, CutEdgeMap& edges) {
  const std::array<float3, 3> v{RoundedPosition(positions[0]), RoundedPosition(positions[1]),
                                RoundedPosition(positions[2])};
  // Sides come from the unrounded positions, while the output corners and cut points use the
  // rounded ones.
  const std::array<int, 3> side{SideOf(positions[0], plane), SideOf(positions[1], plane),
                                SideOf(positions[2], plane)};
  TriangleCut cut;
  auto emit = [&cut](const CutTriangle& triangle) { cut.triangles[cut.count++] = triangle; };
  // Each turn relabels the corners without changing the winding, so one test per case covers all
  // three rotations. Returning after a case also keeps count within the three slots of the array.
  for (int k = 0; k < 3; ++k) {
    const int ib = (k + 1) % 3, ic = (k + 2) % 3;
    const float3 a = v[k], b = v[ib], c = v[ic];
    const int sa = side[k], sb = side[ib], sc = side[ic];
    if (sa != 0 && sb != 0 && sc != 0 && sb != sa && sc != sa) {  // a alone on its side
      const float3 q = CutPoint(a, b, plane);
      const float3 r = CutPoint(a, c, plane);
      emit(AllFrom(sa, k, a, q, r));
      emit(AllFrom(-sa, ib, b, c, q));
      emit(AllFrom(-sa, ic, c, r, q));
      // The edge follows the winding of the positive triangle: q to r in (a, q, r), but r to q in
      // (c, r, q). A later edge with the same start replaces the earlier one.
      if (sa > 0)
        edges[q] = r;
      else
        edges[r] = q;
      return cut;
    }
    if (sa != 0 && sb == 0 && sc == 0) {  // an edge in the plane
      emit(Whole(sa, v));
      if (sa > 0)
        edges[b] = c;
      else
        edges[c] = b;
      return cut;
    }
    if (sa == 0 && sb != 0 && sc != 0 && sb != sc) {  // a on the plane between the sides
      const float3 p = CutPoint(b, c, plane);
      emit(AllFrom(sb, 0, a, b, p));
      emit(AllFrom(sc, 0, a, p, c));
      if (sb > 0)
        edges[p] = a;
      else
        edges[a] = p;
      return cut;
    }
    if (sa == 0 && sb == sc && sb != 0) {  // touches the plane at a
      emit(Whole(sb, v));
      return cut;
    }
    // Waits for the last turn, because only then has every corner been ruled out as the lone one.
    if (k == 2 && sa != 0 && sb != 0 && sc != 0) {  // wholly on one side
      emit(Whole(sa, v));
      return cut;
    }
  }
  return cut;  // lies in the plane
}

namespace {

// The cut face being filled: the edge map with its points indexed by place.
class CapFiller {
 public:
  // The index is built from this->edges because the parameter has been moved from by then. This
  // relies on edges being declared before index.
  CapFiller(CutEdgeMap edges, float3 normal) : edges(std::move(edges)), normal(normal), index(Keys(this->edges)) {}

  std::vector<std::array<float3, 3>> Fill() {
    std::vector<std::array<float3, 3>> caps;
    if (edges.empty()) return caps;
    float3 cur = edges.begin()->first, start = cur;
    // Steps since the map last shrank: a walk that keeps circling a loop
    // without the start in it must end too.
    std::size_t idle = 0;
    while (!edges.empty()) {
      if (!edges.contains(cur)) cur = NearestKey(cur);
      float3 next = edges.at(cur);
      if (!edges.contains(next)) next = NearestKey(next);
      const float3 nn = edges.at(next);
      // One or two points enclose no area, so they are dropped and the walk restarts. A square A,
      // B, C, D gives the ears (A, B, C) and (C, D, A); then A and C point at each other and end
      // here.
      if (cur == nn || cur == next) {
        Erase(cur);
        Erase(next);
        if (edges.empty()) break;
        cur = start = edges.begin()->first;
        idle = 0;
        continue;
      }
      if (IsEar(cur, next, nn)) {
        caps.push_back({cur, next, nn});
        // Bridges over next: cur stays a key with a new target, so the index loses one point and
        // needs no other change.
        Erase(next);
        edges[cur] = nn;
        cur = start = nn;
        idle = 0;
        continue;
      }
      if (next == start || ++idle > edges.size()) break;  // a full pass found no ear
      cur = next;
    }
    return caps;
  }

 private:
  static std::vector<float3> Keys(const CutEdgeMap& edges) {
    std::vector<float3> keys;
    keys.reserve(edges.size());
    for (const auto& [key, next] : edges) keys.push_back(key);
    return keys;
  }

  void Erase(float3 key) {
    // Fill may pass the same point twice when cur == next, so the index is told only of a key the
    // map really held.
    if (edges.erase(key) != 0) index.Erase(key);
  }

  // The first key in map order at the smallest squared distance.
  float3 NearestKey(float3 point) const {
    // Needs a non-empty map, which Fill's loop condition provides.
    float3 nearest = edges.begin()->first;
    float best = std::numeric_limits<float>::infinity();
    for (const auto& [key, next] : edges) {
      const float d = platform::math::LengthSquared(key - point);
      if (d < best) {
        best = d;
        nearest = key;
      }
    }
    return nearest;
  }

  bool IsEar(float3 cur, float3 next, float3 nn) const {
    // The factors are in reverse order, so n points against the winding normal. That is why a
    // point inside gives zero or less in all three edge tests below; a point on the boundary
    // blocks too. Corners in a straight line give n = 0 and are refused.
    const float3 n = Cross(nn - next, next - cur);
    if (!(Dot(n, normal) > 0)) return false;
    float3 low = platform::math::Min(cur, platform::math::Min(next, nn));
    float3 high = platform::math::Max(cur, platform::math::Max(next, nn));
    // Widened so that rounding in the inside test cannot reach a point the
    // box would miss.
    const float3 size = high - low;
    const float largest = std::max({std::fabs(low.x), std::fabs(low.y), std::fabs(low.z), std::fabs(high.x),
                                    std::fabs(high.y), std::fabs(high.z)});
    // A triangle 2 units wide whose largest coordinate is 10 gets 0.002 + 0.00011 = 0.00211.
    const float margin = 1e-3f * std::max({size.x, size.y, size.z}) + 1e-5f * (1 + largest);
    low -= float3{margin, margin, margin};
    high += float3{margin, margin, margin};
    bool blocked = false;
    index.ForEachNear(low, high, [&](float3 p) {
      if (blocked || p == cur || p == next || p == nn) return;
      blocked = Dot(Cross(next - cur, p - next), n) <= 0 && Dot(Cross(nn - next, p - nn), n) <= 0 &&
                Dot(Cross(cur - nn, p - cur), n) <= 0;
    });
    return !blocked;
  }

  CutEdgeMap edges;
  float3 normal;
  CutPointIndex index;
};

}  // namespace

std::vector<std::array<float3, 3>> FillCutFace(CutEdgeMap edges, float3 normal) {
  return CapFiller(std::move(edges), normal).Fill();
}

}  // namespace geometry
