#include <optional>

#include "geometry/collision_model.h"
#include "geometry/convex_hull.h"
#include "world/systems/collision_system.h"
#include "world/systems/gjk.h"

namespace world {

namespace {

using platform::math::float3;

using ContactFix = std::function<void(ContactInfo&, const geometry::CollisionVolume&, const geometry::CollisionVolume&)>;

bool Collide(std::vector<ContactInfo>& contacts, const geometry::CollisionModel& first,
             const geometry::CollisionModel& second, bool stopAtFirst, const std::function<void(ContactInfo&)>& callback,
             const ContactFix& fix) {
  bool appended = false;
  for (const auto& a : first.volumes) {
    for (const auto& b : second.volumes) {
      if (!a || !b) continue;
      GjkSimplex simplex;
      ContactInfo contact;
      if (!GjkIntersect(*a, *b, simplex) || !EpaPenetration(*a, *b, simplex, contact)) continue;
      if (fix) fix(contact, *a, *b);
      // Touching is not a contact.
      if (!(contact.depth > CollisionSystem::kMinimumContactDepth)) continue;
      contacts.push_back(contact);
      appended = true;
      if (callback) callback(contacts.back());
      if (stopAtFirst) return true;
    }
  }
  return appended;
}

// The upward unit normal of a terrain triangle; none for a degenerate one.
std::optional<float3> UpOf(const geometry::ConvexHull& triangle) {
  const auto& p = triangle.GetPoints();
  float3 up = platform::math::Cross(p[1] - p[0], p[2] - p[0]);
  if (platform::math::LengthSquared(up) == 0) return std::nullopt;
  up = platform::math::Normalize(up);
  return up.y < 0 ? up * -1.0f : up;
}

const geometry::ConvexHull* AsTriangle(const geometry::CollisionVolume& volume) {
  const auto* triangle = dynamic_cast<const geometry::ConvexHull*>(&volume);
  return triangle != nullptr && triangle->GetPoints().size() == 3 ? triangle : nullptr;
}

// The triangle of the ground whose footprint holds (x, z), if any.
const geometry::ConvexHull* FaceUnder(const geometry::CollisionModel& ground, float x, float z) {
  constexpr float kEdge = 1e-5f;
  for (const auto& volume : ground.volumes) {
    const geometry::ConvexHull* triangle = volume ? AsTriangle(*volume) : nullptr;
    if (triangle == nullptr) continue;
    const auto& p = triangle->GetPoints();
    const float ax = p[1].x - p[0].x, az = p[1].z - p[0].z, bx = p[2].x - p[0].x, bz = p[2].z - p[0].z;
    const float area = ax * bz - az * bx;
    if (area == 0) continue;
    const float px = x - p[0].x, pz = z - p[0].z;
    const float u = (px * bz - pz * bx) / area;
    const float v = (ax * pz - az * px) / area;
    if (u >= -kEdge && v >= -kEdge && u + v <= 1 + kEdge) return triangle;
  }
  return nullptr;
}

// The ground is a height field, solid below its surface, and a contact
// with it pushes the body up through the face it lies under. A body whose
// centre got under a triangle (the ground rose under it, or a long update
// carried it in) is nearer the triangle's underside, and the shortest way
// out would push it further down, through the terrain: out it goes over
// the top instead, by as far as its lowest point lies under the triangle's
// plane. Otherwise the contact takes the normal of the face under its
// point: the way out of a box's corner past a triangle's edge can lean far
// from the ground's, and a body landing fast would be thrown sideways by it.
void IntoTheGround(ContactInfo& contact, const geometry::CollisionVolume& body, const geometry::CollisionVolume& ground,
                   const geometry::CollisionModel& groundModel) {
  const geometry::ConvexHull* triangle = AsTriangle(ground);
  if (triangle == nullptr) return;
  const auto up = UpOf(*triangle);
  if (!up) return;
  if (platform::math::Dot(contact.normal, *up) < 0) {
    contact.normal = *up;
    contact.depth = platform::math::Dot(*up, triangle->GetPoints()[0] - body.GetSupportPoint(*up * -1.0f));
    return;
  }
  const geometry::ConvexHull* face = FaceUnder(groundModel, contact.point.x, contact.point.z);
  const auto faceUp = face != nullptr ? UpOf(*face) : std::nullopt;
  if (!faceUp) return;
  contact.normal = *faceUp;
  contact.depth = platform::math::Dot(*faceUp, face->GetPoints()[0] - contact.point);
}
}  // namespace

bool CollisionSystem::CollideModels(std::vector<ContactInfo>& contacts, const geometry::CollisionModel& first,
                                    const geometry::CollisionModel& second, bool stopAtFirst,
                                    const std::function<void(ContactInfo&)>& callback) {
  return Collide(contacts, first, second, stopAtFirst, callback, nullptr);
}

bool CollisionSystem::CollideWithGround(std::vector<ContactInfo>& contacts, const geometry::CollisionModel& body,
                                        const geometry::CollisionModel& ground, bool stopAtFirst,
                                        const std::function<void(ContactInfo&)>& callback) {
  return Collide(contacts, body, ground, stopAtFirst, callback,
                 [&ground](ContactInfo& contact, const geometry::CollisionVolume& a, const geometry::CollisionVolume& b) {
                   IntoTheGround(contact, a, b, ground);
                 });
}

}  // namespace world
