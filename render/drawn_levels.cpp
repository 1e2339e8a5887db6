#include "render/drawn_levels.h"

#include <cstdint>

#include "geometry/cmf.h"
#include "platform/gfxkit/model.h"

namespace render {

namespace {

std::uint64_t Triangles(const geometry::LodGroup& group) {
  std::uint64_t triangles = 0;
  for (const geometry::Mesh& mesh : group.GetMeshes()) {
    for (const auto& part : mesh.GetParts()) triangles += part ? part->indices.size() / 3 : 0;
  }
  return triangles;
}

}  // namespace

bool CoarserWorthADraw(std::uint64_t coarser, std::uint64_t finer) {
  return coarser > finer || static_cast<double>(coarser) <= kCoarserLevelShare * static_cast<double>(finer);
}

std::uint64_t Triangles(const platform::gfx::Model& model) {
  std::uint64_t triangles = 0;
  for (const auto& mesh : model.meshes) {
    if (!mesh) continue;
    for (const auto& part : mesh->meshParts) triangles += part ? part->indexCount / 3 : 0;
  }
  return triangles;
}

std::vector<std::size_t> DrawnLevels(const geometry::CMF& model) {
  const std::vector<geometry::LodGroup>& groups = model.GetLodGroups();
  std::vector<std::size_t> drawn(groups.size());
  std::size_t kept = 0;
  std::uint64_t keptTriangles = 0;
  for (std::size_t level = 0; level < groups.size(); ++level) {
    const std::uint64_t triangles = Triangles(groups[level]);
    if (level == 0 || CoarserWorthADraw(triangles, keptTriangles)) {
      kept = level;
      keptTriangles = triangles;
    }
    drawn[level] = kept;
  }
  return drawn;
}

geometry::LodGroup* DrawnLodGroupAt(geometry::CMF& model, const std::vector<std::size_t>& drawn, float distance) {
  geometry::LodGroup* group = model.GetLodGroupAt(distance);
  if (group == nullptr) return nullptr;
  std::vector<geometry::LodGroup>& groups = model.GetLodGroups();
  const auto level = static_cast<std::size_t>(group - groups.data());
  return level < drawn.size() && drawn[level] < groups.size() ? &groups[drawn[level]] : group;
}

}  // namespace render
