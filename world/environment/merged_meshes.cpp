/*
 * Collects, for each level of detail, the parts of its meshes into merged parts keyed by material
 * name and alpha flag, then replaces the level's meshes with one new mesh per merged part. Each
 * mesh's transform is baked into the vertices on the way, so that parts placed differently can
 * share one buffer.
 */
#include "world/environment/merged_meshes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "geometry/mesh.h"
#include "platform/math/matrix.h"

namespace world {

namespace {

using PartKey = std::pair<std::string, bool>;

void AppendPlaced(const geometry::MeshPart& part, const platform::math::float4x4& place,
                  std::vector<std::shared_ptr<geometry::MeshPart>>& parts) {
  if (part.vertices.empty()) return;
  // Only the last merged part is filled, and the test comes before appending, so a source part is
  // never split between two.
  if (parts.empty() || parts.back()->vertices.size() + part.vertices.size() > geometry::MeshPart::kMaxVertices) {
    auto begun = std::make_shared<geometry::MeshPart>();
    begun->materialName = part.materialName;
    begun->alpha = part.alpha;
    parts.push_back(std::move(begun));
  }
  geometry::MeshPart& into = *parts.back();
  // Taken before the loop grows the buffer: with 100 vertices already there, index 5 of the
  // incoming part becomes 105.
  const auto first = static_cast<std::uint32_t>(into.vertices.size());
  for (MeshVertex vertex : part.vertices) {
    vertex.position = platform::math::TransformPoint(vertex.position, place);
    vertex.normal = platform::math::Normalize(platform::math::TransformNormal(vertex.normal, place));
    into.vertices.push_back(vertex);
  }
  for (const std::uint16_t index : part.indices) into.indices.push_back(static_cast<std::uint16_t>(first + index));
}

}  // namespace

void MergeMeshesByMaterial(geometry::CMF& model) {
  for (geometry::LodGroup& group : model.GetLodGroups()) {
    std::map<PartKey, std::vector<std::shared_ptr<geometry::MeshPart>>> byMaterial;
    std::vector<PartKey> order;  // first seen first
    for (const geometry::Mesh& mesh : group.GetMeshes()) {
      for (const auto& part : mesh.GetParts()) {
        if (!part) continue;
        const PartKey key{part->materialName, part->alpha};
        if (!byMaterial.contains(key)) order.push_back(key);
        AppendPlaced(*part, mesh.GetTransform(), byMaterial[key]);
      }
    }
    std::vector<geometry::Mesh> merged;
    for (const PartKey& key : order) {
      // A material whose parts were all empty has an empty list here and yields no mesh.
      for (auto& part : byMaterial[key]) {
        geometry::Mesh mesh;
        mesh.AddPart(std::move(part));
        merged.push_back(std::move(mesh));
      }
    }
    group.GetMeshes() = std::move(merged);
  }
}

}  // namespace world
