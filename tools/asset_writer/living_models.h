#pragma once

#include <memory>
#include <vector>

#include "geometry/cmf.h"

// The models of what lives in a world, built in code.
namespace asset_writer {

// "agent": the body the AI system gives each agent. A rust-brown body with
// a head and two dark eyes at its front (+z, the way it walks), held above
// its origin so that the eye the agent system puts 1.7 above the origin
// comes to 0.6 above the ground it stands on: its reach meets a food ball
// lying there. Collides as one sphere 0.4 in radius, 1.1 above the origin
// at its lowest.
std::shared_ptr<geometry::CMF> MakeAgent();

// The seeds a young plant is shown as, standing on the ground at its
// origin: "hanging_seed" (a red-brown pod), "tuber_seed" (a pale lumpy
// tuber, half sunk) and "airborn_seed" (a small seed with a wing). No
// collision volumes: nothing trips on them.
std::shared_ptr<geometry::CMF> MakeHangingSeed();
std::shared_ptr<geometry::CMF> MakeTuberSeed();
std::shared_ptr<geometry::CMF> MakeAirbornSeed();

// The leaves a grown plant's tree carries at its twigs. A tree places each
// at a twig's base with the leaf's -z along the twig and scales it with
// the tree, so they are sized against a trunk 1 long: "needles" (a fan of
// dark green needles), "large_leaf" (one broad leaf), "small_leaves"
// (three small ones).
std::shared_ptr<geometry::CMF> MakeNeedles();
std::shared_ptr<geometry::CMF> MakeLargeLeaf();
std::shared_ptr<geometry::CMF> MakeSmallLeaves();

// All of the above, agent first.
std::vector<std::shared_ptr<geometry::CMF>> LivingModels();

}  // namespace asset_writer
