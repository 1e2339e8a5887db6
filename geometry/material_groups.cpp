/*
 * Weighs a group's triangles by material name plus alpha flag and assembles new groups from chosen
 * materials. Counting, listing and assembling all pass over null parts and parts without a whole
 * triangle, so the three agree on which materials a group has. The remaining two functions are
 * plain arithmetic on triangle counts and cell sizes.
 */
#include "geometry/material_groups.h"

#include <algorithm>

namespace geometry {

namespace {

// Integer division drops an incomplete last triangle: 7 indices count as 2, and 2 indices as none.
std::uint64_t TrianglesOf(const MeshPart& part) { return part.indices.size() / 3; }

}  // namespace

std::map<MaterialKey, std::uint64_t> TrianglesByMaterial(const LodGroup& group) {
  std::map<MaterialKey, std::uint64_t> triangles;
  for (const Mesh& mesh : group.GetMeshes()) {
    for (const auto& part : mesh.GetParts()) {
      if (part && TrianglesOf(*part) > 0) triangles[{part->materialName, part->alpha}] += TrianglesOf(*part);
    }
  }
  return triangles;
}

std::vector<MaterialKey> MaterialsInOrder(const LodGroup& group) {
  std::vector<MaterialKey> order;
  for (const Mesh& mesh : group.GetMeshes()) {
    for (const auto& part : mesh.GetParts()) {
      if (!part || TrianglesOf(*part) == 0) continue;
      MaterialKey key{part->materialName, part->alpha};
      // The search through the list keeps first-seen order, which the sorted map of
      // TrianglesByMaterial loses.
      if (std::find(order.begin(), order.end(), key) == order.end()) order.push_back(std::move(key));
    }
  }
  return order;
}

bool CoarserWorthADraw(std::uint64_t coarser, std::uint64_t finer, float keptShare) {
  // With `keptShare` 0.5 and 1000 finer triangles, 500 or fewer pass and so do 1001 or more, while
  // 501 to 1000 do not.
  return coarser > finer || static_cast<double>(coarser) <= static_cast<double>(keptShare) * static_cast<double>(finer);
}

LodGroup GroupOfMaterials(float threshold, const std::vector<std::pair<MaterialKey, const LodGroup*>>& sources) {
  LodGroup group(threshold);
  for (const auto& [material, source] : sources) {
    if (source == nullptr) continue;
    for (const Mesh& mesh : source->GetMeshes()) {
      Mesh only;
      only.SetTransform(mesh.GetTransform());
      for (const auto& part : mesh.GetParts()) {
        if (part && TrianglesOf(*part) > 0 && part->materialName == material.first && part->alpha == material.second) {
          // The part is shared with the source group, not copied, so a change to it shows in both.
          only.AddPart(part);
        }
      }
      if (!only.GetParts().empty()) group.AddMesh(only);
    }
  }
  return group;
}

float FinerCellSize(float cellSize, float finestCellSize) {
  // With a finest size of 1, a cell of 4 gives 2, 2 gives 1, and 1 gives 0.
  const float finer = 0.5f * cellSize;
  // The sizes are the finest one times powers of two, so halving meets it exactly.
  return finer >= finestCellSize ? finer : 0.0f;
}

}  // namespace geometry
