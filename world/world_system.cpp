#include "world/world_system.h"

#include <system_error>
#include <utility>

#include "world/world.h"

namespace world {

namespace {

std::filesystem::path ConfigPath(const World& world, const std::string& name) {
  return world.GetFolder() / "Config" / "System" / (name + ".json");
}

}  // namespace

WorldSystem::WorldSystem(std::string systemName, World* owner)
    : System(ConfigPath(*owner, systemName)),
      world(owner),
      folder(owner->GetFolder() / "System" / systemName),
      name(std::move(systemName)) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) throw std::filesystem::filesystem_error("create_directories", folder, error);
}

void WorldSystem::Update(const double& elapsed) {
  // The loaded set belongs to the region manager, which the World does not
  // own yet; until it does, no region is loaded.
  UpdateRegions(elapsed, RegionSet{});
}

void WorldSystem::Generate(std::function<void(float, std::string)>) {}

void WorldSystem::Tick(const double& elapsed, RegionSet regions) {
  double due = 0;
  if (CountTick(elapsed, due)) UpdateRegions(due, std::move(regions));
}

}  // namespace world
