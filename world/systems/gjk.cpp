/*
 * Tests two convex shapes for overlap and measures how deep it goes, seeing them only through
 * their support functions. GjkIntersect walks a simplex of points of the difference A - B towards
 * the origin and on success leaves four vertices around it. EpaPenetration starts from that
 * simplex, so it may be called only after GjkIntersect has returned true. It grows the tetrahedron
 * until the face nearest the origin lies on the surface of A - B, and that face gives the contact.
 */
#include "world/systems/gjk.h"

#include <cmath>
#include <utility>

namespace world {

namespace {

using platform::math::Cross;
using platform::math::Dot;
using platform::math::float3;
using platform::math::Normalize;

constexpr int kGjkIterations = 20;
constexpr int kEpaIterations = 50;
constexpr float kEpaTolerance = 0.001f;
constexpr float kLargestFloat = 3.4028235e38f;

SupportVertex Support(const SupportFunction& a, const SupportFunction& b, float3 direction) {
  const float3 onA = a(direction), onB = b(-direction);
  return {onA - onB, onA, onB};
}

// Towards the origin, perpendicular to the edge from a along ab. When the
// origin lies on the edge's line (aligned boxes give such edges) there is
// no such direction; any perpendicular one lets the simplex grow.
float3 TowardsOriginFrom(float3 ab, float3 ao) {
  const float3 towards = Cross(Cross(ab, ao), ab);
  // Both sides carry the edge's length to the fourth power, so this asks whether the origin is
  // more than 1e-6 off the edge's line. With ab = (2,0,0) and ao = (1,3,0), towards is (0,12,0),
  // and 144 against 16e-12 passes.
  if (Dot(towards, towards) > 1e-12f * Dot(ab, ab) * Dot(ab, ab)) return towards;
  // The axis along which ab is shortest cannot be parallel to a nonzero ab, so the cross product
  // does not vanish; for ab = (2,0,0) that is z, giving (0,-2,0).
  const float3 axis = std::fabs(ab.x) < std::fabs(ab.y) ? (std::fabs(ab.x) < std::fabs(ab.z) ? float3{1, 0, 0} : float3{0, 0, 1})
                                                        : (std::fabs(ab.y) < std::fabs(ab.z) ? float3{0, 1, 0} : float3{0, 0, 1});
  return Cross(ab, axis);
}

bool SamePoint(float3 p, float3 q) { return p.x == q.x && p.y == q.y && p.z == q.z; }

}  // namespace

void GjkSimplex::PushFront(const SupportVertex& vertex) {
  for (uint32_t i = count; i > 0; --i) {
    if (i < vertices.size()) vertices[i] = vertices[i - 1];
  }
  vertices[0] = vertex;
  if (count < vertices.size()) ++count;
}

void GjkSimplex::SetTriangle(const SupportVertex& a, const SupportVertex& b, const SupportVertex& c) {
  vertices[0] = a;
  vertices[1] = b;
  vertices[2] = c;
  count = 3;
}

bool GjkSimplex::Evolve() {
  const SupportVertex a = vertices[0];
  const float3 ao = -a.point;
  if (count == 2) {
    direction = TowardsOriginFrom(vertices[1].point - a.point, ao);
    return false;
  }
  if (count == 3 || count == 4) {
    SupportVertex b = vertices[1], c = vertices[2];
    if (count == 4) {
      const SupportVertex d = vertices[3];
      const float3 ab = b.point - a.point, ac = c.point - a.point, ad = d.point - a.point;
      // The three faces that meet at the newest vertex a are tested; a positive product puts the
      // origin outside that face. The fourth was crossed on the way to a, so the origin is not
      // beyond it.
      if (Dot(Cross(ab, ac), ao) > 0) {
        // the triangle [a, b, c]
      } else if (Dot(Cross(ac, ad), ao) > 0) {
        // Renamed so that the cross product of ab and ac below is this face's outward normal
        // again.
        b = c;
        c = d;
      } else if (Dot(Cross(ad, ab), ao) > 0) {
        c = b;
        b = d;
      } else {
        return true;
      }
    }
    const float3 ab = b.point - a.point, ac = c.point - a.point, abc = Cross(ab, ac);
    if (Dot(Cross(ab, abc), ao) > 0) {
      vertices[1] = b;
      count = 2;
      direction = TowardsOriginFrom(ab, ao);
    } else if (Dot(Cross(abc, ac), ao) > 0) {
      vertices[1] = c;
      count = 2;
      direction = TowardsOriginFrom(ac, ao);
    } else if (count == 4 || Dot(abc, ao) > 0) {
      SetTriangle(a, b, c);
      direction = abc;
    } else {
      // Swapped so that the triangle's own normal is the new direction; the face tests of the next
      // tetrahedron count on that winding.
      SetTriangle(a, c, b);
      direction = -abc;
    }
    return false;
  }
  return false;
}

bool GjkIntersect(const SupportFunction& a, const SupportFunction& b, GjkSimplex& simplex) {
  const SupportVertex first = Support(a, b, {0, 1, 0});
  simplex.vertices[0] = first;
  simplex.count = 1;
  simplex.direction = -first.point;
  for (int i = 0; i < kGjkIterations; ++i) {
    simplex.direction = Normalize(simplex.direction);
    const SupportVertex w = Support(a, b, simplex.direction);
    // Even the farthest point of A - B falls short of the origin, so there is a gap. If A ends at
    // x = 1 and B begins at 3, w.x along +x is -2. A product of 0, mere touching, goes on.
    if (Dot(simplex.direction, w.point) < 0) return false;
    simplex.PushFront(w);
    if (simplex.Evolve()) return true;
  }
  return false;
}

EpaFace::EpaFace(const SupportVertex& a, const SupportVertex& b, const SupportVertex& c)
    : a(a), b(b), c(c), normal(Normalize(Cross(b.point - a.point, c.point - a.point))) {}

bool EpaFace::ContactFromOrigin(ContactInfo& contact) const {
  const float dist = Dot(a.point, normal);
  const float3 projected = normal * dist;
  const float3 e = b.point - a.point, f = c.point - a.point, g = projected - a.point;
  const float ee = Dot(e, e), ef = Dot(f, e), ff = Dot(f, f), ge = Dot(g, e), gf = Dot(g, f);
  const float den = ff * ee - ef * ef;
  const float v = (ge * ff - gf * ef) / den;
  const float w = (gf * ee - ge * ef) / den;
  const float u = 1 - v - w;
  // A degenerate face gives no finite coordinates: no contact from it.
  if (!std::isfinite(u) || !std::isfinite(v) || !std::isfinite(w)) return false;
  if (std::fabs(u) > 1 || std::fabs(v) > 1 || std::fabs(w) > 1) return false;
  contact.point = a.onA * u + b.onA * v + c.onA * w;
  // The face normal points out of A - B, so its opposite moves A off B. With A over x 0..1 and B
  // over 0.9..1.9, the nearest face is at 0.1 along +x: normal -x, depth 0.1.
  contact.normal = -normal;
  contact.depth = dist;
  return true;
}

bool EpaPenetration(const SupportFunction& a, const SupportFunction& b, const GjkSimplex& simplex,
                    ContactInfo& contact) {
  const auto& v = simplex.vertices;
  // Faces must face away from the inside, or the search expands inwards
  // and ends on a face the origin does not project onto. The tetrahedron's
  // centre stays inside the growing polytope; winding alone is not enough
  // when the origin lies on a face (aligned boxes).
  const float3 inside = (v[0].point + v[1].point + v[2].point + v[3].point) * 0.25f;
  const auto outward = [&inside](const SupportVertex& a, const SupportVertex& b, const SupportVertex& c) {
    EpaFace face(a, b, c);
    return Dot(face.normal, a.point - inside) < 0 ? EpaFace(a, c, b) : face;
  };
  std::vector<EpaFace> faces{outward(v[0], v[1], v[2]), outward(v[0], v[2], v[3]), outward(v[0], v[3], v[1]),
                             outward(v[1], v[3], v[2])};
  std::vector<std::pair<SupportVertex, SupportVertex>> loose;
  for (int pass = 0; pass < kEpaIterations; ++pass) {
    std::size_t closest = 0;
    float nearest = kLargestFloat;
    for (std::size_t i = 0; i < faces.size(); ++i) {
      const float distance = std::fabs(Dot(faces[i].a.point, faces[i].normal));
      if (distance < nearest) {
        nearest = distance;
        closest = i;
      }
    }
    if (faces.empty()) return false;
    const float3 n = faces[closest].normal;
    const SupportVertex p = Support(a, b, n);
    // A support point less than 0.001 beyond the face means the surface is reached: 0.5004 against
    // a face at 0.5 stops, 0.7 expands.
    if (Dot(p.point, n) - nearest < kEpaTolerance) return faces[closest].ContactFromOrigin(contact);

    loose.clear();
    for (std::size_t i = 0; i < faces.size();) {
      const EpaFace& face = faces[i];
      if (!(Dot(face.normal, p.point - face.a.point) > 0)) {
        ++i;
        continue;
      }
      for (const auto& [from, to] : {std::pair{face.a, face.b}, std::pair{face.b, face.c}, std::pair{face.c, face.a}}) {
        bool matched = false;
        for (auto edge = loose.begin(); edge != loose.end(); ++edge) {
          // Two neighbouring removed faces run along their common edge in opposite directions, so
          // it cancels; the edges left over are the rim of the hole. Vertices are copied
          // unchanged, which makes exact comparison enough.
          if (SamePoint(edge->first.point, to.point) && SamePoint(edge->second.point, from.point)) {
            loose.erase(edge);
            matched = true;
            break;
          }
        }
        if (!matched) loose.emplace_back(from, to);
      }
      // Erasing moves the next face into slot i, hence no step forward; `face` refers to this slot
      // and must not be used afterwards.
      faces.erase(faces.begin() + static_cast<std::ptrdiff_t>(i));
    }
    for (const auto& [from, to] : loose) faces.push_back(outward(p, from, to));
  }
  return false;
}

SupportFunction SupportOf(const geometry::CollisionVolume& volume) {
  return [&volume](float3 direction) { return volume.GetSupportPoint(direction); };
}

bool GjkIntersect(const geometry::CollisionVolume& a, const geometry::CollisionVolume& b, GjkSimplex& simplex) {
  return GjkIntersect(SupportOf(a), SupportOf(b), simplex);
}

bool EpaPenetration(const geometry::CollisionVolume& a, const geometry::CollisionVolume& b, const GjkSimplex& simplex,
                    ContactInfo& contact) {
  return EpaPenetration(SupportOf(a), SupportOf(b), simplex, contact);
}

}  // namespace world
