// What start-up reaches for in the game's asset folder, checked up front so a
// player with a damaged installation is told which files are missing.

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "assets/asset_components.h"
#include "assets/manager/asset_manager.h"
#include "assets/manager/preset_effects.h"
#include "core/file_names.h"
#include "world/asset_entity_manager.h"

const std::vector<PresetEffect>& PresetEffects() {
  static const std::vector<PresetEffect> presets = {
      {"Terrain", {"dirt", "grass", "stone", "snow"}},
      {"Water", {"water"}},
      {"Wood", {"wood"}},
      {"Test", {"test"}},
  };
  return presets;
}

std::vector<std::string> AssetManager::MissingGameAssetFiles() {
  std::vector<std::string> wanted;
  for (const PresetEffect& preset : PresetEffects()) {
    wanted.push_back(preset.name + ".frag");
    for (const std::string& texture : preset.textures) wanted.push_back(texture + ".DDS");
  }
  // The font every size falls back to.
  wanted.push_back("impact_16.spritefont");
  if (AssetEntityManager* assets = GetGameEntityManager()) {
    for (const std::shared_ptr<Entity>& model : assets->GetEntitiesWithComponent(std::string(ModelAsset::kName))) {
      const auto path = model->GetComponent<PathID>(std::string(PathID::kName));
      // A path that leaves the folder is refused when the model loads.
      if (path && IsPathInsideFolder(path->path)) wanted.push_back(path->path + ".cmf");
    }
  }

  const std::filesystem::path folder = GetAssetsFolder();
  std::vector<std::string> missing;
  for (const std::string& name : wanted) {
    std::error_code error;
    const bool present = std::filesystem::is_regular_file(folder / name, error);
    if (!present && std::find(missing.begin(), missing.end(), name) == missing.end()) missing.push_back(name);
  }
  return missing;
}
