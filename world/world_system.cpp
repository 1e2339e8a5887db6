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

}  // namespace

WorldSystem::WorldSystem(std::string systemName, World* owner)
    : System(ConfigPath(*owner, systemName)),
      regionManager(owner->GetRegionManager()),
      systemManager(owner),
      world(owner),
      folder(owner->GetFolder() / "System" / systemName),
      name(std::move(systemName)) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) throw std::filesystem::filesystem_error("create_directories", folder, error);
}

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
