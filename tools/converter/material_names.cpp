/*
 * Settles clashes between models that give one material name to different contents.
 * SeparateMaterialNames first gathers, for each name, the models claiming it together with the
 * bytes their material writes, and only then picks the bytes that keep the name and renames the
 * rest through RenameMaterial. Two materials count as alike when they write the same bytes.
 */
#include "tools/converter/material_names.h"

#include <map>
#include <set>
#include <utility>

#include "geometry/binary_io.h"

namespace {

// Holds an index and a copy of the bytes, so renaming inside a model leaves the gathered claims
// untouched.
struct Claim {
  std::size_t model;
  std::string bytes;
};

std::string MaterialBytes(const geometry::Material& material) {
  return geometry::WrittenBytes([&material](std::ostream& out) { material.Write(out); });
}

}  // namespace

void RenameMaterial(geometry::CMF& model, const std::string& from, const std::string& to) {
  auto& materials = model.GetMaterials();
  auto found = materials.find(from);
  if (found == materials.end()) return;
  std::shared_ptr<geometry::Material> material = found->second;
  // The erase destroys the map's own key, so the caller's "from" must not refer to it: it is
  // compared with the parts below.
  materials.erase(found);
  if (material) {
    // A copy: the converted material may be shared with another holder.
    material = std::make_shared<geometry::Material>(*material);
    material->name = to;
  }
  materials.insert_or_assign(to, std::move(material));
  for (geometry::LodGroup& group : model.GetLodGroups()) {
    for (geometry::Mesh& mesh : group.GetMeshes()) {
      for (const std::shared_ptr<geometry::MeshPart>& part : mesh.GetParts()) {
        if (part && part->materialName == from) part->materialName = to;
      }
    }
  }
}

std::vector<MaterialRename> SeparateMaterialNames(std::vector<RoundModel>& models) {
  std::map<std::string, std::vector<Claim>> claims;
  std::set<std::string> taken;
  for (std::size_t i = 0; i < models.size(); ++i) {
    if (!models[i].model) continue;
    for (const auto& [name, material] : models[i].model->GetMaterials()) {
      if (!material) continue;
      claims[name].push_back({i, MaterialBytes(*material)});
      taken.insert(name);
    }
  }

  std::vector<MaterialRename> renames;
  for (const auto& [name, claimants] : claims) {
    // The values that keep the name: the shared material's, else those
    // more models agree on than on any other (the shipped models share).
    std::map<std::string, int> agreeing;
    for (const Claim& claim : claimants) ++agreeing[claim.bytes];
    const std::string* keeper = nullptr;
    int most = 0;
    bool tied = false;
    for (const auto& [bytes, count] : agreeing) {
      if (count > most) {
        most = count;
        keeper = &bytes;
        tied = false;
      } else if (count == most) {
        tied = true;
      }
    }
    if (agreeing.size() == 1) continue;
    // Counts of 3 and 2 leave the name with the 3; counts of 2 and 2 leave no keeper, so all four
    // claimants are renamed unless the shared material claims the name.
    if (tied || most < 2) keeper = nullptr;
    for (const Claim& claim : claimants) {
      if (models[claim.model].sharedMaterials) keeper = &claim.bytes;
    }
    for (const Claim& claim : claimants) {
      if (keeper && claim.bytes == *keeper) continue;
      geometry::CMF& model = *models[claim.model].model;
      std::string to = model.GetName() + "." + name;
      // Tries "crate.wood", then "crate.wood.2", "crate.wood.3", until the name is neither an
      // original one nor one given earlier.
      for (int n = 2; taken.count(to) != 0; ++n) to = model.GetName() + "." + name + "." + std::to_string(n);
      taken.insert(to);
      RenameMaterial(model, name, to);
      renames.push_back({model.GetName(), name, to});
    }
  }
  return renames;
}
