#include "world/world.h"

#include <errno.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "core/anchored_folder.h"
#include "core/file_error.h"
#include "core/file_read.h"
#include "core/file_replace.h"
#include "core/json_shape.h"
#include "render/render_system.h"
#include "world/agents/neural_net_format.h"
#include "world/entity_id_table.h"
#include "world/region_manager.h"
#include "world/save_commit.h"
#include "world/save_leftovers.h"
#include "world/world_assets.h"
#include "world/world_name.h"
#include "world/world_system_factory.h"

namespace {

constexpr const char* kWorldConfigFile = "world.json";

struct WorldSettings {
  JsonParser config;
  int32_t width = 0;
  int32_t regionWidth = 0;
  float loadRange = 0;
  bool preSimulation = false;
};

float ReadLoadRange(const JsonParser& config) {
  std::istringstream in(JsonParser::Unquote(config.Get("loadRange").text));
  float value = 0;
  in >> std::boolalpha >> value;
  return in.fail() ? 0.0f : value;
}

// Checks the text of "world.json" so that a configuration without a usable
// grid is refused before anything on disk changes.
WorldSettings CheckWorldSettings(const std::string& text, const std::filesystem::path& file) {
  // The lenient reader would take any bytes for an object without keys.
  const JsonShape shape = CheckJsonShape(text);
  if (shape.kind == JsonShape::Kind::Blank)
    throw std::invalid_argument("the world configuration \"" + file.string() + "\" is empty");
  if (shape.kind == JsonShape::Kind::Broken)
    throw std::invalid_argument("the world configuration \"" + file.string() + "\" is not JSON (" + shape.problem + ")");
  WorldSettings settings;
  settings.config = JsonParser(text);
  settings.width = settings.config.Get("width").Get<int32_t>();
  settings.regionWidth = settings.config.Get("regionWidth").Get<int32_t>();
  settings.preSimulation = settings.config.Get("preSimulation").Get<bool>();
  settings.loadRange = ReadLoadRange(settings.config);

  const std::string where = " in \"" + file.string() + "\"";
  if (settings.width <= 0) {
    throw std::invalid_argument("\"width\" must be a positive number of world units" + where + ", not " +
                                std::to_string(settings.width));
  }
  if (settings.regionWidth <= 0) {
    throw std::invalid_argument("\"regionWidth\" must be a positive number of world units" + where + ", not " +
                                std::to_string(settings.regionWidth));
  }
  if (settings.regionWidth > settings.width) {
    throw std::invalid_argument("\"regionWidth\" " + std::to_string(settings.regionWidth) +
                                " is larger than \"width\" " + std::to_string(settings.width) + where +
                                ", so the world holds no region");
  }
  EntityIdTable::CheckRegionsPerSide(static_cast<uint32_t>(settings.width / settings.regionWidth));
  return settings;
}

[[noreturn]] void RefuseMissingSettings(const std::filesystem::path& file) {
  throw std::invalid_argument("world configuration \"" + file.string() + "\" is missing or cannot be read");
}

// "world.json" of the template, a folder the game chose.
WorldSettings ReadTemplateSettings(const std::filesystem::path& folder) {
  const std::filesystem::path file = folder / kWorldConfigFile;
  std::string text;
  if (ReadWholeFile(file, text) != ReadFileResult::kRead) RefuseMissingSettings(file);
  return CheckWorldSettings(text, file);
}

// "world.json" of the world's own "Config", never through a link.
WorldSettings ReadSavedSettings(const AnchoredFolder& folder) {
  std::string text;
  if (ReadWholeFile(folder, kWorldConfigFile, text) != ReadFileResult::kRead) {
    RefuseMissingSettings(folder.PathOf(kWorldConfigFile));
  }
  return CheckWorldSettings(text, folder.PathOf(kWorldConfigFile));
}

// A folder of the saved world that a link, a file or anything else but a
// folder stands in for is damage: the world is not opened over it.
[[noreturn]] void RefuseDamagedFolder(const AnchoredFolder& folder, int error) {
  throw std::runtime_error("the saved world is damaged: \"" + folder.GetPath().string() +
                           "\" cannot be used as its folder: " + DescribeFileError(error));
}

std::filesystem::path ParentOf(const std::filesystem::path& path) {
  return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

// Makes the folder and its missing parents; each new folder's entry is
// flushed, so that files saved in it later cannot lose their way in a crash.
void CreateFolder(const std::filesystem::path& path) {
  std::vector<std::filesystem::path> missing;
  std::error_code error;
  for (std::filesystem::path at = path; !at.empty() && !std::filesystem::exists(at, error); at = at.parent_path()) {
    missing.push_back(at);
    if (at == at.parent_path()) break;
  }
  std::filesystem::create_directories(path, error);
  if (error) throw std::filesystem::filesystem_error("create_directories", path, error);
  for (auto made = missing.rbegin(); made != missing.rend(); ++made) SyncFolder(ParentOf(*made));
}

// Makes a folder of the saved world (one level) unless it is there.
void CreateSavedFolder(const AnchoredFolder& folder) {
  int error = 0;
  if (folder.Create(&error)) return;
  if (error == ELOOP || error == ENOTDIR || error == EEXIST) RefuseDamagedFolder(folder, error);
  throw std::filesystem::filesystem_error("create_directories", folder.GetPath(),
                                          std::error_code(error, std::generic_category()));
}

// Copies into a scratch folder beside the target and renames it into place,
// so an interrupted copy never leaves a partial "Config" that later reads
// would take for the world's own.
void CopyTemplate(const std::filesystem::path& from, const std::filesystem::path& to) {
  const std::filesystem::path partial = to.parent_path() / (to.filename().string() + ".partial");
  std::error_code error;
  std::filesystem::remove_all(partial, error);
  if (!error) std::filesystem::copy(from, partial, std::filesystem::copy_options::recursive, error);
  if (!error) std::filesystem::rename(partial, to, error);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove_all(partial, ignored);
    throw std::filesystem::filesystem_error("copy", from, to, error);
  }
  SyncFolder(ParentOf(to));
}

}  // namespace

