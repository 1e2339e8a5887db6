#include "world/world_system.h"

#include <system_error>
#include <utility>

#include "world/region_manager.h"
#include "world/world.h"

namespace world {

namespace {

std::filesystem::path ConfigPath(const World& world, const std::string& name) {
  return world.GetFolder() / "Config" / "System" / (name + ".json");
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
    : System(ConfigPath(*owner, systemName)),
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

void WorldSystem::Tick(const double& elapsed, RegionSet regions) {
  double due = 0;
  if (CountTick(elapsed, due)) UpdateRegions(due, std::move(regions));
}

void WorldSystem::TickOver(const double& elapsed, const RegionSet& regions) {
  double due = 0;
  if (CountTick(elapsed, due)) UpdateRegions(due, regions);
}

}  // namespace world
