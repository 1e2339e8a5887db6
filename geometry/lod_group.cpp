/*
 * Keeps a group's meshes together with what is derived from them: the device model and the coarser
 * detail groups. CreateModel and DetailGroup fill these caches on demand; assignment, AddMesh,
 * AppendMeshes and Read empty them through DropModels. A made detail group is itself a LodGroup
 * with its own cached device model, put together material by material from this group's simplified
 * meshes and the next finer group. A reference to one lasts only until the caches are next
 * emptied.
 */
#include "geometry/lod_group.h"

#include "geometry/binary_io.h"
#include "geometry/device_model.h"
#include "geometry/material_groups.h"
#include "geometry/material_lookup.h"
#include "geometry/mesh_simplify.h"

namespace geometry {

namespace {
// Transform and part count.
constexpr std::uint64_t kSmallestMesh = 64 + 8;
// Detail sizes kept at once (a view's distances come to a dozen or so).
constexpr std::size_t kKeptDetailSizes = 32;
}  // namespace

LodGroup& LodGroup::operator=(const LodGroup& other) {
  if (this != &other) {
    threshold = other.threshold;
    meshes = other.meshes;
    DropModels();
  }
  return *this;
}

void LodGroup::AddMesh(const Mesh& mesh) {
  meshes.push_back(mesh);
  DropModels();
}

void LodGroup::AppendMeshes(const LodGroup& other) {
  const std::vector<Mesh> added = other.meshes;  // `other` may be this group
  meshes.insert(meshes.end(), added.begin(), added.end());
  DropModels();
}

// The plain pointers in detailGroups can point into madeDetailGroups, so both must be emptied
// together.
void LodGroup::DropModels() {
  model.reset();
  detailGroups.clear();
  madeDetailGroups.clear();
}

LodGroup& LodGroup::DetailGroup(float cellSize, float finestCellSize, float keptShare) {
  // Written so that NaN also ends here; as part of a key it would break the map's ordering.
  if (!(cellSize > 0)) return *this;
  const DetailKey key{cellSize, finestCellSize, keptShare};
  if (const auto found = detailGroups.find(key); found != detailGroups.end()) return *found->second;
  // Sizes follow the output's height; after many changes only the new ones
  // stay. Never while a size is being made: it holds on to the finer ones.
  if (detailGroups.size() >= kKeptDetailSizes) {
    detailGroups.clear();
    madeDetailGroups.clear();
  }
  return MakeDetailGroup(cellSize, finestCellSize, keptShare);
}

// Recurses to the finest size first and stores a result for each size on the way back, so a later
// request for a size in between is a lookup.
LodGroup& LodGroup::MakeDetailGroup(float cellSize, float finestCellSize, float keptShare) {
  const DetailKey key{cellSize, finestCellSize, keptShare};
  if (const auto found = detailGroups.find(key); found != detailGroups.end()) return *found->second;
  const float finerSize = FinerCellSize(cellSize, finestCellSize);
  LodGroup& finer = finerSize > 0 ? MakeDetailGroup(finerSize, finestCellSize, keptShare) : *this;
  // Simplified from this group's own meshes, not from the finer group, so losses do not add up
  // from size to size.
  const LodGroup simplified = SimplifiedGroup(*this, cellSize);
  const auto coarse = TrianglesByMaterial(simplified);
  const auto fine = TrianglesByMaterial(finer);
  std::vector<std::pair<MaterialKey, const LodGroup*>> sources;
  bool changed = false;
  for (const MaterialKey& material : MaterialsInOrder(*this)) {
    const auto coarseAt = coarse.find(material);
    const auto fineAt = fine.find(material);
    const std::uint64_t coarser = coarseAt == coarse.end() ? 0 : coarseAt->second;
    const std::uint64_t finerTriangles = fineAt == fine.end() ? 0 : fineAt->second;
    // A material without triangles at the finer size is left out. Any other gets exactly one
    // source, so it is not drawn twice.
    if (finerTriangles > 0 && CoarserWorthADraw(coarser, finerTriangles, keptShare)) {
      changed = true;
      sources.emplace_back(material, &simplified);
    } else if (finerTriangles > 0) {
      sources.emplace_back(material, &finer);
    }
  }
  LodGroup* chosen = &finer;
  if (changed) {
    // Held by unique_ptr so that the groups stay in place when the vector grows; detailGroups and
    // `finer` refer to them by address.
    madeDetailGroups.push_back(std::make_unique<LodGroup>(GroupOfMaterials(threshold, sources)));
    chosen = madeDetailGroups.back().get();
  }
  // Stored even when nothing changed, so several sizes may lead to one group and its one device
  // model.
  detailGroups.emplace(key, chosen);
  return *chosen;
}

std::shared_ptr<platform::gfx::Model> LodGroup::CreateModel(platform::gfx::Device* device) {
  // The device matters only for the first build; a model for another device needs ReleaseModel
  // first.
  if (model) return model;
  // Cached only once whole: a part that throws leaves no partial model behind.
  auto built = std::make_shared<platform::gfx::Model>();
  platform::gfx::EffectFactory* effects = LookUpEffectFactory();
  for (const Mesh& mesh : meshes) {
    auto deviceMesh = std::make_shared<platform::gfx::ModelMesh>();
    const platform::math::float4x4 transform = mesh.GetTransform();
    for (const std::shared_ptr<MeshPart>& part : mesh.GetParts()) {
      if (!part || part->vertices.empty()) continue;
      const std::shared_ptr<Material> material = LookUpMaterial(part->materialName);
      // An effect left empty here becomes a lit BasicEffect in CreateModelFromVertices.
      std::shared_ptr<platform::gfx::Effect> effect = material ? material->CreateEffect(effects) : nullptr;
      // Positions only: normals and tangents keep the part's directions.
      std::vector<MeshVertex> placed = part->vertices;
      for (MeshVertex& vertex : placed) vertex.position = platform::math::TransformPoint(vertex.position, transform);
      // Parts come as separate triangles; shared corners are shaded once.
      std::vector<std::uint16_t> indices = part->indices;
      WeldIdenticalVertices(placed, indices);
      const auto single = CreateModelFromVertices(device, placed, indices, std::move(effect), true, true);
      // The one-part model serves only to make this part; the copy shares its buffers, layout and
      // effect.
      auto devicePart = std::make_shared<platform::gfx::ModelMeshPart>(*single->meshes.front()->meshParts.front());
      devicePart->isAlpha = part->alpha;
      deviceMesh->meshParts.push_back(std::move(devicePart));
    }
    // Added even when all its parts were skipped, so device mesh i belongs to meshes[i].
    built->meshes.push_back(std::move(deviceMesh));
  }
  model = built;
  return model;
}

void LodGroup::Read(std::istream& in) {
  const float readThreshold = ReadF32(in, "group threshold");
  const std::uint64_t count = ReadCount(in, kSmallestMesh, "mesh count");
  // Read into a local list, so a mesh that throws leaves the group as it was. The threshold is
  // then replaced, but the meshes are appended.
  std::vector<Mesh> readMeshes(count);
  for (Mesh& mesh : readMeshes) mesh.Read(in);
  threshold = readThreshold;
  meshes.insert(meshes.end(), readMeshes.begin(), readMeshes.end());
  DropModels();
}

void LodGroup::Write(std::ostream& out) const {
  WriteF32(out, threshold);
  WriteU64(out, meshes.size());
  for (const Mesh& mesh : meshes) mesh.Write(out);
}

}  // namespace geometry
