#pragma once

// The game's start-up over an asset folder, as the game installs its
// converter, without the rest of the game.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "assets/manager/asset_manager.h"
#include "tools/converter/zev/zev_model_converter.h"

namespace converter_test {

// Converts and writes the folder's model sources; the problems the menu
// would list.
inline std::vector<std::string> StartUpProblems(const std::filesystem::path& assets) {
  AssetManager manager;
  auto converter = std::make_shared<ZevModelConverter>(assets);
  converter->SetDumpOutput({});
  manager.SetModelConverter(converter);
  manager.LoadGameAssets(assets);
  return manager.GetModelSourceProblems();
}

}  // namespace converter_test
