#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "world/persistence_entity_manager.h"

// The entity manager of an asset folder: registers the nine asset component
// kinds (their order fixes the type ids: ModelAsset 1 ... MaterialAsset 256)
// and finds assets by their PathID path, remembering what it found.
// The asset path of a source file: its file name up to, and without, its
// first '.' (the whole name when it has none), as UTF-8 text.
std::string StripExtensions(const std::filesystem::path& path);

class AssetEntityManager : public PersistenceEntityManager {
 public:
  explicit AssetEntityManager(std::filesystem::path folder);
  explicit AssetEntityManager(AnchoredFolder folder);

  // The asset whose PathID path equals `path` byte for byte; `out` is left
  // as it was when there is none.
  bool FindByPath(std::string path, std::shared_ptr<Entity>& out);

  // A new entity (freed ids first) with a PathID of `path`, or of the new
  // id's decimal text when `path` is empty.
  std::shared_ptr<Entity> CreateAsset(std::string path);

  // Also forgets the remembered paths, so that assets only they held go too.
  void ReleaseUnusedEntities() override;

 private:
  static bool HoldsPath(Entity& entity, std::uint32_t pathTypeId, const std::string& path);

  std::map<std::string, std::shared_ptr<Entity>> pathCache;  // guarded by `lock`
};
