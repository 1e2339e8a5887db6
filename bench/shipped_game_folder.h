#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

#include "assets/manager/asset_manager.h"
#include "core/event_bus.h"
#include "core/event_ids.h"
#include "platform/gfx/null_device.h"
#include "tools/converter/zev/zev_model_converter.h"
#include "world/world.h"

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

// New World in such a folder: the world `name` generated from `seed` into
// "Saves" and closed (saved), its assets let go.
inline void GenerateShippedWorld(const std::filesystem::path& folder, const std::string& name, std::int32_t seed) {
  EventBus::NextWorldGeneration();
  {
    auto generated = std::make_unique<World>(folder / "Saves", name, folder / "Template");
    generated->Create(seed, {});
    if (!generated->IsGeneratedWhole()) throw std::runtime_error("the world was not generated whole");
  }
  AssetManager::Instance()->UnloadWorldAssets();
}

// Continue on such a folder without a picture: the saved world loaded on a
// recording device, told the game's output size and running.
inline std::unique_ptr<World> OpenShippedWorld(const std::filesystem::path& folder, const std::string& name,
                                               std::int32_t width, std::int32_t height) {
  EventBus::NextWorldGeneration();
  auto world = std::make_unique<World>(folder / "Saves", name, folder / "Template");
  auto device = platform::gfx::CreateNullDevice();
  if (!world->Load(device, device->GetImmediateContext())) throw std::runtime_error("the world did not load");
  EventBus::Raise<std::int32_t, std::int32_t>(event_id::OutputSize, width, height);
  EventBus::Raise<>(event_id::Resume);
  world->Resume();
  return world;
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
