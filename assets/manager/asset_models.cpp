/*
 * Finds models, materials and items for the asset manager on first use and shares them from then
 * on. A request by id or path looks up the entity in the set of its source, then goes through
 * LoadModelOrNothing, which remembers failures, to LoadModel, which reads the file and fills in
 * shared materials through GetMaterial. The caches are guarded by cacheMutex_, which is held for
 * lookups and insertions but released while a file is read. Two threads may therefore load the
 * same model at once, and the first one stored is kept.
 */
#include <fstream>
#include <sstream>
#include <string_view>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "assets/asset_components.h"
#include "assets/manager/asset_manager.h"
#include "core/debug_log.h"
#include "core/file_error.h"
#include "core/file_names.h"
#include "core/file_read.h"
#include "geometry/binary_io.h"
#include "world/asset_entity_manager.h"

namespace {

// Reads the record from the whole file; throws naming the file when it
// cannot be opened or does not hold a whole record.
template <class Record>
void ReadRecord(std::istream& in, const std::filesystem::path& file, Record& record, const char* what) {
  // Only a FormatError gets the file name added; other exceptions from Read pass through
  // unchanged.
  try {
    record.Read(in);
  } catch (const geometry::FormatError& error) {
    throw std::runtime_error(std::string("the ") + what + " file " + file.string() + " is malformed: " + error.what());
  }
}

template <class Record>
void ReadRecordFile(const std::filesystem::path& file, Record& record, const char* what) {
  std::ifstream in(file, std::ios::in | std::ios::binary);
  if (!in.is_open()) throw std::runtime_error(std::string("cannot open the ") + what + " file " + file.string());
  ReadRecord(in, file, record, what);
}

// The same for a file at a relative path inside a saved folder, never
// reached through a link.
template <class Record>
void ReadRecordFile(const AnchoredFolder& root, std::string_view relative, Record& record, const char* what) {
  AnchoredFolder folder = root;
  std::string name;
  // `name` trails the scan by one component, so a folder is entered only once a further component
  // follows it, and the last one is left as the file name. For "a/b/c.cmf" the loop enters a, then
  // b, and ends with "c.cmf". Empty and "." components are skipped on the way, so "a//./c.cmf"
  // enters just a.
  for (std::size_t start = 0; start <= relative.size();) {
    std::size_t end = relative.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = relative.size();
    if (!name.empty() && name != ".") folder = folder.Child(name);
    name = std::string(relative.substr(start, end - start));
    start = end + 1;
  }
  // The full path serves the error texts alone; the bytes are read through the anchored folder.
  const std::filesystem::path file = folder.PathOf(name);
  std::string bytes;
  int error = 0;
  if (ReadWholeFile(folder, name, bytes, &error) != ReadFileResult::kRead) {
    throw std::runtime_error(std::string("cannot open the ") + what + " file " + file.string() + ": " +
                             DescribeFileError(error));
  }
  std::istringstream in(std::move(bytes), std::ios::in | std::ios::binary);
  ReadRecord(in, file, record, what);
}

}  // namespace

std::shared_ptr<geometry::CMF> AssetManager::GetModelById(int id, int source) {
  if (source != kGameSource && source != kWorldSource) return nullptr;
  std::shared_ptr<Entity> entity;
  if (!GetEntity(id, source, entity)) return nullptr;
  return LoadModelOrNothing(entity, source);
}

bool AssetManager::HoldsModel(std::int32_t id, std::int32_t source) {
  if (source != kGameSource && source != kWorldSource) return false;
  const std::shared_ptr<AssetEntityManager> manager = SetManager(source);
  // Without a set the id cannot be looked up, and the answer is yes; a set that is there can deny
  // the model.
  if (!manager) return true;
  std::shared_ptr<Entity> entity;
  if (!manager->GetEntity(id, entity) || !entity) return false;
  // A path record that cannot be read names no file to load the model from.
  const auto path = entity->GetComponent<PathID>(std::string(PathID::kName));
  return path && !path->path.empty();
}

std::string AssetManager::ModelProblem(std::int32_t id, std::int32_t source) {
  std::shared_ptr<Entity> entity;
  if ((source != kGameSource && source != kWorldSource) || !GetEntity(id, source, entity) || !entity) return "";
  // Calling LoadModel directly tries a model again even if it is marked unloadable, and a failure
  // is returned as text without being shown or remembered.
  try {
    LoadModel(entity, source);
    return "";
  } catch (const std::exception& error) {
    return error.what();
  }
}

std::shared_ptr<geometry::CMF> AssetManager::GetModelByName(const std::string& path, int source) {
  if (source != kGameSource && source != kWorldSource) return nullptr;
  std::shared_ptr<AssetEntityManager> manager = SetManager(source);
  std::shared_ptr<Entity> entity;
  if (!manager || !manager->FindByPath(path, entity)) return nullptr;
  return LoadModelOrNothing(entity, source);
}

