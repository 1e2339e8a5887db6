/*
 * Builds the entity manager of an asset folder on top of the persistent one and looks assets up by
 * path. FindByPath tries the cache, checks a hit against the entity's present path, and otherwise
 * searches the entities that have a PathID. Cached pointers keep their entities alive, so
 * releasing unused ones must empty the cache first.
 */
#include "world/asset_entity_manager.h"

#include <utility>

#include "assets/asset_components.h"

// For example, "textures/stone.diffuse.png" gives "stone", and ".png" gives an empty text.
std::string StripExtensions(const std::filesystem::path& path) {
  const std::u8string name = path.filename().u8string();
  std::string text(name.begin(), name.end());
  return text.substr(0, text.find('.'));
}

AssetEntityManager::AssetEntityManager(std::filesystem::path folder)
    : AssetEntityManager(AnchoredFolder(std::move(folder))) {}

AssetEntityManager::AssetEntityManager(AnchoredFolder folder) : PersistenceEntityManager(std::move(folder)) {
  // Each new kind takes the next free bit, so PathID, third here, gets 4; a kind inserted higher
  // up would shift those after it.
  RegisterComponentFactory([] { return new ModelAsset(1, 1, ""); });
  RegisterComponentFactory([] { return new CollisionAsset(); });
  RegisterComponentFactory([] { return new PathID(); });
  RegisterComponentFactory([] { return new Item(); });
  RegisterComponentFactory([] { return new HeightMapAsset(); });
  RegisterComponentFactory([] { return new NormalMapAsset(); });
  RegisterComponentFactory([] { return new Resource(); });
  RegisterComponentFactory([] { return new Construct(); });
  RegisterComponentFactory([] { return new MaterialAsset(); });
}

bool AssetEntityManager::HoldsPath(Entity& entity, std::uint32_t pathTypeId, const std::string& path) {
  if (entity.IsDeleted()) return false;
  std::shared_ptr<PathID> pathId = entity.GetComponent<PathID>(pathTypeId);
  return pathId && pathId->path == path;
}

bool AssetEntityManager::FindByPath(std::string path, std::shared_ptr<Entity>& out) {
  const std::uint32_t pathTypeId = GetComponentTypeId(PathID::kName);
  std::shared_ptr<Entity> cached;
  {
    std::lock_guard<std::mutex> guard(lock);
    auto found = pathCache.find(path);
    if (found != pathCache.end()) cached = found->second;
  }
  if (cached) {
    if (HoldsPath(*cached, pathTypeId, path)) {
      out = cached;
      return true;
    }
    // Destroyed or renamed since it was found: search again.
    std::lock_guard<std::mutex> guard(lock);
    auto found = pathCache.find(path);
    // Between the two locks another thread may have cached a different entity for this path, and
    // that one must stay.
    if (found != pathCache.end() && found->second == cached) pathCache.erase(found);
  }

  // GetEntitiesWithComponent takes the same non-recursive lock, so the search must start without
  // it.
  for (const std::shared_ptr<Entity>& candidate : GetEntitiesWithComponent(pathTypeId)) {
    if (!HoldsPath(*candidate, pathTypeId, path)) continue;
    out = candidate;
    std::lock_guard<std::mutex> guard(lock);
    pathCache.emplace(std::move(path), candidate);
    return true;
  }
  return false;
}

std::shared_ptr<Entity> AssetEntityManager::CreateAsset(std::string path) {
  std::shared_ptr<Entity> entity = CreateEntity();
  if (path.empty()) path = std::to_string(entity->GetId());
  entity->AdoptComponent(new PathID(std::move(path)));
  return entity;
}

void AssetEntityManager::ReleaseUnusedEntities() {
  std::map<std::string, std::shared_ptr<Entity>> dropped;
  {
    std::lock_guard<std::mutex> guard(lock);
    dropped.swap(pathCache);
  }
  // These pointers count as users: if they lived on through the next call, their entities would
  // not be released.
  dropped.clear();
  PersistenceEntityManager::ReleaseUnusedEntities();
}
