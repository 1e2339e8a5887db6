/*
 * Holds the state the asset code shares and the small queries on it. Instance makes the
 * process-wide manager and installs it as the source of materials, effects and densities for the
 * world and geometry code. SetManager, FolderOf and SaveFolderOf lock cacheMutex_, copy out what
 * is asked for and let go, so callers work without the lock; code already holding that mutex must
 * not call them. SetDevice changes the device and its factories together and drops what was made
 * for another device.
 */
#include "assets/manager/asset_manager.h"

#include <stdexcept>
#include <utility>

#include "assets/asset_components.h"
#include "geometry/density_lookup.h"
#include "geometry/material_lookup.h"
#include "tools/converter/model_converter.h"
#include "world/asset_entity_manager.h"

AssetManager* AssetManager::Instance() {
  // The language runs this initializer once even if several threads arrive together, and none gets
  // the pointer before the lookups are installed. As the object is never deleted, the pointer they
  // capture stays valid.
  static AssetManager* const instance = [] {
    auto* created = new AssetManager();
    world::SetWorldAssetSet(created);
    geometry::SetMaterialLookup([created](const std::string& name) { return created->GetMaterial(name); });
    geometry::SetEffectFactoryLookup([created] { return created->GetEffectFactory(); });
    geometry::SetDensityLookup([created](const std::string& path) { return created->GetMaterialDensity(path); });
    return created;
  }();
  return instance;
}

AssetManager::AssetManager() : converter_(std::make_shared<ModelConverter>()) {}

AssetManager::~AssetManager() = default;

void AssetManager::SetDevice(std::shared_ptr<platform::gfx::Device> device,
                             std::shared_ptr<platform::gfx::AssetFactory> factory) {
  // Made before anything changes, so a failure leaves the manager as it was.
  // Shaders sit beside the game's assets; the working folder's "Assets" serves
  // only before those are known, so a caller in another folder still finds them.
  const std::filesystem::path shaderFolder = gameFolder_.empty() ? std::filesystem::path("Assets") : gameFolder_;
  std::shared_ptr<platform::gfx::EffectFactory> effectFactory =
      factory ? factory->CreateEffectFactory(shaderFolder) : nullptr;
  std::lock_guard<std::mutex> guard(cacheMutex_);
  // Must compare before device_ is overwritten. The same device handed over again keeps its
  // textures and effects, though both factories are still replaced.
  if (device != device_) DropDeviceObjects();
  device_ = std::move(device);
  factory_ = std::move(factory);
  effectFactory_ = std::move(effectFactory);
}

std::shared_ptr<platform::gfx::Device> AssetManager::GetDevice() const {
  std::lock_guard<std::mutex> guard(cacheMutex_);
  return device_;
}

// Takes no lock, so the caller must hold cacheMutex_. Models stay cached and are only told to
// release their device side; materials are not touched.
void AssetManager::DropDeviceObjects() {
  textures_.clear();
  textureResources_.clear();
  effects_.clear();
  inputLayouts_.clear();
  fonts_.clear();
  for (auto& [key, model] : models_) model->ReleaseModels();
}

platform::gfx::EffectFactory* AssetManager::GetEffectFactory() const {
  std::lock_guard<std::mutex> guard(cacheMutex_);
  return effectFactory_.get();
}

// The raw pointer holds no share in the set, so it must not be kept across a reload. Code that
// needs the set to stay uses SetManager.
AssetEntityManager* AssetManager::GetGameEntityManager() const { return SetManager(kGameSource).get(); }

AssetEntityManager* AssetManager::GetWorldEntityManager() const { return SetManager(kWorldSource).get(); }

std::shared_ptr<AssetEntityManager> AssetManager::SetManager(int source) const {
  std::lock_guard<std::mutex> guard(cacheMutex_);
  // Any source but the game's gives the world set, so source 7 does too. AddModel therefore checks
  // the number itself, while FolderOf answers an unknown source with an empty path.
  return source == kGameSource ? gameAssets_ : worldAssets_;
}

std::filesystem::path AssetManager::FolderOf(int source) const {
  std::lock_guard<std::mutex> guard(cacheMutex_);
  if (source == kGameSource) return gameFolder_;
  if (source == kWorldSource) return worldFolder_;
  return {};
}

AnchoredFolder AssetManager::SaveFolderOf(int source) const {
  std::lock_guard<std::mutex> guard(cacheMutex_);
  // The world's folder is handed out as LoadWorldAssets received it; the game's is anchored anew
  // at each call.
  if (source == kWorldSource) return worldSaveFolder_;
  return AnchoredFolder(source == kGameSource ? gameFolder_ : std::filesystem::path("."));
}

std::filesystem::path AssetManager::GetAssetsFolder() const { return FolderOf(kGameSource); }

std::filesystem::path AssetManager::GetAssetPath(const std::string& name, int source,
                                                 const std::string& extension) const {
  // The extension is appended as text, so "a.b" with ".map" gives "a.b.map". An absolute name
  // would replace the folder, which is why the height map methods check names first.
  return FolderOf(source) / (name + extension);
}

bool AssetManager::FindAssetByPath(AssetEntityManager& manager, const std::string& path,
                                   std::shared_ptr<Entity>& out) {
  return manager.FindByPath(path, out);
}

std::optional<double> AssetManager::GetMaterialDensity(const std::string& path) {
  AssetEntityManager* games = GetGameEntityManager();
  std::shared_ptr<Entity> entity;
  if (games == nullptr || !FindAssetByPath(*games, path, entity) || !entity) return std::nullopt;
  std::shared_ptr<MaterialAsset> material = entity->GetComponent<MaterialAsset>(std::string(MaterialAsset::kName));
  if (!material) return std::nullopt;
  return material->density;
}

bool AssetManager::GetEntity(const int& id, const int& source, std::shared_ptr<Entity>& out) {
  std::shared_ptr<AssetEntityManager> manager = SetManager(source == kGameSource ? kGameSource : kWorldSource);
  if (!manager) {
    // Cleared so that a caller reusing its variable does not go on with an entity from an earlier
    // call.
    out.reset();
    return false;
  }
  return manager->GetEntity(id, out);
}

MeshVertex AssetManager::MakeVertex(platform::math::float3 position, platform::math::float3 normal,
                                    platform::math::float2 textureCoordinate) {
  MeshVertex vertex;
  vertex.position = position;
  vertex.normal = normal;
  // Tangent and color are not parameters; they start at zero for the caller to fill in if needed.
  vertex.tangent = {0, 0, 0, 0};
  vertex.color = PackColor(0, 0, 0, 0);
  vertex.textureCoordinate = textureCoordinate;
  return vertex;
}
