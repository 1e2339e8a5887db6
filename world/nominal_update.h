#pragma once

#include <cmath>

namespace world {

// The update the game's rates are set for: 60 frames a second. A frame may
// last longer (a software driver draws a handful a second); what happens
// per update is scaled from this one.
inline constexpr double kNominalUpdate = 1.0 / 60;

// The share of a gap (to a target velocity, or a slide friction takes away)
// closed over `elapsed` by what closes `perNominalUpdate` of it in one
// nominal update. The frame moves a body by the velocity after the update,
// so the share is the one for which a glide covers the same way whatever
// the update length (the velocity kept each update is 1 / (1 + rate x
// elapsed)). A share of 1 or more closes the whole gap; none of 0 or less.
inline float ShareOver(float perNominalUpdate, double elapsed) {
  if (!(elapsed > 0) || !std::isfinite(elapsed) || !(perNominalUpdate > 0)) return 0.0f;
  if (perNominalUpdate >= 1) return 1.0f;
  const double share = perNominalUpdate;
  const double rate = share / (1.0 - share) / kNominalUpdate;
  return static_cast<float>(1.0 - 1.0 / (1.0 + rate * elapsed));
}

// What the per-nominal-update change of parts that together close
// `perNominalUpdate` of their gaps is multiplied by over `elapsed`: 1 over a
// nominal update while they close less than the whole gap.
inline float WeightOver(float perNominalUpdate, double elapsed) {
  if (!(perNominalUpdate > 0)) return 0.0f;
  return ShareOver(perNominalUpdate, elapsed) / perNominalUpdate;
}

}  // namespace world
