#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

#include "assets/manager/asset_manager.h"
#include "tools/converter/zev/zev_model_converter.h"

namespace bench_support {

// A new temporary folder (its name starts with `stem`) holding a copy of the
// shipped assets in "Assets" and of the world template New World copies in
// "Template".
inline std::filesystem::path MakeShippedGameFolder(const std::string& stem) {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / (stem + "_XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
  const fs::path folder = pattern;
  const fs::path data = PROJECT_DATA_DIR;
  fs::copy(data / "Assets", folder / "Assets", fs::copy_options::recursive);
  fs::copy(data / "Config" / "World", folder / "Template", fs::copy_options::recursive);
  return folder;
}

// The game's start-up on such a folder: the model sources become model files
// and the game's assets load.
inline void LoadShippedAssets(const std::filesystem::path& folder) {
  auto converter = std::make_shared<ZevModelConverter>(folder / "Assets");
  converter->SetDumpOutput({});
  AssetManager::Instance()->SetModelConverter(converter);
  AssetManager::Instance()->LoadGameAssets(folder / "Assets");
}

// One T for the whole run, made on first use and never destroyed (the
// world's threads may outlive main); only its `folder` goes at exit.
template <typename T>
T& KeptForTheRun() {
  static T* kept = nullptr;
  if (kept == nullptr) {
    kept = new T();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(kept->folder, ignored);
    });
  }
  return *kept;
}

}  // namespace bench_support