World::World(std::filesystem::path baseFolder, std::string worldName, std::filesystem::path templateConfig)
    : templateFolder(std::move(templateConfig)), name(std::move(worldName)) {
  world::CheckWorldName(name);
  folder = std::move(baseFolder) / name;
}

AnchoredFolder World::GetSaveFolder() const { return AnchoredFolder(folder.parent_path()).Child(name); }

void World::ReadConfig() {
  // The saves folder is the game's own; below it nothing is reached through a link.
  const AnchoredFolder saves(folder.parent_path());
  const AnchoredFolder saved = GetSaveFolder();
  const AnchoredFolder configFolder = saved.Child("Config");
  int error = 0;
  AnchoredFolder::EntryKind configKind = AnchoredFolder::EntryKind::kMissing;
  const AnchoredFolder::EntryKind worldKind = saves.KindOf(name, &error);
  if (worldKind == AnchoredFolder::EntryKind::kFolder) configKind = saved.KindOf("Config", &error);
  if (worldKind == AnchoredFolder::EntryKind::kOther || worldKind == AnchoredFolder::EntryKind::kFile)
    RefuseDamagedFolder(saved, ELOOP);
  if (configKind == AnchoredFolder::EntryKind::kOther || configKind == AnchoredFolder::EntryKind::kFile)
    RefuseDamagedFolder(configFolder, ELOOP);
  if (error != 0 && error != ENOENT) {
    throw std::filesystem::filesystem_error("exists", configFolder.GetPath(),
                                            std::error_code(error, std::generic_category()));
  }
  const bool hasConfig = configKind == AnchoredFolder::EntryKind::kFolder;
  // Refuse an unusable configuration before touching the disk.
  if (hasConfig) {
    ReadSavedSettings(configFolder);
  } else {
    ReadTemplateSettings(templateFolder);
  }

  // A save that a process left before or after its commit point is put
  // back or finished before anything of the world is read.
  if (worldKind == AnchoredFolder::EntryKind::kFolder) world::RecoverSaveCommit(saved);

  CreateFolder(folder.parent_path());
  CreateSavedFolder(saved);
  for (const char* part : {"Assets", "Component", "System"}) CreateSavedFolder(saved.Child(part));
  // What such a save staged in the asset set, and no journal named.
  RemoveSaveLeftoversBelow(saved.Child("Assets"));
  if (!hasConfig) CopyTemplate(templateFolder, configFolder.GetPath());

  WorldSettings settings = ReadSavedSettings(configFolder);
  if (WorldAssetSet* assets = world::GetWorldAssetSet()) {
    assets->LoadWorldAssets(saved.Child("Assets"));
    // A saved world without its whole terrain would open as open sea.
    if (hasConfig) {
      if (const std::string problem = assets->WorldAssetProblem(settings.width); !problem.empty())
        throw std::runtime_error("the saved world is damaged: " + problem);
    }
  }
  config = std::move(settings.config);
  width = settings.width;
  regionWidth = settings.regionWidth;
  loadRange = settings.loadRange;
  preSimulation = settings.preSimulation;

  // The old manager saves the stores before the new one reads them: the
  // other way round the new one would hand out ids and read chunk lists
  // that the old one's save then replaces.
  for (const auto& system : worldSystems) system->AttachRegionManager(nullptr);
  if (renderSystem) renderSystem->AttachRegionManager(nullptr);
  allRegions.clear();
  regionManager.reset();
  // The opening reads every stored record, the creatures' networks too.
  world::InstallNeuralNetFormat();
  regionManager = std::make_unique<RegionManager>(saved.Child("Component"), static_cast<uint32_t>(width),
                                                  static_cast<uint32_t>(regionWidth), loadRange);
  allRegions = regionManager->GetAllRegions();
  for (const auto& system : worldSystems) system->AttachRegionManager(regionManager.get());
  if (renderSystem) renderSystem->AttachRegionManager(regionManager.get());
}

void World::CreateSystems() {
  for (const world::WorldSystemEntry& entry : world::kWorldSystemTable) {
    AddWorldSystem(entry.registrationName, entry.create(entry.registrationName, this));
  }
  InitializeAll();
}

void World::AddWorldSystem(const std::string& registrationName, std::shared_ptr<world::WorldSystem> system) {
  if (!system || std::find(worldSystems.begin(), worldSystems.end(), system) != worldSystems.end()) return;
  AddSystem(registrationName, system);
  auto ticked = tickedSystems.end();
  if (registrationName == "CollisionSystem") {
    const auto movement = GetSystem<world::WorldSystem>("MovementSystem");
    ticked = std::find(tickedSystems.begin(), tickedSystems.end(), movement);
  }
  tickedSystems.insert(ticked, system);
  worldSystems.push_back(std::move(system));
}

void World::AttachRenderSystem(std::shared_ptr<world::RenderSystem> system) {
  if (!system) return;
  AddSystem<world::RenderSystem>("RenderSystem", system);
  renderSystem = std::move(system);
}

void World::Update(const double& elapsed) {
  for (const auto& system : tickedSystems) system->TickOver(elapsed, allRegions);
  if (renderSystem) {
    renderSystem->Tick(elapsed, regionManager ? regionManager->GetLoadedRegions() : world::RegionSet{});
  }
}
