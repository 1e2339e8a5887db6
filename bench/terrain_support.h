#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "assets/manager/asset_manager.h"
#include "core/task_manager.h"
#include "world/world.h"

namespace terrain_bench {

// One fixture per size for the whole run: building a world is far slower
// than what the benchmarks time, and fixtures are never torn down mid-run.
template <typename Fixture>
Fixture& SharedFixture(int size) {
  static std::map<int, Fixture*> fixtures;
  auto& fixture = fixtures[size];
  if (fixture == nullptr) fixture = new Fixture(size);
  return *fixture;
}

// The temporary folders of the run, removed when the program ends: the
// shared fixtures that hold them are never torn down.
class FoldersRemovedAtExit {
 public:
  static void Add(const std::filesystem::path& folder) {
    static FoldersRemovedAtExit folders;
    folders.paths.push_back(folder);
  }
  ~FoldersRemovedAtExit() {
    std::error_code ignored;
    for (const auto& path : paths) std::filesystem::remove_all(path, ignored);
  }

 private:
  std::vector<std::filesystem::path> paths;
};

// A world of the given widths in a temporary folder, its configuration set
// up and its terrain system configured; removed afterwards.
struct WorldFolder {
  WorldFolder(int width, int regionWidth, const std::string& terrainConfig) {
    TaskManager::Instance();
    AssetManager::Instance();
    std::string pattern = (std::filesystem::temp_directory_path() / "terrain_bench_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    folder = pattern;
    FoldersRemovedAtExit::Add(folder);
    std::filesystem::create_directories(folder / "Template" / "System");
    std::ofstream(folder / "Template" / "world.json")
        << "{\"width\": " << width << ", \"regionWidth\": " << regionWidth << ", \"loadRange\": 1}";
    std::ofstream(folder / "Template" / "System" / "TerrainSystem.json") << terrainConfig;
    world = std::make_unique<World>(folder / "Saves", "Bench", folder / "Template");
    world->ReadConfig();
  }
  ~WorldFolder() {
    world.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  std::filesystem::path folder;
  std::unique_ptr<World> world;
};

}  // namespace terrain_bench
