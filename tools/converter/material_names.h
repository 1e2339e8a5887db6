#pragma once

#include <memory>
#include <string>
#include <vector>

#include "geometry/cmf.h"

// One model of an import round. The game's shared materials (its
// "materials.zev") are marked: their names are the game's.
struct RoundModel {
  std::shared_ptr<geometry::CMF> model;
  bool sharedMaterials = false;
};

// What SeparateMaterialNames renamed: `model`'s material `from` is now `to`.
struct MaterialRename {
  std::string model;
  std::string from;
  std::string to;
};

// Material files are one namespace: a model's material must never take the
// file of another model's material of the same name. Models that name a
// material alike with the same bytes share it (the shipped models do). Of
// differing ones the name stays with the shared material, else with the
// bytes more models give it than any other; every other model naming it
// gets it as "<model>.<name>" (made unique), its parts following. The
// outcome does not depend on the order of `models`.
std::vector<MaterialRename> SeparateMaterialNames(std::vector<RoundModel>& models);

// Renames the model's material `from` to `to`, in its material map, in the
// material itself and in every mesh part that names it. Collision volumes
// keep their material path: it names a physical material, not a file.
void RenameMaterial(geometry::CMF& model, const std::string& from, const std::string& to);
