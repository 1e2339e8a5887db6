/*
 * Turns a model held in memory into nodes, meshes and materials of a scene. Materials are made
 * first and kept in a map by name, because the level and collision nodes look theirs up in it. The
 * levels and the collision volumes then each hang one node of their own below the root and fill it
 * with children. A refusal can come part way through, so after an exception the scene holds an
 * unfinished model and must not be written.
 */
#include "tools/model_sources/model_scene.h"

#include <cmath>
#include <map>
#include <stdexcept>
#include <string>

#include "geometry/convex_hull.h"
#include "geometry/sphere.h"
#include "scene/core/zev_data_type.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_property_flags.h"
#include "scene/core/zev_property_types.h"
#include "scene/geometry/zev_lod_group.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "tools/model_sources/scene_materials.h"
#include "tools/model_sources/scene_meshes.h"

namespace model_sources {

namespace {

using SceneMaterials = std::map<std::string, ZevSurfaceMaterial*>;

// Only builds the exception; the caller throws it, so the end of the path stays visible at the
// place of the refusal.
std::invalid_argument ModelRefused(const geometry::CMF& model, const std::string& why) {
  return std::invalid_argument("model " + model.GetName() + ": " + why);
}

ZevNode* AddChildNode(ZevScene& scene, ZevNode& parent, const std::string& name) {
  ZevNode* node = ZevNode::Create(&scene, name.c_str());
  parent.AddChild(node);
  return node;
}

// An empty name leaves the node without a material.
void GiveNodeMaterial(const geometry::CMF& model, const SceneMaterials& materials, ZevNode& node,
                      const std::string& name) {
  if (name.empty()) return;
  // The lookup goes by the key of the model's material map, not by the name stored in the material
  // itself.
  const auto found = materials.find(name);
  if (found == materials.end())
    throw ModelRefused(model, "the material " + name + " that " + node.GetName() + " names is not in its material map");
  node.AddMaterial(found->second);
}

// The scene material takes the material's own name, while the returned map keeps the model's key
// for it. Parts and volumes refer to the key, so the two names may differ.
SceneMaterials AddModelMaterials(ZevScene& scene, const geometry::CMF& model) {
  SceneMaterials made;
  for (const auto& [name, material] : model.GetMaterials()) {
    if (!material) throw ModelRefused(model, "the material " + name + " is named but not loaded");
    made.emplace(name, AddSceneMaterial(scene, *material));
  }
  return made;
}

void AddLevels(ZevScene& scene, const geometry::CMF& model, const SceneMaterials& materials) {
  ZevNode* switchNode = AddChildNode(scene, *scene.GetRootNode(), model.GetName());
  auto* levels = ZevLODGroup::Create(&scene, (model.GetName() + "_lod").c_str());
  switchNode->SetNodeAttribute(levels);
  // Counts on through all levels, so mesh names stay distinct in the whole scene: levels of two
  // and one meshes give "_mesh0" and "_mesh1", then "_mesh2" under the second level.
  int meshNumber = 0;
  for (std::size_t i = 0; i < model.GetLodGroups().size(); ++i) {
    const geometry::LodGroup& group = model.GetLodGroups()[i];
    // A level without a threshold converts to an endless one; only the
    // last level can go without.
    if (std::isinf(group.GetThreshold()) && group.GetThreshold() > 0) {
      // Thresholds are matched to children by position, so a gap in the middle would shift the
      // later ones. Groups of 10, 20 and infinity add two thresholds but three child nodes.
      if (i + 1 != model.GetLodGroups().size())
        throw ModelRefused(model, "group " + std::to_string(i) + " has an endless threshold and is not the last");
    } else {
      levels->AddThreshold(ZevDistance(group.GetThreshold(), "cm"));
    }
    ZevNode* level = AddChildNode(scene, *switchNode, model.GetName() + "_level" + std::to_string(i));
    for (const geometry::Mesh& mesh : group.GetMeshes()) {
      const std::string meshName = model.GetName() + "_mesh" + std::to_string(meshNumber++);
      // AddPartMesh writes the vertices as they are and the node gets no transform, so anything
      // but the exact identity would be lost.
      if (!(mesh.GetTransform() == platform::math::float4x4::Identity()))
        throw ModelRefused(model, meshName + " has a transform of its own");
      for (std::size_t p = 0; p < mesh.GetParts().size(); ++p) {
        const geometry::MeshPart& part = *mesh.GetParts()[p];
        if (part.alpha) throw ModelRefused(model, meshName + " has a transparent part");
        const std::string name = mesh.GetParts().size() == 1 ? meshName : meshName + "_" + std::to_string(p);
        ZevNode* node = AddChildNode(scene, *level, name);
        node->SetNodeAttribute(AddPartMesh(scene, part, name));
        GiveNodeMaterial(model, materials, *node, part.materialName);
      }
    }
  }
}

// The model must have a collision model: the pointer is used unchecked here, and AddModelToScene
// tests it before the call.
void AddCollisionVolumes(ZevScene& scene, const geometry::CMF& model, const SceneMaterials& materials) {
  ZevNode* collision = AddChildNode(scene, *scene.GetRootNode(), "collision");
  const auto& volumes = model.GetCollisionModel()->volumes;
  for (std::size_t v = 0; v < volumes.size(); ++v) {
    const std::string name = model.GetName() + "_volume" + std::to_string(v);
    ZevNode* node = AddChildNode(scene, *collision, name);
    // The volume's dynamic type picks the branch. A null entry fails both casts and is refused
    // like an unsupported shape.
    if (const auto* sphere = dynamic_cast<const geometry::Sphere*>(volumes[v].get())) {
      node->SetNodeAttribute(AddUnitSphereMesh(scene, name));
      // Only sphere nodes get this property; a hull's node carries none, which tells the two kinds
      // of mesh apart.
      ZevProperty polyType =
          ZevProperty::Create(node, ZevGetBuiltInDataType(ZevBuiltInDataType::Integer), "PolyType", "", false);
      polyType.ModifyFlag(ZevPropertyFlags::kUserDefined, true);
      polyType.Set(1);
      // The mesh has radius 1 about the origin, so the node's transform carries the whole sphere.
      // With centre (1, 2, 3) and radius 0.5, the tip (1, 0, 0) lands on (1.5, 2, 3).
      node->LclTranslation.Set(ZevDouble3(sphere->centre.x, sphere->centre.y, sphere->centre.z));
      node->LclScaling.Set(ZevDouble3(sphere->radius, sphere->radius, sphere->radius));
    } else if (const auto* hull = dynamic_cast<const geometry::ConvexHull*>(volumes[v].get())) {
      node->SetNodeAttribute(AddPointMesh(scene, hull->GetPoints(), name));
    } else {
      throw ModelRefused(model, "collision volume " + std::to_string(v) +
                                    " is neither a sphere nor a hull; give a box as the hull of its corners");
    }
    // Despite the field's name, its value is used as a key of the model's material map, as a
    // part's material name is.
    GiveNodeMaterial(model, materials, *node, volumes[v]->materialPath);
  }
}

}  // namespace

// The transparency test comes before anything is added, so this refusal leaves the scene as it
// was.
void AddModelToScene(ZevScene& scene, const geometry::CMF& model) {
  if (model.GetFlag()) throw ModelRefused(model, "a transparent model");
  const SceneMaterials materials = AddModelMaterials(scene, model);
  AddLevels(scene, model, materials);
  if (model.GetCollisionModel()) AddCollisionVolumes(scene, model, materials);
}

// Every pointer must be set, as it is dereferenced without a test; AddModelMaterials makes that
// test for a model's own map.
void AddMaterialsToScene(ZevScene& scene, const std::vector<std::shared_ptr<geometry::Material>>& materials) {
  for (const auto& material : materials) AddSceneMaterial(scene, *material);
}

}  // namespace model_sources
