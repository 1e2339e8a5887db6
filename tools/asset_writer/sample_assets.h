#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "assets/asset_components.h"
#include "geometry/cmf.h"
#include "geometry/material.h"

// The sample models, built in code.
namespace asset_writer {

// "rock": one group (threshold 10), one mesh, one part "stone" holding one
// triangle, with the material "stone" in its material map.
std::shared_ptr<geometry::CMF> MakeRock();

// "ocean": one group, one mesh, one part "water" (Phong, texture "water"),
// a square 4096 units wide at height 0 centred on the origin; the render
// system places it at the middle of the world.
std::shared_ptr<geometry::CMF> MakeOcean();

// "sphere": the player's body, a ball 0.5 in radius centred 0.9 above the
// origin, with a sphere collision volume of the same size and place.
std::shared_ptr<geometry::CMF> MakeSphere();

// "poly_plane": the small flat square that marks what the player aims at.
std::shared_ptr<geometry::CMF> MakePolyPlane();

// "pickaxe": the tool a new world leaves by the spawn point; an ash handle
// 0.9 long along z with a stone head across its end (one mesh each),
// colliding as the hulls of two boxes of the material asset "ash" (about
// 2.3 in mass).
std::shared_ptr<geometry::CMF> MakePickaxe();

// The material asset the pickaxe's volumes name: its density and strengths.
inline constexpr const char* kToolMaterial = "ash";
MaterialAsset ToolMaterial();

// The materials plant models name ("wood", "leaves").
std::vector<std::shared_ptr<geometry::Material>> PlantMaterials();

// The models above, then the living models (living_models.h).
std::vector<std::shared_ptr<geometry::CMF>> SampleModels();

// Writes each model's files into `folder` (created when missing) and gives
// each a model asset entity there, unless one holds its path already.
void WriteSampleAssets(const std::filesystem::path& folder);

}  // namespace asset_writer
