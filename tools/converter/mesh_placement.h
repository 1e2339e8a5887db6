#pragma once

#include <optional>
#include <string>

#include "geometry/cmf.h"
#include "platform/math/vector.h"
#include "tools/converter/shipped_models.h"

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
  // The longest of them.
  float LongestSide() const;
  // The middle of that box, from the origin.
  platform::math::float3 Middle() const;
  // How far the box's nearest point is from the origin (0 with the origin
  // inside it).
  float DistanceFromOrigin() const;
  // Whether the mesh does not hold its origin: its middle lies further from
  // the origin than half the box's diagonal, by more than a metre. The model
  // is then drawn apart from the spot it is laid at. A thing resting on its
  // origin, or with a corner there, holds it.
  bool FarFromOrigin() const;
};

// The box round every vertex of every mesh of every level of detail, each
// mesh placed by its own transform.
MeshPlacement PlacementOf(const geometry::CMF& model);

// How many times as long as the game's own model it takes the place of
// (`shipped`) the model is (longest side to longest side); nothing when the
// game ships no model of its name or the model has no mesh.
std::optional<float> TimesShippedSize(const std::optional<ShippedModel>& shipped, const MeshPlacement& placement);

// Whether the model is more than ten times, or less than a tenth of, the
// size of the game's own model it takes the place of; a mesh of no size is.
bool SizeFarFromShipped(const std::optional<ShippedModel>& shipped, const MeshPlacement& placement);

// One line for the converter's log: the model's size and where its mesh
// lies from its origin ("Model <name>: no mesh" without one), and what is
// wrong with either.
std::string DescribePlacement(const std::string& modelName, const MeshPlacement& placement,
                              const std::optional<ShippedModel>& shipped);

// A player's words for a model drawn away from where it lies, or far from
// the size of the game's own model it replaces, with what to do (empty for
// one that is neither); one note for both, holding no "; ". The 3DS
// reader's units are named as a likely cause of a model far too large only
// for a source made from a 3DS file.
std::string PlacementNote(const std::string& modelName, const MeshPlacement& placement,
                          const std::optional<ShippedModel>& shipped, bool fromThreeDsFile);
