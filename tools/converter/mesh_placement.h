#pragma once

#include <string>

#include "geometry/cmf.h"
#include "platform/math/vector.h"

// Where a model's meshes lie around its origin, in the game's units (one a
// metre, y up), as the game draws them: the game sets a model down by its
// origin, so a mesh far from it is drawn, and collides, far from where the
// model is placed.
struct MeshPlacement {
  bool hasMesh = false;
  platform::math::float3 lowest{0, 0, 0};
  platform::math::float3 highest{0, 0, 0};

  // The sides of the box round every vertex.
  platform::math::float3 Size() const;
  // The middle of that box, from the origin.
  platform::math::float3 Middle() const;
  // How far the box's nearest point is from the origin (0 with the origin
  // inside it).
  float DistanceFromOrigin() const;
  // Whether the box lies further from the origin than its own longest side
  // and more than a metre: the model is then drawn apart from the spot it
  // is laid at.
  bool FarFromOrigin() const;
};

// The box round every vertex of every mesh of every level of detail, each
// mesh placed by its own transform.
MeshPlacement PlacementOf(const geometry::CMF& model);

// One line for the converter's log: the model's size and where its mesh
// lies from its origin ("Model <name>: no mesh" without one).
std::string DescribePlacement(const std::string& modelName, const MeshPlacement& placement);

// A player's words for a model whose mesh lies far from its origin (empty
// for one that does not); holds no "; ".
std::string FarFromOriginNote(const MeshPlacement& placement);
