#pragma once

#include <filesystem>
#include <memory>

#include "platform/gfx/device.h"

// The process-wide owner of the game's and the loaded world's assets.
// For now it keeps the asset folder and the device; models, materials,
// textures, fonts, effects and the asset entity managers arrive with the
// asset code.
class AssetManager {
 public:
  // Created on first use and never destroyed.
  static AssetManager* Instance();

  // Makes `folder` the game's asset folder. A missing folder is reported by
  // path; the game runs on without assets.
  void LoadGameAssets(const std::filesystem::path& folder);
  const std::filesystem::path& GetAssetsFolder() const { return gameFolder_; }

  // Keeps the device (replacing an earlier one, also after a lost device).
  void SetDevice(std::shared_ptr<platform::gfx::Device> device);
  const std::shared_ptr<platform::gfx::Device>& GetDevice() const { return device_; }

  // Loads the preset effects through the kept device; the context is only
  // used during the call.
  void LoadEffects(std::shared_ptr<platform::gfx::DeviceContext> context);
  void LoadPresetEffects();

  // Drops the loaded world's assets, if any.
  void UnloadWorldAssets();

 private:
  AssetManager() = default;

  std::shared_ptr<platform::gfx::Device> device_;
  std::filesystem::path gameFolder_;
};
