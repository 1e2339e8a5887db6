#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/anchored_folder.h"
#include "core/system.h"
#include "core/system_manager.h"
#include "world/region_order.h"

class World;
class RegionManager;

namespace world {

// Base of the world's systems: a System that reads
// <world>/Config/System/<name>.json, owns the folder <world>/System/<name>
// and is ticked with the set of regions it should work on.
class WorldSystem : public System {
 public:
  // Throws std::filesystem::filesystem_error ("create_directories") when the
  // system's folder cannot be made (also when a link stands in the way: the
  // folder is a saved one).
  WorldSystem(std::string name, World* world);

  std::string GetName() override { return name; }
  // The work over the region manager's loaded regions.
  void Update(const double& elapsed) override;
  virtual void UpdateRegions(const double& elapsed, const RegionSet& regions) = 0;
  // Populates a new world; progress takes a fraction and a text.
  virtual void Generate(std::function<void(float, std::string)> progress);
  // Once a saved world's systems exist, before it runs: what the system
  // keeps in the saved world is checked, and what a damaged save left
  // unfit is made afresh, the world saying so (World::NoteOpeningProblem).
  virtual void CheckLoaded();
  // System::Tick's countdown, handing the given regions to UpdateRegions.
  virtual void Tick(const double& elapsed, RegionSet regions);
  using System::Tick;
  // The same countdown, but the regions are copied only when an update is
  // due: the World hands every system the whole grid each frame. Overrides
  // of Tick are not consulted.
  void TickOver(const double& elapsed, const RegionSet& regions);

  // Links the system to its world's region manager (replaced only when the
  // World reads its configuration again).
  void AttachRegionManager(RegionManager* manager) { regionManager = manager; }

  const std::filesystem::path& GetFolder() const { return folder; }
  const AnchoredFolder& GetSaveFolder() const { return saveFolder; }
  World* GetWorld() const { return world; }

 protected:
  // Not owned: the World's region manager (null while the World has none)
  // and the World itself as the registry of its systems.
  RegionManager* regionManager = nullptr;
  SystemManager* systemManager = nullptr;
  World* world;
  std::filesystem::path folder;
  // The same folder, its files reached without links.
  AnchoredFolder saveFolder;
  std::string name;
};

}  // namespace world
