#include "assets/manager/material_strength_check.h"

#include <algorithm>
#include <memory>

#include "geometry/collision_model.h"
#include "geometry/collision_volume.h"
#include "tools/converter/shipped_models.h"

namespace {

// The material names the model collides by, as the game lays it, and
// whether they are its volumes' (else its mesh parts').
struct CollidingMaterials {
  std::vector<std::string> names;
  bool volumes = false;
};

CollidingMaterials CollidingMaterialsOf(const geometry::CMF& model) {
  CollidingMaterials found;
  const auto add = [&](const std::string& name) {
    if (std::find(found.names.begin(), found.names.end(), name) == found.names.end()) found.names.push_back(name);
  };
  if (const auto shape = model.GetCollisionModel(); shape && !shape->volumes.empty()) {
    found.volumes = true;
    for (const auto& volume : shape->volumes) {
      if (volume) add(volume->materialPath);
    }
    return found;
  }
  if (model.GetLodGroups().empty()) return found;
  for (const geometry::Mesh& mesh : model.GetLodGroups().front().GetMeshes()) {
    for (const auto& part : mesh.GetParts()) {
      if (part && !part->vertices.empty()) add(part->materialName);
    }
  }
  return found;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

}  // namespace

std::string WeakMaterialNote(const geometry::CMF& model, const std::function<bool(const std::string&)>& known,
                             const std::vector<std::string>& materials, const ShippedModels& shipped) {
  // Without any material to name, the game has none to weigh by.
  if (materials.empty()) return {};
  const CollidingMaterials colliding = CollidingMaterialsOf(model);
  const std::vector<std::string>& names = colliding.names;
  if (names.empty() || std::any_of(names.begin(), names.end(), known)) return {};
  // Only a thing the game lays to be taken or struck needs a strength: one
  // in place of a shipped thing (the pickaxe a player replaces), not a seed,
  // the ocean or a model of a name nothing lays.
  const std::optional<ShippedModel> replaced = shipped.Find(model.GetName());
  if (!replaced || !replaced->hasVolumes) return {};
  std::vector<std::string> quoted;
  for (const std::string& name : names) {
    if (!name.empty()) quoted.push_back("\"" + name + "\"");
  }
  std::string said = colliding.volumes ? "the volumes under its \"collision\" node" : "its parts";
  if (quoted.empty()) said += " name no material";
  else said += " name " + Joined(quoted) + (quoted.size() == 1 ? ", no material of the game" : ", none a material of the game");
  said += ", so it has no strength: as a tool it breaks at its first strike. Name them after one of the game's "
          "materials: " + Joined(materials);
  if (colliding.volumes) return said;
  // Parts without volumes come most often from an OBJ file, whose material
  // is named by a line of its own and defined in an MTL file.
  const std::string& example = materials.front();
  return said + " (in your modelling program, or in an OBJ file by a line \"usemtl " + example +
         "\" before its faces and a line \"mtllib " + model.GetName() + ".mtl\" naming an MTL file beside it that "
         "holds \"newmtl " + example + "\"), then convert it again";
}