std::shared_ptr<geometry::CMF> AssetManager::LoadModelOrNothing(const std::shared_ptr<Entity>& entity, int source) {
  // The source is part of the key because an id is looked up per set: id 7 of the game and id 7 of
  // the world are separate entries. The entity must not be null here.
  const ModelKey key(static_cast<std::uint32_t>(entity->GetId()), source);
  {
    std::lock_guard<std::mutex> guard(cacheMutex_);
    if (unloadableModels_.contains(key)) return nullptr;
  }
  try {
    return LoadModel(entity, source);
  } catch (const std::exception& error) {
    std::lock_guard<std::mutex> guard(cacheMutex_);
    // The insertion succeeds for the first failure alone, so threads that fail on the same model
    // together show one message.
    if (unloadableModels_.insert(key).second) {
      ShowError("Model asset " + std::to_string(key.first) + " of asset set " + std::to_string(source) +
                " cannot be loaded and is left out: " + error.what());
    }
    return nullptr;
  }
}

std::shared_ptr<geometry::CMF> AssetManager::LoadModel(const std::shared_ptr<Entity>& entity, int source) {
  if (!entity) throw std::invalid_argument("AssetManager::LoadModel: no entity");
  const ModelKey key(static_cast<std::uint32_t>(entity->GetId()), source);
  {
    std::lock_guard<std::mutex> guard(cacheMutex_);
    if (auto found = models_.find(key); found != models_.end()) return found->second;
  }

  std::shared_ptr<PathID> pathId = entity->GetComponent<PathID>(std::string(PathID::kName));
  if (!pathId) throw std::runtime_error("model asset " + std::to_string(entity->GetId()) + " has no PathID");
  // This must come before the path is joined to the save folder, as the walk in ReadRecordFile
  // does not itself look for "..".
  if (!IsPathInsideFolder(pathId->path)) {
    throw std::invalid_argument("model asset " + std::to_string(entity->GetId()) + ": path \"" + pathId->path +
                                "\" leaves its asset folder");
  }
  auto model = std::make_shared<geometry::CMF>("");
  ReadRecordFile(SaveFolderOf(source), pathId->path + ".cmf", *model, "model");
  // GetMaterial locks cacheMutex_ itself, so this has to run before the lock below: a std::mutex
  // must not be locked twice by one thread.
  for (auto& [name, material] : model->GetMaterials()) material = GetMaterial(name);

  std::lock_guard<std::mutex> guard(cacheMutex_);
  // If another thread stored the model meanwhile, emplace keeps that one and drops this copy, so
  // callers share one object.
  return models_.emplace(key, std::move(model)).first->second;
}

std::shared_ptr<geometry::Material> AssetManager::GetMaterial(const std::string& name) {
  std::filesystem::path file;
  {
    std::lock_guard<std::mutex> guard(cacheMutex_);
    if (auto found = materials_.find(name); found != materials_.end()) return found->second;
    file = gameFolder_ / (name + ".mat");
  }
  std::error_code error;
  if (!IsPlainEntryName(name)) {
    DebugLog("Material name \"" + name + "\" is not a plain file name; not looked for");
  } else if (std::filesystem::exists(file, error)) {
    auto material = std::make_shared<geometry::Material>("material");
    // A malformed file throws, which fails the whole model being loaded, whereas a missing file
    // falls back to the default material.
    ReadRecordFile(file, *material, "material");
    AddMaterial(material);
    return material;
  } else {
    DebugLog("Material " + name + " could not be found");
  }
  std::lock_guard<std::mutex> guard(cacheMutex_);
  // Indexing creates an empty entry when there is no "default" yet, so the result can be null and
  // callers must allow for it.
  return materials_["default"];
}

void AssetManager::AddMaterial(std::shared_ptr<geometry::Material> material) {
  if (!material) return;
  std::lock_guard<std::mutex> guard(cacheMutex_);
  // An empty entry (left by a lookup of a missing "default") holds no material.
  std::shared_ptr<geometry::Material>& entry = materials_[material->name];
  if (!entry) entry = std::move(material);
}

void AssetManager::SetMaterial(std::shared_ptr<geometry::Material> material) {
  if (!material) return;
  std::lock_guard<std::mutex> guard(cacheMutex_);
  // Unlike AddMaterial, this replaces an entry already there. Models loaded earlier keep the
  // material they were given, since they hold their own pointers.
  materials_[material->name] = std::move(material);
}

std::shared_ptr<Entity> AssetManager::GetItem(const std::string& name) {
  {
    std::lock_guard<std::mutex> guard(cacheMutex_);
    if (auto found = items_.find(name); found != items_.end()) return found->second;
  }
  std::shared_ptr<AssetEntityManager> game = SetManager(kGameSource);
  if (!game) return nullptr;
  // The first entity with a matching item name wins and is cached. A name that is not found is not
  // remembered, so asking for it again repeats the scan.
  for (const std::shared_ptr<Entity>& entity : game->GetEntitiesWithComponent(std::string(Item::kName))) {
    std::shared_ptr<Item> item = entity->GetComponent<Item>(std::string(Item::kName));
    if (!item || item->name != name) continue;
    std::lock_guard<std::mutex> guard(cacheMutex_);
    return items_.emplace(name, entity).first->second;
  }
  return nullptr;
}
