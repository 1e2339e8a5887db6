#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "geometry/collision_volume.h"
#include "platform/math/vector.h"
#include "world/contact_info.h"

namespace world {

// The point of a convex shape farthest along a direction (not always of
// unit length), in the coordinates both shapes share.
using SupportFunction = std::function<platform::math::float3(platform::math::float3)>;

// A point of the Minkowski difference A - B with the support points it
// came from.
struct SupportVertex {
  platform::math::float3 point{0, 0, 0};
  platform::math::float3 onA{0, 0, 0};
  platform::math::float3 onB{0, 0, 0};
};

// The working set of the intersection test: up to four vertices, newest
// first, and the next search direction.
struct GjkSimplex {
  std::array<SupportVertex, 4> vertices{};
  uint32_t count = 0;
  platform::math::float3 direction{0, 0, 0};

  // Shifts the vertices up one slot and puts the new one first; never
  // called with four held (Evolve leaves at most three).
  void PushFront(const SupportVertex& vertex);
  // True when the tetrahedron encloses the origin; otherwise keeps the
  // feature nearest the origin, sets the direction towards it and returns
  // false. Needs two to four vertices.
  bool Evolve();
  void SetTriangle(const SupportVertex& a, const SupportVertex& b, const SupportVertex& c);
};

// True when the shapes overlap; the simplex then encloses the origin. At
// most 20 refinements.
bool GjkIntersect(const SupportFunction& a, const SupportFunction& b, GjkSimplex& simplex);

// A triangle of the expanding polytope with its unit normal.
struct EpaFace {
  SupportVertex a, b, c;
  platform::math::float3 normal{0, 0, 0};

  EpaFace(const SupportVertex& a, const SupportVertex& b, const SupportVertex& c);
  // The contact where the origin projects onto this face: the point on A,
  // the normal from B towards A and the depth. False when the projection
  // falls outside the face or the face is degenerate.
  bool ContactFromOrigin(ContactInfo& contact) const;
};

// From an enclosing tetrahedron, the contact's point, normal and depth;
// false when 50 expansions do not settle within 0.001 or no contact can be
// given.
bool EpaPenetration(const SupportFunction& a, const SupportFunction& b, const GjkSimplex& simplex,
                    ContactInfo& contact);

// The volume's own support mapping; the volume must outlive the function.
SupportFunction SupportOf(const geometry::CollisionVolume& volume);
bool GjkIntersect(const geometry::CollisionVolume& a, const geometry::CollisionVolume& b, GjkSimplex& simplex);
bool EpaPenetration(const geometry::CollisionVolume& a, const geometry::CollisionVolume& b, const GjkSimplex& simplex,
                    ContactInfo& contact);

}  // namespace world
