#include "world/world_system.h"

#include <system_error>
#include <utility>

#include "core/file_read.h"
#include "core/json_shape.h"
#include "world/region_manager.h"
#include "world/world.h"

namespace world {

namespace {

std::filesystem::path ConfigPath(const World& world, const std::string& name) {
  return world.GetFolder() / "Config" / "System" / (name + ".json");
}

bool HoldsSettings(const std::filesystem::path& file, JsonShape& shape) {
  std::string text;
  if (ReadWholeFile(file, text) != ReadFileResult::kRead) return false;
  shape = CheckJsonShape(text);
  return shape.kind == JsonShape::Kind::Object;
}

// The settings a system reads: the world's own, or the game's own (the
// template's) when the world's file is there but holds no JSON object, which
// the lenient reader would take for settings that disable the system. The
// world says so when it opens. A missing file still makes a disabled system.
std::filesystem::path SettingsFileOf(World& world, const std::string& name) {
  const std::filesystem::path own = ConfigPath(world, name);
  JsonShape shape;
  std::error_code error;
  if (!std::filesystem::exists(own, error) || HoldsSettings(own, shape)) return own;
  const std::string what = shape.kind == JsonShape::Kind::Blank ? "is empty" : "is not JSON (" + shape.problem + ")";
  const std::filesystem::path shipped = world.GetTemplateFolder() / "System" / (name + ".json");
  JsonShape shippedShape;
  const bool usable = HoldsSettings(shipped, shippedShape);
  world.NoteOpeningProblem("its \"" + own.filename().string() + "\" " + what +
                           (usable ? ", so that system runs with the game's own settings" : ", so that system does not run"));
  return usable ? shipped : own;
}

// <world>/System/<name>, made level by level below the saves folder.
AnchoredFolder MakeSystemFolder(const World& world, const std::string& name) {
  std::error_code error;
  std::filesystem::create_directories(world.GetFolder().parent_path(), error);
  const AnchoredFolder worldFolder = world.GetSaveFolder();
  const AnchoredFolder system = worldFolder.Child("System").Child(name);
  for (const AnchoredFolder& level : {worldFolder, worldFolder.Child("System"), system}) {
    int reason = 0;
    if (!level.Create(&reason)) {
      throw std::filesystem::filesystem_error("create_directories", level.GetPath(),
                                              std::error_code(reason, std::generic_category()));
    }
  }
  return system;
}

}  // namespace

WorldSystem::WorldSystem(std::string systemName, World* owner)
    : System(SettingsFileOf(*owner, systemName)),
      regionManager(owner->GetRegionManager()),
      systemManager(owner),
      world(owner),
      folder(owner->GetFolder() / "System" / systemName),
      saveFolder(MakeSystemFolder(*owner, systemName)),
      name(std::move(systemName)) {}

void WorldSystem::Update(const double& elapsed) {
  UpdateRegions(elapsed, regionManager != nullptr ? regionManager->GetLoadedRegions() : RegionSet{});
}

void WorldSystem::Generate(std::function<void(float, std::string)>) {}

void WorldSystem::CheckLoaded() {}

void WorldSystem::Tick(const double& elapsed, RegionSet regions) {
  double due = 0;
  if (CountTick(elapsed, due)) UpdateRegions(due, std::move(regions));
}

void WorldSystem::TickOver(const double& elapsed, const RegionSet& regions) {
  double due = 0;
  if (CountTick(elapsed, due)) UpdateRegions(due, regions);
}

}  // namespace world
