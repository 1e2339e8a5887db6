/*
 * Walks the node tree depth first and sorts what it finds into level-of-detail groups, meshes and
 * collision volumes. ProcessNode and ProcessChildren call each other and append to the caller's
 * list, while a child named "collision" is handed to CollectCollisionVolumes, so meshes below it
 * become volumes and not drawn geometry. Each mesh or volume is placed by the global transform of
 * the node it was reached through, so no transform is passed down the recursion. The two Holds
 * functions then judge whether the filled model has content.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "geometry/convex_hull.h"
#include "geometry/cylinder.h"
#include "geometry/sphere.h"
#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_property_types.h"
#include "scene/core/zev_time.h"
#include "scene/geometry/zev_lod_group.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_node_attribute.h"
#include "tools/converter/zev/zev_mesh_material.h"
#include "tools/converter/zev/zev_model_converter.h"

namespace {

using platform::math::float3;

ZevAffineMatrix GlobalTransformOf(ZevNode* node) {
  if (!node) return ZevAffineMatrix();
  return node->EvaluateGlobalTransform(ZevTime(ZevTime::kInfinite), ZevNode::kSourcePivot, false, false);
}

float3 NarrowedPoint(const ZevVector4& v) {
  return {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
}

// The fourth component is left out: (3, 0, 0, 1) has length 3. The sum is narrowed to float only
// after the root.
float LengthOf3(const ZevVector4& v) {
  return static_cast<float>(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
}

// The threshold of level `level`: its "Thresholds|Level<i>" distance, or no
// limit without one.
float LevelThreshold(ZevNodeAttribute* group, int level) {
  // The level number is the child's index in the group, so with three children and distances for
  // Level0 and Level1 only, the third level has no limit.
  const std::string name = "Thresholds|Level" + std::to_string(level);
  const ZevProperty property = group->FindPropertyHierarchical(name.c_str(), true);
  if (!property.IsValid()) return std::numeric_limits<float>::infinity();
  return property.Get<ZevDistance>().GetValue();
}

}  // namespace

void ZevModelConverter::ProcessNode(geometry::CMF& model, ZevNode* node, std::vector<geometry::Mesh>& list) {
  if (!node) return;
  ZevNodeAttribute* attribute = node->GetNodeAttribute();
  // A node without an attribute is treated as a plain container: it adds nothing itself, but its
  // children are still walked.
  const int type = attribute ? attribute->GetAttributeType() : ZevNodeAttribute::eUnknown;
  if (type == ZevNodeAttribute::eLODGroup) {
    for (int i = 0; i < node->GetChildCount(); ++i) {
      std::vector<geometry::Mesh> level;
      // The level node serves as a container: the walk starts at its children. A group nested
      // below it is added to the model before this level is.
      ProcessChildren(model, node->GetChild(i), level);
      model.GetLodGroups().emplace_back(level, LevelThreshold(attribute, i));
      // The level's meshes go to the caller as well, so an enclosing level or list also holds
      // them.
      list.insert(list.end(), level.begin(), level.end());
    }
    // The children were walked as levels already; going on would add their meshes a second time.
    return;
  }
  // A mesh's children are parts of their own, as its siblings are.
  // A mesh several nodes hold (an instanced one) is copied to each of them.
  if (type == ZevNodeAttribute::eMesh) list.push_back(ExtractMesh(model, static_cast<ZevMesh*>(attribute), node));
  ProcessChildren(model, node, list);
}

bool ZevModelConverter::HoldsGeometry(const geometry::CMF& model) {
  // Levels that gathered no mesh do not count, and neither do meshes that sit only in a walk's
  // list and in no group.
  for (const auto& group : model.GetLodGroups())
    if (!group.GetMeshes().empty()) return true;
  const auto collision = model.GetCollisionModel();
  return collision && !collision->volumes.empty();
}

bool ZevModelConverter::HoldsGeometryOrMaterials(const geometry::CMF& model) {
  if (HoldsGeometry(model)) return true;
  // A name mapped to a null material does not count.
  for (const auto& [name, material] : model.GetMaterials())
    if (material) return true;
  return false;
}

void ZevModelConverter::ProcessChildren(geometry::CMF& model, ZevNode* node, std::vector<geometry::Mesh>& list) {
  for (int i = 0; i < node->GetChildCount(); ++i) {
    ZevNode* child = node->GetChild(i);
    // The whole name must match, in this case, once the namespace is taken off.
    if (std::string(child->GetNameWithoutNameSpace().Buffer()) == "collision") {
      // A later "collision" node replaces what an earlier one gathered.
      auto collision = std::make_shared<geometry::CollisionModel>();
      // The model is set even when the subtree yields no volume, which is why HoldsGeometry also
      // checks that the volumes are not empty.
      model.SetCollisionModel(collision);
      CollectCollisionVolumes(model, child, collision);
    } else {
      ProcessNode(model, child, list);
    }
  }
}

void ZevModelConverter::CollectCollisionVolumes(geometry::CMF& model, ZevNode* node,
                                                std::shared_ptr<geometry::CollisionModel>& collision) {
  ZevNodeAttribute* attribute = node->GetNodeAttribute();
  if (attribute && attribute->GetAttributeType() == ZevNodeAttribute::eMesh) {
    ZevMesh* mesh = static_cast<ZevMesh*>(attribute);
    // The shape is read from the node and not from the mesh, so nodes sharing one mesh can each
    // ask for a different volume.
    const ZevProperty polyType = node->FindProperty("PolyType", true);
    std::shared_ptr<geometry::CollisionVolume> volume;
    if (!polyType.IsValid()) {
      // A hull of no points could not be read back from the model's file.
      if (mesh->GetControlPointsCount() > 0) volume = MakeConvexHull(model, mesh, node);
    } else {
      // Any value other than 0 or 1 leaves the volume null; the mesh is then passed over, but its
      // children are still visited.
      const int kind = polyType.Get<int>();
      if (kind == 0) volume = MakeCylinder(model, node);
      if (kind == 1) volume = MakeSphere(model, node);
    }
    if (volume) {
      if (ZevSurfaceMaterial* material = MaterialOfFirstPolygon(mesh, node)) volume->materialPath = material->GetName();
      collision->volumes.push_back(volume);
    }
  }
  // Inside the subtree neither names nor level-of-detail groups matter: meshes at any depth add to
  // the same collision model.
  for (int i = 0; i < node->GetChildCount(); ++i) CollectCollisionVolumes(model, node->GetChild(i), collision);
}

std::shared_ptr<geometry::CollisionVolume> ZevModelConverter::MakeSphere(geometry::CMF&, ZevNode* node) {
  const ZevAffineMatrix m = GlobalTransformOf(node);
  // The radius is the length of the scaled x unit vector, so the scales along y and z have no
  // effect on it.
  const ZevVector4 scale = m.ComposeScaling(ZevVector4(1.0, 0.0, 0.0, 1.0));
  const ZevVector4 centre = m.TransformPoint(ZevVector4(0.0, 0.0, 0.0, 1.0));
  return std::make_shared<geometry::Sphere>(NarrowedPoint(centre), LengthOf3(scale), "");
}

std::shared_ptr<geometry::CollisionVolume> ZevModelConverter::MakeCylinder(geometry::CMF&, ZevNode* node) {
  const ZevAffineMatrix m = GlobalTransformOf(node);
  // Scaling comes before rotation so that the factors apply along the node's own axes. The y
  // direction gives the cylinder's axis and x its radius; z is not consulted.
  const ZevVector4 axis = m.ComposeRotation(m.ComposeScaling(ZevVector4(0.0, 1.0, 0.0, 1.0)));
  const ZevVector4 radius = m.ComposeRotation(m.ComposeScaling(ZevVector4(1.0, 0.0, 0.0, 1.0)));
  const ZevVector4 centre = m.TransformPoint(m.ComposeRotation(m.ComposeScaling(ZevVector4(0.0, 0.0, 0.0, 1.0))));
  const float3 a = NarrowedPoint(axis);
  // The y unit vector stands for half the height, so it is doubled: a y scale of 3 gives an axis
  // of length 6 along the rotated direction.
  return std::make_shared<geometry::Cylinder>(LengthOf3(radius), float3{2 * a.x, 2 * a.y, 2 * a.z},
                                              NarrowedPoint(centre), "");
}

std::shared_ptr<geometry::CollisionVolume> ZevModelConverter::MakeConvexHull(geometry::CMF&, ZevMesh* mesh,
                                                                             ZevNode* node) {
  const ZevAffineMatrix m = GlobalTransformOf(node);
  auto hull = std::make_shared<geometry::ConvexHull>();
  const int count = mesh->GetControlPointsCount();
  // Points are placed at the matrix's precision and narrowed afterwards. Every control point is
  // added, whether or not a polygon uses it.
  for (int i = 0; i < count; ++i) hull->AddPoint(NarrowedPoint(m.TransformPoint(mesh->GetControlPointAt(i))));
  return hull;
}
