#pragma once

#include <functional>
#include <string>
#include <vector>

#include "world/contact_info.h"
#include "world/world_system.h"

namespace geometry {
struct CollisionModel;
}

namespace world {

// Simulates the entities' collisions; registered as "CollisionSystem".
class CollisionSystem : public WorldSystem {
 public:
  using WorldSystem::WorldSystem;

  std::string GetName() override { return "Collision"; }
  void UpdateRegions(const double& elapsed, const RegionSet& regions) override;

  // A contact must be deeper than this; touching is none.
  static constexpr float kMinimumContactDepth = 0.001f;

  // Tests every volume of `first` against every volume of `second` (both
  // placed in world coordinates) and appends each contact deeper than the
  // minimum, its normal pointing towards `first`; `callback` sees each
  // appended contact. With stopAtFirst the first contact ends the search.
  // True when this call appended a contact.
  static bool CollideModels(std::vector<ContactInfo>& contacts, const geometry::CollisionModel& first,
                            const geometry::CollisionModel& second, bool stopAtFirst,
                            const std::function<void(ContactInfo&)>& callback);
};

}  // namespace world
