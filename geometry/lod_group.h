#pragma once

#include <istream>
#include <compare>
#include <map>
#include <memory>
#include <ostream>
#include <vector>

#include "core/serialization.h"
#include "geometry/mesh.h"
#include "platform/gfxkit/asset_objects.h"

namespace geometry {

// The meshes of one level of detail, used up to its threshold distance, and
// the device model built from them on first use.
class LodGroup : public ISerialization {
 public:
  explicit LodGroup(float threshold = 0) : threshold(threshold) {}
  LodGroup(const std::vector<Mesh>& meshes, float threshold) : threshold(threshold), meshes(meshes) {}
  // Copies threshold and meshes, not the device model.
  LodGroup(const LodGroup& other) : ISerialization(other), threshold(other.threshold), meshes(other.meshes) {}
  LodGroup& operator=(const LodGroup& other);

  float GetThreshold() const { return threshold; }
  std::vector<Mesh>& GetMeshes() { return meshes; }
  const std::vector<Mesh>& GetMeshes() const { return meshes; }

  // Both empty the device model.
  void AddMesh(const Mesh& mesh);
  void AppendMeshes(const LodGroup& other);

  // Replaces both outputs with groups of this threshold holding the split
  // meshes that kept a part; true when both got a mesh.
  bool Split(LodGroup& first, LodGroup& second, platform::math::float3 point, platform::math::float3 normal) const;

  // The cached device model, made on first use: one device mesh per mesh,
  // one part per part with vertices, positions placed by the mesh
  // transform, effects from the parts' materials. Throws what
  // CreateModelFromVertexBlob throws; nothing is cached then.
  std::shared_ptr<platform::gfx::Model> CreateModel(platform::gfx::Device* device);
  // The group drawn at a distance where a cell of `cellSize` is at most a
  // pixel wide, material by material: a material's parts with the detail
  // below the cell taken out (SimplifiedGroup) where that is worth a draw
  // (CoarserWorthADraw with `keptShare`) against its triangles at the next
  // finer size (FinerCellSize down to `finestCellSize`), and as at that
  // size otherwise. So no material's detail depends on another's, and a
  // size that changes no material gives the finer size's group itself,
  // drawn with its device model. A cell size of 0 or less gives this group.
  // Made on first use and dropped with the group's model.
  LodGroup& DetailGroup(float cellSize, float finestCellSize, float keptShare);
  // Drops the device models (their device went away) and the detail groups.
  void ReleaseModel() { DropModels(); }

  // Threshold, mesh count, meshes.
  void Read(std::istream& in) override;
  void Write(std::ostream& out) const override;

 private:
  void DropModels();
  LodGroup& MakeDetailGroup(float cellSize, float finestCellSize, float keptShare);

  struct DetailKey {
    float cellSize;
    float finestCellSize;
    float keptShare;
    auto operator<=>(const DetailKey&) const = default;
  };

  float threshold;
  std::vector<Mesh> meshes;
  std::shared_ptr<platform::gfx::Model> model;
  // This group, a finer size's group, or one of madeDetailGroups.
  std::map<DetailKey, LodGroup*> detailGroups;
  std::vector<std::unique_ptr<LodGroup>> madeDetailGroups;
};

}  // namespace geometry
