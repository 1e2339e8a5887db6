#include "geometry/collision_model.h"
#include "world/systems/collision_system.h"
#include "world/systems/gjk.h"

namespace world {

bool CollisionSystem::CollideModels(std::vector<ContactInfo>& contacts, const geometry::CollisionModel& first,
                                    const geometry::CollisionModel& second, bool stopAtFirst,
                                    const std::function<void(ContactInfo&)>& callback) {
  bool appended = false;
  for (const auto& a : first.volumes) {
    for (const auto& b : second.volumes) {
      if (!a || !b) continue;
      GjkSimplex simplex;
      ContactInfo contact;
      if (!GjkIntersect(*a, *b, simplex) || !EpaPenetration(*a, *b, simplex, contact)) continue;
      // Touching is not a contact.
      if (!(contact.depth > kMinimumContactDepth)) continue;
      contacts.push_back(contact);
      appended = true;
      if (callback) callback(contacts.back());
      if (stopAtFirst) return true;
    }
  }
  return appended;
}

}  // namespace world
