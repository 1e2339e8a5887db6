/*
 * Finds the name the player sees for a drawn thing. ThingNameOf reads an entity's Model inside a
 * locked task and hands it to ThingName, which takes the file name of the model's asset. When that
 * name is empty or a bare number and the asset belongs to the world, ThingName searches the game's
 * models for one with the same geometry and takes that one's name instead. An empty string stands
 * for "no name".
 */
#include "world/systems/thing_name.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>

#include "assets/asset_components.h"
#include "assets/entity.h"
#include "assets/manager/asset_manager.h"
#include "core/lock_set.h"
#include "core/task.h"
#include "core/task_manager.h"
#include "core/text.h"
#include "geometry/cmf.h"
#include "geometry/lod_group.h"
#include "geometry/mesh.h"
#include "geometry/mesh_part.h"
#include "world/asset_entity_manager.h"
#include "world/entity_removal.h"
#include "world/region_manager.h"
#include "world/systems/entity_region.h"

namespace world {

namespace {

std::string PathOf(Entity& asset) {
  const auto path = asset.GetComponent<PathID>(std::string(PathID::kName));
  return path ? std::filesystem::path(path->path).filename().string() : std::string();
}

// Empty text is ruled out first, because all_of holds for an empty range. Taking each character as
// unsigned keeps isdigit within the values it accepts.
bool IsNumber(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// Positions must be equal to the last bit of their value, with no tolerance, and stand in the same
// order. Other vertex data is not compared.
bool SamePart(const geometry::MeshPart& a, const geometry::MeshPart& b) {
  if (a.vertices.size() != b.vertices.size() || a.indices != b.indices) return false;
  for (std::size_t i = 0; i < a.vertices.size(); ++i) {
    const auto p = a.vertices[i].position, q = b.vertices[i].position;
    if (p.x != q.x || p.y != q.y || p.z != q.z) return false;
  }
  return true;
}

// Whether the finest levels of the two models are drawn from the same
// meshes: a copy, as made or as read back from its file.
bool DrawnAlike(const geometry::CMF& a, const geometry::CMF& b) {
  const auto& first = a.GetLodGroups();
  const auto& second = b.GetLodGroups();
  // Both models need the same number of levels, though only the first level of each is compared.
  // Meshes and parts are paired by their place in the lists, so the same parts in another order do
  // not match.
  if (first.empty() || first.size() != second.size()) return false;
  const auto& meshes = first.front().GetMeshes();
  const auto& others = second.front().GetMeshes();
  if (meshes.empty() || meshes.size() != others.size()) return false;
  for (std::size_t m = 0; m < meshes.size(); ++m) {
    const auto& parts = meshes[m].GetParts();
    const auto& otherParts = others[m].GetParts();
    if (!(meshes[m].GetTransform() == others[m].GetTransform()) || parts.size() != otherParts.size()) return false;
    for (std::size_t p = 0; p < parts.size(); ++p) {
      if (!parts[p] || !otherParts[p] || !SamePart(*parts[p], *otherParts[p])) return false;
    }
  }
  return true;
}

}  // namespace

std::string ThingName(const Model& look) {
  AssetManager* assets = AssetManager::Instance();
  std::shared_ptr<Entity> asset;
  if (!assets->GetEntity(look.modelAssetId, look.assetSource, asset) || !asset) return "";
  if (std::string name = PathOf(*asset); !name.empty() && !IsNumber(name)) return AsciiLowerCase(name);
  AssetEntityManager* game = assets->GetGameEntityManager();
  const auto model = assets->GetModelById(look.modelAssetId, look.assetSource);
  if (look.assetSource != AssetManager::kWorldSource || game == nullptr || !model) return "";
  for (const auto& original : game->GetEntitiesWithComponent(std::string(ModelAsset::kName))) {
    if (!original) continue;
    const auto drawn = assets->GetModelById(original->GetId(), AssetManager::kGameSource);
    // The first game model that matches ends the search, even when its own file name turns out
    // empty.
    if (drawn && DrawnAlike(*drawn, *model)) return AsciiLowerCase(PathOf(*original));
  }
  return "";
}

std::string ThingNameOf(RegionManager& regions, uint32_t entityId) {
  std::string name;
  const auto modelBit = static_cast<uint32_t>(regions.typeTable.Bit<Model>());
  TaskManager::Instance().RunTask(
      Task("ThingName", LockSet(modelBit, 0, EntityRegionIdOrZero(regions, entityId)), [&] {
        // Tested inside the task, under the read lock on Model; an entity without one leaves the
        // name empty.
        if ((MaskOf(regions, entityId) & modelBit) == 0) return;
        if (const auto proxy = regions.GetProxy<Model>(entityId)) name = ThingName(proxy->Get<Model>());
      }));
  return name;
}

}  // namespace world
