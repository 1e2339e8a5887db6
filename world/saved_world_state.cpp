#include <cstdint>
#include <exception>
#include <string>
#include <system_error>

#include "core/file_read.h"
#include "core/json_parser.h"
#include "world/world_loading.h"

namespace world {

namespace {

// Written by every save of a world with its terrain (the terrain system's
// height map, which a new world saves before anything else).
constexpr const char* kTerrainMapFile = "Assets/terrain.map";
constexpr const char* kEntityTableFile = "Component/entity.index";
constexpr const char* kTerrainAssetName = "terrain";

bool IsFile(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error));
}

// Whether the world's asset set names the terrain's height map: its path
// record ("PathID/<id>.dat", {"Path":"terrain"}) is written with the map.
bool ListsTerrainAsset(const std::filesystem::path& pathRecords) {
  constexpr std::uintmax_t kLargestRecord = 4096;
  std::error_code error;
  std::filesystem::directory_iterator entries(pathRecords, error);
  if (error) return false;
  for (const auto& entry : entries) {
    std::error_code sizeError;
    if (!IsFile(entry.path()) || entry.path().extension() != ".dat" ||
        entry.file_size(sizeError) > kLargestRecord || sizeError)
      continue;
    std::string bytes;
    if (ReadWholeFile(entry.path(), bytes) != ReadFileResult::kRead) continue;
    try {
      if (JsonParser::Unquote(JsonParser(bytes).Get("Path").text) == kTerrainAssetName) return true;
    } catch (const std::exception&) {
      // A damaged record names nothing.
    }
  }
  return false;
}

}  // namespace

SavedWorldCheck CheckSavedWorld(const std::filesystem::path& worldFolder) {
  std::error_code error;
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(worldFolder, error))) return {};
  // The marker first: an unfinished world may lack any of the others.
  const std::filesystem::path unfinished = worldFolder / kUnfinishedWorldFile;
  if (std::filesystem::exists(std::filesystem::symlink_status(unfinished, error)))
    return {SavedWorldState::kUnfinished, unfinished};
  if (!IsFile(worldFolder / kEntityTableFile)) return {SavedWorldState::kDamaged, worldFolder / kEntityTableFile};
  // Without its height map a world with terrain would load as open ocean.
  if (ListsTerrainAsset(worldFolder / "Assets" / "PathID") && !IsFile(worldFolder / kTerrainMapFile))
    return {SavedWorldState::kDamaged, worldFolder / kTerrainMapFile};
  return {SavedWorldState::kComplete, {}};
}

std::string DescribeSavedWorld(const std::string& name, const SavedWorldCheck& check) {
  switch (check.state) {
    case SavedWorldState::kMissing:
      return "There is no saved world named \"" + name + "\"";
    case SavedWorldState::kUnfinished:
      return "\"" + name + "\" is unfinished, its first save never completed: " + check.file.string();
    case SavedWorldState::kDamaged:
      return "\"" + name + "\" is damaged, missing " + check.file.string();
    case SavedWorldState::kComplete:
      break;
  }
  return {};
}

}  // namespace world
