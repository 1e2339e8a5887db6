#pragma once
// A world made from a copy of the shipped data folder the way New World
// makes it, with nothing made by the test: the game folder prepared by
// scripts/game-folder.sh, the game's assets loaded as the game loads them
// (the model sources in "Assets/Models" converted), the world generated
// from the shipped template, saved, and loaded again, then ticked headless.
//
// The world is generated once per process (ShippedGame) and each test
// loads a copy of its saved folder (ShippedWorldTest), or each suite whose
// tests put back what they change (SuiteShippedWorld). Everything lives
// below temporary folders removed at the end of the test, the suite or the
// process.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/lock_set.h"
#include "core/task.h"
#include "core/task_manager.h"
#include "platform/gfx/null_device.h"
#include "tests/support/scratch_folder.h"
#include "tests/world/world_test_support.h"
#include "world/component_view.h"
#include "world/position.h"
#include "world/region_manager.h"
#include "world/world.h"

namespace shipped_world {

// The seed of the generated world.
inline constexpr std::int32_t kSeed = 12345;
// The name the world is saved under.
inline constexpr const char* kWorldName = "Shipped";

// The game folder and the world generated in it, made on first use and kept
// for the whole process (a static object: its folder goes at exit).
class ShippedGame {
 public:
  static ShippedGame& Instance();

  // The working folder, as scripts/game-folder.sh made it from data/.
  const std::filesystem::path& Folder() const { return folder_; }
  // The world template New World copies ("Config/World" of the game folder).
  std::filesystem::path Template() const { return folder_ / "Config" / "World"; }
  // The generated world's folder, as its first save left it.
  std::filesystem::path SavedWorld() const { return folder_ / "Saves" / kWorldName; }
  // What the game's start-up would list on the main menu: asset files it
  // missed and model sources it could not use.
  const std::vector<std::string>& StartupProblems() const { return startupProblems_; }

 private:
  ShippedGame();

  test_support::ScratchFolder base_;
  std::filesystem::path folder_;
  std::vector<std::string> startupProblems_;
};

// A copy of the generated world under `saves`, loaded as the game loads it
// after New World (or Continue) and running. CloseAndContinue saves it; the
// destructor drops it unsaved.
class ShippedWorld {
 public:
  explicit ShippedWorld(std::filesystem::path saves);
  // A world that `make` lays out in the folder it is given (below `saves`)
  // before it is loaded: a copy of another saved world, a damaged one.
  // Throws what the load throws when the world is refused.
  ShippedWorld(std::filesystem::path saves, const std::function<void(const std::filesystem::path&)>& make);
  ~ShippedWorld();
  ShippedWorld(const ShippedWorld&) = delete;
  ShippedWorld& operator=(const ShippedWorld&) = delete;

  // `count` frames of `elapsed` seconds each, as the game's frame runs
  // them: every world system over every region. The render system is not
  // ticked (nothing is drawn headless).
  void Tick(double elapsed, int count = 1);
  // Close World (the save) and Continue (the load) of the same world.
  void CloseAndContinue();
  // Close World (the save) alone; nothing but Folder() is used after it.
  void CloseAndKeep();

  World& Get() { return *world_; }
  RegionManager& Regions() { return *world_->GetRegionManager(); }
  // A world system by registration name ("AiSystem", "PlantSystem" ...).
  template <typename T>
  std::shared_ptr<T> System(const std::string& name) {
    return world_->GetSystem<T>(name);
  }
  // Calls visit(entity) for every entity holding a Position and each of T
  // (entity.Get<world::Position>(), entity.Get<T>() ...), in all regions,
  // under read locks on those components: the plant update goes on across
  // frames on a thread of its own.
  template <typename... T, typename Visit>
  void ForEach(Visit visit) {
    RegionManager& regions = Regions();
    std::uint64_t mask = regions.typeTable.Bit<world::Position>();
    ((mask |= regions.typeTable.template Bit<T>()), ...);
    const RegionManager::RegionSet all = regions.GetAllRegions();
    const LockSet locks(static_cast<std::uint32_t>(mask), 0, RegionManager::GetRegionIds(all));
    TaskManager::Instance().RunTask(Task("Test_Read", locks, [&] {
      ComponentView<world::Position, T...> view(mask, all);
      regions.CollectView(view, 0, false);
      for (const auto& entity : view) visit(entity);
    }));
  }
  // The ids of the entities holding a Position and each of T.
  template <typename... T>
  std::vector<std::uint32_t> Having() {
    std::vector<std::uint32_t> ids;
    ForEach<T...>([&](const auto& entity) { ids.push_back(entity.template Get<world::Position>().id); });
    return ids;
  }
  // The world's own folder below `saves`.
  std::filesystem::path Folder() const { return saves_ / kWorldName; }
  // The recording device the world was loaded with, which its render
  // system draws on.
  const std::shared_ptr<platform::gfx::NullDevice>& Device() const { return device_; }

 private:
  void Open();
  void Close();

  std::filesystem::path saves_;
  std::shared_ptr<platform::gfx::NullDevice> device_;
  std::unique_ptr<World> world_;
};

// Each test gets its own copy of the generated world, loaded and running.
class ShippedWorldTest : public world_test::WorldTest {
 protected:
  ShippedWorldTest() : world(scratch.path / "Saves") {}

  ShippedWorld world;
};

// A copy of the generated world loaded once for a suite (made in its
// SetUpTestSuite, dropped in TearDownTestSuite) whose tests each put back
// what they change: loading takes seconds, more than many tests' own steps.
// The world's listeners must hear it from test to test, so the suite's
// fixture is no WorldTest, which silences them before each test.
class SuiteShippedWorld {
 public:
  SuiteShippedWorld();
  // Its listeners fall silent once it is gone.
  ~SuiteShippedWorld();
  SuiteShippedWorld(const SuiteShippedWorld&) = delete;
  SuiteShippedWorld& operator=(const SuiteShippedWorld&) = delete;

  ShippedWorld& Get() { return *world_; }

 private:
  test_support::ScratchFolder scratch_;
  std::unique_ptr<ShippedWorld> world_;
};

}  // namespace shipped_world
