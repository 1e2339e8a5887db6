/*
 * Keeps the game's asset folder and graphics device in one shared manager. LoadEffects leads to
 * LoadPresetEffects, which does nothing here.
 */
#include "assets/asset_manager.h"

#include <system_error>
#include <utility>

#include "core/debug_log.h"

AssetManager* AssetManager::Instance() {
  static AssetManager* const instance = new AssetManager();
  return instance;
}

void AssetManager::LoadGameAssets(const std::filesystem::path& folder) {
  // Stored before the check, so GetAssetsFolder returns the folder even when it is missing; the
  // error_code overloads report failure without throwing.
  gameFolder_ = folder;
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) {
    DebugLog("asset folder not found: " + std::filesystem::absolute(folder, error).string());
  }
}

void AssetManager::SetDevice(std::shared_ptr<platform::gfx::Device> device) { device_ = std::move(device); }

void AssetManager::LoadEffects(std::shared_ptr<platform::gfx::DeviceContext> context) {
  (void)context;
  LoadPresetEffects();
}

void AssetManager::LoadPresetEffects() {
  // The effects and their shaders arrive with the render code.
}

void AssetManager::UnloadWorldAssets() {
  // No world asset set exists yet.
}
