/*
 * Keeps a model as a list of level-of-detail groups, chooses the one to draw for a distance, and
 * stores it all as one record. A distance is first turned into a group by threshold;
 * GetDrawnLodGroupAt then swaps that group for the one DrawnLevelsFor picked for the same level.
 * Those picks are built on first use and kept in drawnLevels, which points into the groups, so the
 * methods here that add groups or meshes drop it. Reading fills local values and changes the model
 * at the end.
 */
#include "geometry/cmf.h"

#include <map>
#include <stdexcept>
#include <utility>

#include "geometry/binary_io.h"
#include "geometry/material_groups.h"
#include "geometry/material_lookup.h"

namespace geometry {

namespace {
// Threshold and mesh count.
constexpr std::uint64_t kSmallestGroup = 4 + 8;
}  // namespace

CMF::CMF(std::string name) : name(std::move(name)) {}

// The drawn levels are left out because they point into the other model's groups; the copy works
// out its own when it is first drawn.
CMF::CMF(const CMF& other)
    : ISerialization(other),
      name(other.name),
      alpha(other.alpha),
      groups(other.groups),
      materials(other.materials),
      collisionModel(other.collisionModel ? std::make_shared<CollisionModel>(*other.collisionModel) : nullptr) {}

int CMF::AddLodGroup(float threshold) {
  // Appending may move the groups in memory, which would leave the cached pointers dangling.
  drawnLevels.reset();
  groups.emplace_back(threshold);
  return static_cast<int>(groups.size()) - 1;
}

void CMF::AddMesh(Mesh mesh, int groupIndex) {
  if (groupIndex < 0 || static_cast<std::size_t>(groupIndex) >= groups.size()) {
    throw std::out_of_range("model \"" + name + "\": no level-of-detail group " + std::to_string(groupIndex));
  }
  drawnLevels.reset();
  groups[static_cast<std::size_t>(groupIndex)].AddMesh(mesh);
  // Tested once per mesh: when a part sets the flag, the remaining parts of the same mesh still
  // get their materials registered.
  if (alpha) return;
  for (const std::shared_ptr<MeshPart>& part : mesh.GetParts()) {
    if (std::shared_ptr<Material> material = LookUpMaterial(part->materialName)) {
      materials.emplace(material->name, material);
    }
    if (part->alpha) alpha = true;
  }
}

LodGroup* CMF::GetLodGroup(int index) {
  if (groups.empty()) throw std::out_of_range("model \"" + name + "\" has no level-of-detail group");
  const int last = static_cast<int>(groups.size()) - 1;
  return &groups[static_cast<std::size_t>(index < 0 ? 0 : (index > last ? last : index))];
}

std::shared_ptr<platform::gfx::Model> CMF::GetLodModel(platform::gfx::Device* device, float distance) {
  LodGroup* group = GetLodGroupAt(distance);
  return group ? group->CreateModel(device) : nullptr;
}

LodGroup* CMF::GetLodGroupAt(float distance) {
  if (groups.empty()) return nullptr;
  if (groups.size() == 1) return &groups.front();
  // The first fit wins, so thresholds need to rise: with 10 and 50, distance 10 takes the first
  // group, 30 the second and 60 none.
  for (LodGroup& group : groups) {
    // A NaN distance takes the first group.
    if (!(group.GetThreshold() < distance)) return &group;
  }
  return nullptr;
}

void CMF::ReleaseModels() {
  for (LodGroup& group : groups) group.ReleaseModel();
  drawnLevels.reset();
}

LodGroup* CMF::GetDrawnLodGroupAt(float distance, float keptShare) {
  LodGroup* group = GetLodGroupAt(distance);
  if (group == nullptr) return nullptr;
  const std::size_t level = static_cast<std::size_t>(group - groups.data());
  const DrawnLevels& levels = DrawnLevelsFor(keptShare);
  return level < levels.drawn.size() ? levels.drawn[level] : group;
}

const CMF::DrawnLevels& CMF::DrawnLevelsFor(float keptShare) {
  // One set is kept at a time. Another share rebuilds it and frees the groups put together for the
  // earlier share, so pointers to those end there.
  if (drawnLevels && drawnLevels->keptShare == keptShare) return *drawnLevels;
  auto levels = std::make_unique<DrawnLevels>();
  levels->keptShare = keptShare;
  // Per material, the level drawn in place of the current one and its triangles.
  std::map<MaterialKey, std::pair<std::size_t, std::uint64_t>> kept;
  std::vector<std::pair<MaterialKey, std::size_t>> lastMade;
  for (std::size_t level = 0; level < groups.size(); ++level) {
    const auto triangles = TrianglesByMaterial(groups[level]);
    for (const auto& [material, count] : triangles) kept.try_emplace(material, level, 0);
    for (auto& [material, from] : kept) {
      const auto at = triangles.find(material);
      const std::uint64_t count = at == triangles.end() ? 0 : at->second;
      // The comparison is with the level kept so far, not the one just before: if 900 triangles
      // were not worth replacing 1000, a next level of 400 is measured against 1000.
      if (level == 0 || CoarserWorthADraw(count, from.second, keptShare)) from = {level, count};
    }
    // What this level draws, in its own order of materials: a material it
    // lacks has none drawn.
    std::vector<std::pair<MaterialKey, std::size_t>> sources;
    bool ownGroup = true;
    for (const MaterialKey& material : MaterialsInOrder(groups[level])) {
      const auto& from = kept.at(material);
      if (from.second == 0) continue;
      sources.emplace_back(material, from.first);
      ownGroup = ownGroup && from.first == sources.front().second;
    }
    // If two materials both come from level 1 but level 1 holds a third, the sizes are 2 and 3, so
    // a separate group is made.
    const std::size_t source = sources.empty() ? level : sources.front().second;
    // Drawn as a whole group when every material comes from one level and
    // that level holds no other.
    if (ownGroup && sources.size() == MaterialsInOrder(groups[source]).size()) {
      levels->drawn.push_back(&groups[source]);
      continue;
    }
    // Neighbouring levels with the same sources share one group, which has the threshold of the
    // level it was made for. The test for an empty list covers a first group without parts, where
    // back() would have nothing to return.
    if (sources != lastMade || levels->made.empty()) {
      std::vector<std::pair<MaterialKey, const LodGroup*>> parts;
      for (const auto& [material, from] : sources) parts.emplace_back(material, &groups[from]);
      levels->made.push_back(std::make_unique<LodGroup>(GroupOfMaterials(groups[level].GetThreshold(), parts)));
      lastMade = sources;
    }
    levels->drawn.push_back(levels->made.back().get());
  }
  drawnLevels = std::move(levels);
  return *drawnLevels;
}

void CMF::Read(std::istream& in) {
  std::string readName = ReadString(in, "model name");
  const bool readAlpha = ReadU8(in, "alpha flag") != 0;
  const std::uint64_t count = ReadCount(in, kSmallestGroup, "group count");
  std::vector<LodGroup> readGroups;
  readGroups.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    LodGroup group(0);
    group.Read(in);
    readGroups.push_back(std::move(group));
  }
  // Starts from the current collision model, so a record without one leaves it in place.
  std::shared_ptr<CollisionModel> readCollision = collisionModel;
  if (ReadU8(in, "collision byte") != 0) {
    readCollision = std::make_shared<CollisionModel>();
    readCollision->Read(in);
  }

  drawnLevels.reset();
  name = std::move(readName);
  alpha = readAlpha;
  for (LodGroup& group : readGroups) {
    for (const Mesh& mesh : group.GetMeshes()) {
      for (const std::shared_ptr<MeshPart>& part : mesh.GetParts()) materials[part->materialName] = nullptr;
    }
    groups.push_back(std::move(group));
  }
  collisionModel = std::move(readCollision);
}

void CMF::Write(std::ostream& out) const {
  WriteString(out, name);
  WriteU8(out, alpha ? 1 : 0);
  WriteU64(out, groups.size());
  for (const LodGroup& group : groups) group.Write(out);
  WriteU8(out, collisionModel ? 1 : 0);
  if (collisionModel) collisionModel->Write(out);
}

}  // namespace geometry
