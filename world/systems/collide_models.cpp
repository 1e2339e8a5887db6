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

// The ground is solid below its surface. A body whose centre got under a
// terrain triangle (the ground rose under it, or a long frame carried it in)
// is nearer the triangle's underside, and the shortest way out would push
// it further down, through the terrain. Out it goes over the top instead,
// by as far as its lowest point lies under the triangle's plane.
void OutOverTheTop(ContactInfo& contact, const geometry::CollisionVolume& body,
                   const geometry::CollisionVolume& ground) {
  const auto* triangle = dynamic_cast<const geometry::ConvexHull*>(&ground);
  if (triangle == nullptr || triangle->GetPoints().size() != 3) return;
  const auto& p = triangle->GetPoints();
  float3 up = platform::math::Cross(p[1] - p[0], p[2] - p[0]);
  if (platform::math::LengthSquared(up) == 0) return;
  up = platform::math::Normalize(up);
  if (up.y < 0) up = up * -1.0f;
  if (platform::math::Dot(contact.normal, up) >= 0) return;
  contact.normal = up;
  contact.depth = platform::math::Dot(up, p[0] - body.GetSupportPoint(up * -1.0f));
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
  return Collide(contacts, body, ground, stopAtFirst, callback, OutOverTheTop);
}

}  // namespace world
