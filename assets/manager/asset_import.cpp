#include <exception>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "assets/manager/asset_manager.h"
#include "core/debug_log.h"
#include "core/file_names.h"
#include "tools/converter/model_converter.h"
#include "world/asset_entity_manager.h"

namespace {

bool IsModelSource(const std::filesystem::path& file) {
  const std::string extension = file.extension().string();
  return extension == ".zev" || extension == ".ZEV";
}

// The same file whichever separators the two paths use.
bool SamePath(const std::filesystem::path& a, const std::filesystem::path& b) {
  return a.lexically_normal().generic_string() == b.lexically_normal().generic_string();
}

}  // namespace

void AssetManager::LoadGameAssets(const std::filesystem::path& folder) {
  auto manager = std::make_shared<AssetEntityManager>(folder);
  {
    std::lock_guard<std::mutex> guard(cacheMutex_);
    gameFolder_ = folder;
    gameAssets_ = std::move(manager);
    std::erase_if(unloadableModels_, [](const ModelKey& key) { return key.second == kGameSource; });
  }
  ImportModels();
}

void AssetManager::LoadWorldAssets(const AnchoredFolder& folder) {
  auto manager = std::make_shared<AssetEntityManager>(folder);
  std::lock_guard<std::mutex> guard(cacheMutex_);
  worldFolder_ = folder.GetPath();
  worldSaveFolder_ = folder;
  worldAssets_ = std::move(manager);
  DropWorldModels();
}

void AssetManager::LoadWorldAssets(const std::filesystem::path& folder) { LoadWorldAssets(AnchoredFolder(folder)); }

void AssetManager::SaveWorldAssets() {
  std::shared_ptr<AssetEntityManager> world = SetManager(kWorldSource);
  if (world && !world->Save()) ShowError("The world's assets were not all saved");
}

void AssetManager::UnloadWorldAssets() {
  std::shared_ptr<AssetEntityManager> released;  // destroyed after the guard is let go
  std::lock_guard<std::mutex> guard(cacheMutex_);
  released = std::move(worldAssets_);
  DropWorldModels();
}

void AssetManager::DropWorldModels() {
  std::erase_if(models_, [](const auto& entry) { return entry.first.second == kWorldSource; });
  std::erase_if(unloadableModels_, [](const ModelKey& key) { return key.second == kWorldSource; });
}

void AssetManager::SetModelConverter(std::shared_ptr<ModelConverter> converter) {
  std::lock_guard<std::mutex> guard(cacheMutex_);
  converter_ = converter ? std::move(converter) : std::make_shared<ModelConverter>();
}

void AssetManager::ImportModels() {
  {
    std::lock_guard<std::mutex> guard(cacheMutex_);
    modelSourceProblems_.clear();
  }
  const std::filesystem::path models = GetAssetsFolder() / "Models";
  if (!std::filesystem::exists(models)) return;

  std::vector<std::filesystem::path> sources;
  const std::filesystem::path materials = models / "materials.zev";
  if (std::filesystem::exists(materials)) sources.push_back(materials);
  for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(models)) {
    const std::filesystem::path& file = entry.path();
    if (file.has_extension() && IsModelSource(file) && !SamePath(file, materials)) sources.push_back(file);
  }

  for (const std::filesystem::path& source : sources) {
    try {
      ImportModel(source);
    } catch (const std::exception& error) {
      ShowError("Model source " + source.string() + " was not converted: " + error.what());
      std::lock_guard<std::mutex> guard(cacheMutex_);
      modelSourceProblems_.push_back("model source " + source.filename().string() + " was not converted: " +
                                     error.what());
    }
  }
  std::shared_ptr<AssetEntityManager> game = SetManager(kGameSource);
  if (game && !game->Save()) ShowError("The game's assets were not all saved");
}

void AssetManager::ImportModel(const std::filesystem::path& file) {
  std::shared_ptr<ModelConverter> converter;
  {
    std::lock_guard<std::mutex> guard(cacheMutex_);
    converter = converter_;
  }
  std::shared_ptr<geometry::CMF> model = converter->ImportZev(file, GetGameEntityManager());
  if (!model) return;
  for (const std::string& note : converter->TakeConversionNotes(model->GetName())) {
    ShowError("Model source " + file.string() + ": " + note);
    std::lock_guard<std::mutex> guard(cacheMutex_);
    modelSourceProblems_.push_back("model source " + file.filename().string() + ": " + note);
  }
  converter->WriteConvertedModel(*model, GetAssetsFolder());
}

std::vector<std::string> AssetManager::GetModelSourceProblems() const {
  std::lock_guard<std::mutex> guard(cacheMutex_);
  return modelSourceProblems_;
}

int AssetManager::AddModel(std::shared_ptr<geometry::CMF> model, int source) {
  std::lock_guard<std::mutex> addGuard(mutex_);
  if (!model) throw std::invalid_argument("AssetManager::AddModel: no model");
  if (source != kGameSource && source != kWorldSource) {
    throw std::invalid_argument("AssetManager::AddModel: no asset source " + std::to_string(source));
  }
  if (!model->GetName().empty() && !IsPlainEntryName(model->GetName())) {
    throw std::invalid_argument("model name \"" + model->GetName() + "\" is not a plain file name");
  }
  std::shared_ptr<AssetEntityManager> manager = SetManager(source);
  if (!manager) throw std::logic_error("AssetManager::AddModel: the asset set of source " + std::to_string(source) +
                                       " is not loaded");

  std::shared_ptr<Entity> entity = manager->CreateAsset(model->GetName());
  if (model->GetName().empty()) model->SetName(std::to_string(entity->GetId()));
  try {
    ModelConverter::WriteModelFiles(*model, SaveFolderOf(source));
    // Entities saved later refer to the id: it must be on disk before it is
    // handed out, or a crash would leave them without their model and the
    // id free for another one.
    if (!manager->SaveEntity(entity)) {
      throw std::runtime_error("model \"" + model->GetName() + "\": its asset entity could not be saved");
    }
  } catch (...) {
    manager->DestroyEntity(entity);
    throw;
  }
  {
    // A new entity's id may be a freed one whose old model is still cached.
    std::lock_guard<std::mutex> guard(cacheMutex_);
    const ModelKey key(static_cast<std::uint32_t>(entity->GetId()), source);
    models_.insert_or_assign(key, model);
    unloadableModels_.erase(key);
  }
  return entity->GetId();
}
