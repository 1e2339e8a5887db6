#include "world/world.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "core/file_replace.h"
#include "render/render_system.h"
#include "world/entity_id_table.h"
#include "world/region_manager.h"
#include "world/world_assets.h"
#include "world/world_name.h"
#include "world/world_system_factory.h"

namespace {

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

// Reads and checks "world.json" so that a configuration without a usable
// grid is refused before anything on disk changes.
WorldSettings ReadWorldSettings(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    throw std::invalid_argument("world configuration \"" + file.string() + "\" is missing or cannot be read");
  }
  WorldSettings settings;
  settings.config = JsonParser(in);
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

void World::ReadConfig() {
  const std::filesystem::path configFolder = GetConfigFolder();
  std::error_code error;
  const auto configState = std::filesystem::status(configFolder, error);
  if (error && error != std::errc::no_such_file_or_directory) {
    throw std::filesystem::filesystem_error("exists", configFolder, error);
  }
  const bool hasConfig = std::filesystem::exists(configState);
  // Refuse an unusable configuration before touching the disk.
  ReadWorldSettings((hasConfig ? configFolder : templateFolder) / "world.json");

  CreateFolder(folder / "Assets");
  CreateFolder(folder / "Component");
  CreateFolder(folder / "System");
  if (WorldAssetSet* assets = world::GetWorldAssetSet()) assets->LoadWorldAssets(folder / "Assets");
  if (!hasConfig) CopyTemplate(templateFolder, configFolder);

  WorldSettings settings = ReadWorldSettings(configFolder / "world.json");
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
  regionManager = std::make_unique<RegionManager>(folder / "Component", static_cast<uint32_t>(width),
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
  if (!system) return;
  AddSystem(registrationName, system);
  worldSystems.insert(std::move(system));
}

void World::AttachRenderSystem(std::shared_ptr<world::RenderSystem> system) {
  if (!system) return;
  AddSystem<world::RenderSystem>("RenderSystem", system);
  renderSystem = std::move(system);
}

void World::Update(const double& elapsed) {
  for (const auto& system : worldSystems) system->TickOver(elapsed, allRegions);
  if (renderSystem) {
    renderSystem->Tick(elapsed, regionManager ? regionManager->GetLoadedRegions() : world::RegionSet{});
  }
}
