#pragma once

#include <vector>

#include "platform/math/vector.h"
#include "world/contact_info.h"

namespace world {

// The share of its slide a body of `factor` loses to the contacts' friction
// in one nominal update.
inline float FrictionShare(const std::vector<ContactInfo>& contacts, float factor) {
  float share = 0;
  for (const ContactInfo& contact : contacts) share += factor * contact.friction;
  return share;
}

// The velocity the contacts' friction takes from a body of `factor` moving
// at `v` in one nominal update: each contact its share of the slide along
// its surface.
inline platform::math::float3 FrictionPull(const std::vector<ContactInfo>& contacts, float factor,
                                           const platform::math::float3& v) {
  using platform::math::Cross;
  platform::math::float3 pull{0, 0, 0};
  for (const ContactInfo& contact : contacts) {
    pull += Cross(Cross(contact.normal, v), contact.normal) * (factor * contact.friction);
  }
  return pull;
}

}  // namespace world
