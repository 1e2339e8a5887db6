#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/serialization.h"
#include "geometry/collision_model.h"
#include "geometry/lod_group.h"
#include "geometry/material.h"
#include "geometry/mesh.h"
#include "platform/gfxkit/asset_objects.h"

namespace geometry {

// The game's model: named level-of-detail groups of meshes, the materials
// their parts use, and an optional collision model. Stored as ".cmf" files.
class CMF : public ISerialization {
 public:
  explicit CMF(std::string name);
  // Shares parts, materials and the collision model's volumes with `other`;
  // the copy gets a collision model of its own only when `other` has one.
  CMF(const CMF& other);
  CMF& operator=(const CMF&) = delete;
  ~CMF() override = default;

  // Appends an empty group; returns its index.
  int AddLodGroup(float threshold);
  // Adds the mesh to the group at `groupIndex` (throws std::out_of_range for
  // an index outside the groups). While the model has no transparent part
  // yet, each part's material is registered and a transparent part marks the
  // model transparent; afterwards materials are no longer registered.
  void AddMesh(Mesh mesh, int groupIndex);
  // The group at the index clamped to the groups; throws std::out_of_range
  // when the model has none.
  LodGroup* GetLodGroup(int index);
  // The device model of the first group whose threshold is not below the
  // distance; a single group serves every distance. Empty when no group fits.
  std::shared_ptr<platform::gfx::Model> GetLodModel(platform::gfx::Device* device, float distance);
  // The group GetLodModel draws at the distance; null when none fits.
  LodGroup* GetLodGroupAt(float distance);
  // Drops every device model made for the model: its groups', their far
  // forms' and those of the groups drawn in their place (their device went
  // away, or the groups moved).
  void ReleaseModels();
  // The group drawn at the distance in place of GetLodGroupAt's, material
  // by material: a material's parts come from that level where it is worth
  // a draw (CoarserWorthADraw with `keptShare`) against the nearer level
  // drawn in its place for that material, else from that nearer level. One
  // of the model's own groups where every material comes from it, else one
  // put together and kept with the model. Null when no group fits. The
  // model's groups must not change once it is drawn.
  LodGroup* GetDrawnLodGroupAt(float distance, float keptShare);

  std::vector<LodGroup>& GetLodGroups() { return groups; }
  const std::vector<LodGroup>& GetLodGroups() const { return groups; }
  std::map<std::string, std::shared_ptr<Material>>& GetMaterials() { return materials; }
  const std::map<std::string, std::shared_ptr<Material>>& GetMaterials() const { return materials; }

  std::shared_ptr<CollisionModel> GetCollisionModel() const { return collisionModel; }
  void SetCollisionModel(std::shared_ptr<CollisionModel> model) { collisionModel = std::move(model); }
  const std::string& GetName() const { return name; }
  void SetName(std::string newName) { name = std::move(newName); }
  bool GetFlag() const { return alpha; }
  // Marks the model as holding a transparent part (or clears the mark).
  void SetFlag(bool transparent) { alpha = transparent; }

  // Appends the other model's groups' meshes to the groups of the same
  // index (groups this model lacks are copied), takes its transparency and
  // the materials this model lacks, and shares its collision volumes.
  void Merge(const CMF& other);
  // Moves every mesh and the collision volumes by the matrix; the cached
  // device models are dropped.
  void Transform(const platform::math::float4x4& m);
  // Cuts the model by the plane into the outputs: both get this model's
  // materials, the normal's side goes to `first`. A group adds a group to
  // an output only when a mesh of it lands there; an output with a group
  // gets a collision model of one hull per part of its first group. True
  // when both outputs got a group.
  bool Split(CMF& first, CMF& second, platform::math::float3 point, platform::math::float3 normal) const;

  // Appends the stored groups; afterwards the material map holds every part
  // material name, each with no material yet. Throws FormatError for a short
  // or corrupt record, leaving the model unchanged.
  void Read(std::istream& in) override;
  // Name, alpha flag, groups, collision byte and, when set, the collision model.
  void Write(std::ostream& out) const override;

 private:
  // For each group, the group drawn in its place (GetDrawnLodGroupAt).
  struct DrawnLevels {
    float keptShare = 0;
    std::vector<LodGroup*> drawn;
    std::vector<std::unique_ptr<LodGroup>> made;
  };
  const DrawnLevels& DrawnLevelsFor(float keptShare);

  std::string name;
  bool alpha = false;
  std::vector<LodGroup> groups;
  std::unique_ptr<DrawnLevels> drawnLevels;
  std::map<std::string, std::shared_ptr<Material>> materials;
  std::shared_ptr<CollisionModel> collisionModel;
};

}  // namespace geometry
