#pragma once

#include <memory>
#include <vector>

#include "geometry/cmf.h"
#include "geometry/material.h"

class ZevScene;

namespace model_sources {

// Builds under the scene's root what converts back to the model:
// - a node named after the model holding a level-of-detail group, with one
//   child per group ("<model>_level<i>", threshold i on the group, none for
//   an endless last one) and under each a mesh node per part
//   ("<model>_mesh<m>", "<model>_mesh<m>_<p>" when a mesh has several parts)
//   whose node material is the part's material;
// - with a collision model, a node "collision" with a node per volume
//   ("<model>_volume<v>"): a sphere as a "PolyType" 1 node moved to its
//   centre and scaled by its radius, a hull as a mesh of its points;
// - a surface material per entry of the model's material map.
// Throws std::invalid_argument, naming what is refused, for what a
// conversion cannot give back: a material missing from the map or never
// loaded, an endless threshold before the last group, a transparent model
// or part, a mesh with its own transform, a collision volume other than a
// sphere or a hull (give a box as the hull of its corners), and what
// AddSceneMaterial and AddPartMesh refuse.
void AddModelToScene(ZevScene& scene, const geometry::CMF& model);

// A surface material per material and nothing else: the scene of shared
// materials that models name without holding them.
void AddMaterialsToScene(ZevScene& scene, const std::vector<std::shared_ptr<geometry::Material>>& materials);

}  // namespace model_sources
